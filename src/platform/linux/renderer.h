#pragma once
// Draws the screen model on a terminal with escape sequences: the 25 rows at the top-left,
// each cell's glyph in its colours, and the hardware cursor. It keeps what the terminal shows
// and writes only the cells that changed, so a screen rewritten many times between two draws
// costs one small update. Output goes to a byte sink, so drawing needs no terminal.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "screen_model.h"

namespace kvelit::platform::linux_host {

// How the 16 PC colours reach the terminal.
enum class ColourMode : std::uint8_t {
  ansi16,      // the 16 ANSI colours, PC colour by PC colour
  cube256,     // the 256-colour cube, nearest to the VGA palette
  trueColour,  // the VGA palette exactly, in 24-bit colour
};

// How the cursor's shape is set: DECSCUSR, or the Linux console's own sequence.
enum class CursorDialect : std::uint8_t { xterm, linuxConsole };

// From the environment: COLORTERM, TMUX and TERM (each may be null).
ColourMode colourModeFor(const char* colorterm, const char* tmux, const char* term);
CursorDialect cursorDialectFor(const char* term);

// The cursor is drawn as an underline for a shape of one to three scan lines (the standard
// 6 to 7, or 11 to 12), and as a block for a taller one (insert mode's 4 to the stop line).
bool cursorIsBlock(std::uint8_t startLine, std::uint8_t stopLine);

class Renderer {
 public:
  Renderer(ColourMode colours, CursorDialect dialect) : colours_(colours), dialect_(dialect) {}

  // The terminal's size; a change repaints in full at the next draw.
  void setTerminalSize(int rows, int columns);
  int terminalRows() const { return terminalRows_; }
  int terminalColumns() const { return terminalColumns_; }
  // What the terminal shows is unknown (it was resized, or given to another program): the next
  // draw clears it and repaints everything.
  void invalidate() { known_ = false; }

  // Appends to `sink` what brings the terminal from what it shows to `screen`.
  void draw(const ScreenModel& screen, std::string& sink);
  // Appends what gives the terminal back for the shell: default colours, the cursor at the start
  // of the program's cursor row (of the row below it when the program's cursor is not at the
  // start of its row), autowrap on, the cursor shown in its usual shape.
  void release(const ScreenModel& screen, std::string& sink);
  // The part of `release` that does not depend on the screen, for giving the terminal back from
  // a signal handler.
  std::string releaseModes() const;

 private:
  void moveTo(const ScreenModel& screen, int row, int column, std::string& sink);
  void setAttribute(std::uint8_t attribute, std::string& sink);

  ColourMode colours_;
  CursorDialect dialect_;
  int terminalRows_ = screenRows;
  int terminalColumns_ = 80;
  bool known_ = false;
  int shownColumns_ = 0;
  std::vector<Cell> shown_;
  std::optional<std::uint8_t> attribute_;  // the colours in force on the terminal
  std::optional<int> row_;                 // where the terminal's cursor stands
  std::optional<int> column_;
  std::optional<bool> cursorShown_;
  std::optional<bool> cursorBlock_;
};

// The screen's rows as plain UTF-8 lines, without trailing blanks and without the blank rows at
// the end: what a run leaves when its output is not a terminal.
std::string plainText(const ScreenModel& screen);

}  // namespace kvelit::platform::linux_host
