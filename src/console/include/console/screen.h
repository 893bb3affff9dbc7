#pragma once
// The text screen: 25 rows of 40 or 80 cells, with its own output position and colours. Texts
// and the cursor are written straight into the text page that the video BIOS exposes (as a PC
// program writes its display memory); modes, scrolling, clearing and single characters go
// through the BIOS services. Rows 1 to 24 scroll; row 25 stays.

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>

#include "console/integer_form.h"
#include "console/item_cells.h"
#include "platform/machine.h"
#include "platform/text_bytes.h"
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

// A literal text item of glyphs only (no code below 20h), found so when the program is built:
// printing it needs no look at its codes.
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

// What a print statement's items written out where it is may be.
template <typename Item>
concept PrintItem = std::same_as<Item, GlyphText> || std::same_as<Item, PrintedInteger> ||
    std::is_convertible_v<const Item&, std::string_view>;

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
  // Inline: the progress line locates a column alone for every line read, which comes down to
  // a look at the row and the column.
  void locate(std::optional<std::int16_t> row, std::optional<std::int16_t> column) {
    const std::int16_t newRow = row.value_or(state_.cursorRow);
    const std::int16_t newColumn = column.value_or(state_.cursorColumn);
    if (newRow < 1 || newRow > rowCount || newColumn < 1 || newColumn > state_.screenWidth) {
      refuseLocate();
    }
    state_.cursorRow = static_cast<std::uint8_t>(newRow);
    state_.cursorColumn = static_cast<std::uint8_t>(newColumn);
    moveHardwareCursor();
  }
  // Code 7 beeps instead of showing a glyph, and that tone request takes a pending break.
  void putScreenChar(std::uint8_t code);
  // Starts a text that does not fit the rest of the row on a fresh row (the fit rule).
  void printText(std::string_view text);
  // As printText, without the fit rule: how keyboard entry shows its prompt.
  void printTextUnfitted(std::string_view text);
  // Wider than a script integer, for the one count that does not wrap; the same rules.
  void printInteger(std::int64_t value);
  // The items of one print statement, texts and integers, each printed as printText prints it
  // (an integer in its print form, `PrintedInteger`). Inline, so that for the progress line,
  // printed for every line read, the fit test and the cells of its literal items come out as
  // a few constant moves.
  template <typename... Items>
  requires(PrintItem<Items>&&...) void printItems(const Items&... items) {
    if (!printedAsOneRun(prepared(items)...)) {
      (printItem(items), ...);
    }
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
  [[noreturn]] static void refuseLocate();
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
  // An item as a statement takes it: an integer's form made ready beforehand, every other
  // item as it is.
  template <typename Item>
  static const Item& prepared(const Item& item) {
    return item;
  }
  static IntegerForm prepared(PrintedInteger item) { return prepareIntegerForm(item.value); }
  // A statement is its items printed in turn. When all are glyphs that fit the rest of the row,
  // which is what the progress line is on a screen of 80 columns, that comes to one run of
  // cells, written here at once; the test covers the whole statement before any cell is
  // written. False, with nothing written, for any other statement.
  template <typename... Forms>
  bool printedAsOneRun(const Forms&... forms) {
    if (!((glyphsOnly(forms) && ...) && (std::size_t{0} + ... + sizeOf(forms)) <= roomInRow())) {
      return false;
    }
    ItemCells cells(cellAtCursor(), state_.textAttribute);
    std::size_t at = 0;
    (putItem(cells, at, forms), ...);
    *page_.changed = true;
    advanceOver(at);
    moveHardwareCursor();
    return true;
  }
  void printItem(std::string_view item) { printText(item); }
  void printItem(GlyphText item) { printText(item.text()); }
  void printItem(PrintedInteger item) { printInteger(item.value); }
  static bool glyphsOnly(std::string_view item) {
    return platform::allFrom20h(item.data(), item.size());
  }
  static bool glyphsOnly(GlyphText /*unused*/) { return true; }
  static bool glyphsOnly(const IntegerForm& /*unused*/) { return true; }
  static std::size_t sizeOf(std::string_view item) { return item.size(); }
  static std::size_t sizeOf(GlyphText item) { return item.text().size(); }
  static std::size_t sizeOf(const IntegerForm& item) { return item.size; }
  // Writes an item's cells at `at` cells from the run's start and moves `at` past them.
  static void putItem(ItemCells& cells, std::size_t& at, std::string_view item) {
    cells.glyphs(at, item.data(), item.size());
    at += item.size();
  }
  static void putItem(ItemCells& cells, std::size_t& at, GlyphText item) {
    putItem(cells, at, item.text());
  }
  static void putItem(ItemCells& cells, std::size_t& at, const IntegerForm& item) {
    cells.form(at, item);
    at += item.size;
  }
  void writeRun(std::string_view codes);
  platform::VideoCell* cellAtCursor() const {
    return page_.cells + static_cast<std::size_t>(state_.cursorRow - 1) * page_.rowStride +
           static_cast<std::size_t>(state_.cursorColumn - 1);
  }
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
