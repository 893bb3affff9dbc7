#pragma once
// The text screen: 25 rows of 40 or 80 cells, with its own output position and colours. Texts
// and the cursor are written straight into the text page that the video BIOS exposes (as a PC
// program writes its display memory); modes, scrolling, clearing and single characters go
// through the BIOS services. Rows 1 to 24 scroll; row 25 stays.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/machine.h"
#include "platform/video_bios.h"

namespace kvelit::console {

class Tones;

inline constexpr std::size_t maxScreenWidth = 80;

struct ScreenState {
  std::uint8_t videoMode = 3;
  std::uint8_t screenWidth = 80;
  std::uint8_t cursorRow = 1;     // 1..25
  std::uint8_t cursorColumn = 1;  // 1..screenWidth
  std::uint8_t foreground = 7;    // 0..31; 16 and above blink
  std::uint8_t background = 0;    // 0..15
  std::uint8_t border = 0;        // 0..15
  std::uint8_t textAttribute = 0x07;
  std::uint8_t cursorStartLine = 6;
  std::uint8_t cursorStopLine = 7;
  bool operator==(const ScreenState&) const = default;
};

// The attribute byte: blink from bit 4 of the foreground, background bits 2..0, foreground
// bits 3..0.
std::uint8_t attributeOf(std::uint8_t foreground, std::uint8_t background);

// An integer item of a print statement, printed in its print form.
struct PrintedInteger {
  std::int64_t value = 0;
};

// A literal text item of glyphs only (no code below 20h), found so when the program is built.
class GlyphText {
 public:
  template <std::size_t size>
  explicit consteval GlyphText(const char (&text)[size]) : text_(text, size - 1) {
    for (const char code : text_) {
      if (static_cast<unsigned char>(code) < 0x20) {
        throw "a glyph text holds a code below 20h";  // refused where it is written
      }
    }
  }
  constexpr std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

class Screen {
 public:
  Screen(platform::VideoBios& video, platform::LowMemory& memory, Tones& tones);

  // Start-up: the text mode from the mode found, hidden cursor, 7 on 0, cleared screen.
  void initConsole();
  // Termination: tones stopped, the standard cursor shown. Contents and mode stay.
  void restoreConsole();

  // setColor and locate are the only operations here that raise. An omitted argument keeps
  // its value; a value out of range raises `illegalFunctionCall` and changes nothing.
  void setColor(std::optional<std::int16_t> foreground, std::optional<std::int16_t> background,
                std::optional<std::int16_t> border = std::nullopt);
  void clearScreen();
  // Rows 1 to 25, columns 1 to the screen width; raises `illegalFunctionCall` outside them.
  void locate(std::optional<std::int16_t> row, std::optional<std::int16_t> column);
  // Code 7 beeps instead of showing a glyph, and that tone request takes a pending break.
  void putScreenChar(std::uint8_t code);
  // Starts a text that does not fit the rest of the row on a fresh row (the fit rule).
  void printText(std::string_view text);
  // As printText, without the fit rule: how keyboard entry shows its prompt.
  void printTextUnfitted(std::string_view text);
  // Wider than a script integer, for the one count that does not wrap; the same rules.
  void printInteger(std::int64_t value);
  // The items of one print statement, texts and integers, printed in turn as printText and
  // printInteger print them.
  template <typename... Items>
  void printItems(const Items&... items) {
    (printItem(items), ...);
  }
  void endLine();

  // The hardware cursor is shown only while a key is awaited.
  void showCursor(bool insertShape);
  void hideCursor();

  // Told of every scroll of rows 1 to 24 (keyboard entry moves its start row up).
  void setScrollListener(std::function<void()> listener);

  const ScreenState& state() const { return state_; }

 private:
  // (implementation state)
  static constexpr std::int16_t rowCount = 25;
  void nextRow();
  void advance();
  // Into the text page, as service 02h would put it. Inline: every print ends with it.
  void moveHardwareCursor() {
    *page_.cursorRow = state_.cursorRow - 1;
    *page_.cursorColumn = state_.cursorColumn - 1;
    *page_.changed = true;
  }
  void putTextCharacters(std::string_view text);
  // A text of glyphs only (no code below 20h), written from the output position on.
  void putGlyphs(std::string_view text);
  std::size_t roomInRow() const {
    return static_cast<std::size_t>(state_.screenWidth - (state_.cursorColumn - 1));
  }
  void printItem(std::string_view item) { printText(item); }
  void printItem(GlyphText item) { printText(item.text()); }
  void printItem(PrintedInteger item) { printInteger(item.value); }
  void writeRun(std::string_view codes);
  platform::VideoCell* cellAtCursor() const;
  // The position after `written` cells from the cursor on, which stay within its row.
  void advanceOver(std::size_t written);
  void scrollRegion(std::uint8_t lines, std::uint8_t lastRow);

  platform::VideoBios& video_;
  platform::TextPage& page_;
  platform::LowMemory& memory_;
  Tones& tones_;
  ScreenState state_;
  std::function<void()> scrollListener_;
};

}  // namespace kvelit::console
