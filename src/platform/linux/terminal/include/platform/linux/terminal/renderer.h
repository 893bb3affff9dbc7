#pragma once
// Draws the screen model on a terminal with escape sequences, from what its terminfo entry
// says it can do. It keeps what the terminal shows and writes only the cells that changed, so
// a screen rewritten many times between two draws costs one small update. Output goes to a
// byte sink, so drawing needs no terminal.
//
// A terminal with fewer than 25 rows (or fewer columns than the screen) shows a window of the
// screen: the cursor's row and the rows above it, and the columns up to a visible cursor. Rows
// that leave the top of the window, by the screen's scrolling or by the window moving down, go
// into the terminal's own scrollback, each once and in order, as they were when they left; so
// the terminal's history is the log of the run.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/codeset/cp437_locale.h"
#include "platform/linux/terminal/linux_terminal_capabilities.h"
#include "platform/linux/terminal/screen_model.h"

namespace kvelit::platform::linux_host {

// The cursor is drawn as an underline for a shape of one to three scan lines (the standard
// 6 to 7, or 11 to 12), and as a block for a taller one (insert mode's 4 to the stop line).
bool cursorIsBlock(std::uint8_t startLine, std::uint8_t stopLine);

// The smallest terminal that shows a sensible window of the screen.
inline constexpr int minimumColumns = 40;
inline constexpr int minimumRows = 2;

// The part of the screen the terminal shows at its top-left corner.
struct Window {
  int top = 0;
  int left = 0;
  int rows = screenRows;
  int columns = 80;
};

class Renderer {
 public:
  explicit Renderer(TerminalCapabilities capabilities,
                    const LocaleCharset& charset = LocaleCharset{})
      : capabilities_(std::move(capabilities)), charset_(charset) {}

  // The terminal's size; a change repaints in full at the next draw.
  void setTerminalSize(int rows, int columns);
  int terminalRows() const { return terminalRows_; }
  int terminalColumns() const { return terminalColumns_; }
  bool tooSmall() const { return terminalRows_ < minimumRows || terminalColumns_ < minimumColumns; }
  // What the terminal shows is unknown (it was resized, or given to another program): the next
  // draw clears it and repaints everything.
  void invalidate() { known_ = false; }
  // The screen was blanked: the rows at its top are no longer those in the scrollback.
  void screenCleared() { pushedRows_ = 0; }
  // From now on blank cells in light grey on black are drawn in the terminal's own colours,
  // as the shell that follows the program uses them. For the last draw.
  void drawBlankGreyAsDefault() {
    tidy_ = true;
    forgetDrawnRows();  // what each row is drawn as changes
  }

  // Appends to `sink` what brings the terminal from what it shows to `screen`, after pushing
  // `scrolledOff` (whole rows of the screen's width, the oldest first) into its scrollback.
  void draw(const ScreenModel& screen, std::span<const Cell> scrolledOff, std::string& sink);
  void draw(const ScreenModel& screen, std::string& sink) { draw(screen, {}, sink); }
  // Appends what gives the terminal back for the shell: default colours, the cursor at the start
  // of the program's cursor row (of the row below it when the program's cursor is not at the
  // start of its row), the rest of the terminal from there erased in its own colours, autowrap
  // on, the cursor shown in its usual shape, the terminal's Alt setting as it was.
  void release(const ScreenModel& screen, std::string& sink);
  // The part of `release` that does not depend on the screen, for giving the terminal back from
  // a signal handler.
  std::string releaseModes() const;
  // What the program asks of the terminal for its run, before the first draw and again after
  // `releaseModes` gave the terminal back for a stop: Alt as an escape before its key, the
  // terminal's own setting saved first so that `releaseModes` gives it back.
  std::string takeModes() const;
  // The terminal row (from 0) where the shell would start if the program ended now.
  int parkingRow(const ScreenModel& screen) const;

  Window windowFor(const ScreenModel& screen) const;

 private:
  // What a terminal cell shows: a code and its colours (an attribute, or one of these).
  static constexpr std::uint16_t defaultColours = 0x100;  // the terminal's own
  static constexpr std::uint16_t unknownColours = 0xFFFF;
  struct Shown {
    std::uint8_t character = 0x20;
    std::uint16_t colours = unknownColours;
    bool operator==(const Shown&) const = default;
  };

  // The three parts of a draw, and the scrollback before them.
  void repaint(const ScreenModel& screen, const Window& window, std::string& sink);
  void pushIntoScrollback(const ScreenModel& screen, const Window& window,
                          std::span<const Cell> rows, std::string& sink);
  void drawChangedCells(const ScreenModel& screen, const Window& window, std::string& sink);
  void drawCursor(const ScreenModel& screen, const Window& window, std::string& sink);
  void drawTooSmall(std::string& sink);

  Shown wanted(const Cell& cell) const;
  // Brings terminal row `row` to `cells` (the window's columns of a screen row).
  void drawRow(int row, std::span<const Cell> cells, std::string& sink);
  void scrollTerminal(int bottom, std::string& sink);
  void moveTo(int row, int column, std::span<const Cell> cells, std::string& sink);
  // The cursor-position sequence itself.
  void jumpTo(int row, int column, std::string& sink);
  void setColours(std::uint16_t colours, std::string& sink);
  void hideCursor(std::string& sink);
  // Whether terminal row `row` shows `cells` already, as the last draw of that row left it.
  bool rowIsDrawn(int row, std::span<const Cell> cells) const;
  void forgetDrawnRows() { drawnRows_ = 0; }
  Shown& shownAt(int row, int column) {
    return shown_[static_cast<std::size_t>(row) * static_cast<std::size_t>(window_.columns) +
                  static_cast<std::size_t>(column)];
  }

  TerminalCapabilities capabilities_;
  LocaleCharset charset_;
  int terminalRows_ = screenRows;
  int terminalColumns_ = 80;
  bool known_ = false;
  bool tidy_ = false;
  int shownScreenColumns_ = 0;
  Window window_;             // the size of what is shown; its offsets are those of each draw
  std::vector<Shown> shown_;  // the window's cells, row by row
  // The screen cells each terminal row was last drawn from, for the rows whose bit is set in
  // `drawnRows_` (bit 0 the top row): a frame passes over an unchanged row with one comparison
  // instead of one per cell.
  std::vector<Cell> drawnFrom_;
  std::uint32_t drawnRows_ = 0;
  static_assert(screenRows <= 32);
  int pushedRows_ = 0;  // rows at the top of the screen that are in the scrollback
  std::optional<std::uint16_t> colours_;  // the colours in force on the terminal
  std::optional<int> row_;                // where the terminal's cursor stands
  std::optional<int> column_;
  std::optional<bool> cursorShown_;
  std::optional<bool> cursorBlock_;
};

}  // namespace kvelit::platform::linux_host
