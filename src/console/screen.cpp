/*
 * Keeps the output position and colours in one state, and turns colour changes, moves, single
 * characters and scrolls into BIOS calls. A glyph goes out at the cursor, then the position
 * advances, and past the end of row 24 the scroll region moves up and the listener is told.
 * Positions here count from 1, while the BIOS counts from 0. Operations that change the position
 * end by copying it to the hardware cursor, so the two agree between calls.
 */
#include "console/screen.h"

#include <utility>

#include "console/tones.h"
#include "errors/run_error.h"
#include "screen_codes.h"

namespace kvelit::console {

namespace {

constexpr std::uint8_t bottomRow = 25;  // never scrolls: the screen's last row
constexpr std::uint8_t lastScrollingRow = 24;

bool outsideByte(std::optional<std::int16_t> value) {
  return value.has_value() && (*value < 0 || *value > 255);
}

// Callers rule out values outside a byte first; otherwise 256 would be narrowed to 0 and pass the
// later range checks.
std::uint8_t givenOr(std::optional<std::int16_t> value, std::uint8_t current) {
  return value.has_value() ? static_cast<std::uint8_t>(*value) : current;
}

[[noreturn]] void illegalFunctionCall() {
  runctl::raiseError(runctl::error::illegalFunctionCall);
}

}  // namespace

// Foreground 20 on background 1 gives 80h for blink, 10h for paper and 4 for ink, together 94h.
// Background 9 gives the same byte, as its bit 3 is dropped.
std::uint8_t attributeOf(std::uint8_t foreground, std::uint8_t background) {
  const auto blink = static_cast<unsigned>(foreground & 0x10U) << 3U;
  const auto paper = static_cast<unsigned>(background & 0x07U) << 4U;
  const auto ink = static_cast<unsigned>(foreground & 0x0FU);
  return static_cast<std::uint8_t>(blink | paper | ink);
}

// Only binds references, so the objects passed in must outlive the screen. The display is not set
// up until initConsole runs.
Screen::Screen(platform::VideoBios& video, platform::LowMemory& memory, Tones& tones)
    : video_(video), page_(video.textPage()), memory_(memory), tones_(tones) {}

void Screen::setColor(std::optional<std::int16_t> foreground,
                      std::optional<std::int16_t> background, std::optional<std::int16_t> border) {
  if (outsideByte(foreground) || outsideByte(background) || outsideByte(border)) {
    illegalFunctionCall();
  }
  const auto newForeground = givenOr(foreground, state_.foreground);
  const auto newBackground = givenOr(background, state_.background);
  const auto newBorder = givenOr(border, state_.border);
  // The last check comes before the first assignment, so a refused call leaves all colours as they
  // were.
  if (newForeground >= 32 || newBackground >= 16 || newBorder >= 16) {
    illegalFunctionCall();
  }
  state_.foreground = newForeground;
  state_.background = newBackground;
  state_.border = newBorder;
  state_.textAttribute = attributeOf(newForeground, newBackground);
  // The intensity bit of the background cannot show in the attribute; it goes to the border.
  const auto intensity = static_cast<unsigned>(newBackground >> 3U) & 1U;
  // Background 9 with border 2 sends 18.
  video_.setBorder(static_cast<std::uint8_t>(newBorder + 16U * intensity));
}

void Screen::clearScreen() {
  // Zero lines makes the BIOS blank the whole window instead of moving it. The scroll listener is
  // not called for this.
  scrollRegion(0, bottomRow);
  // Row 25 is rewritten with code 0 cells, which show as blanks.
  video_.setCursorPosition(bottomRow - 1, 0);
  video_.writeCharacter(0, state_.textAttribute, state_.screenWidth);
  state_.cursorRow = 1;
  state_.cursorColumn = 1;
  moveHardwareCursor();
}

void Screen::locate(std::optional<std::int16_t> row, std::optional<std::int16_t> column) {
  const std::int16_t newRow = row.value_or(state_.cursorRow);
  const std::int16_t newColumn = column.value_or(state_.cursorColumn);
  if (newRow < 1 || newRow > rowCount || newColumn < 1 || newColumn > state_.screenWidth) {
    illegalFunctionCall();
  }
  state_.cursorRow = static_cast<std::uint8_t>(newRow);
  state_.cursorColumn = static_cast<std::uint8_t>(newColumn);
  moveHardwareCursor();
}

// Acts on control codes or writes one glyph. Line feed and carriage return each start a new row,
// so the pair moves down two. Bell leaves the position alone, and form feed returns early because
// clearScreen has already set the cursor.
void Screen::putScreenChar(std::uint8_t code) {
  switch (code) {
    case code::bell:
      tones_.beep();
      return;
    case code::lineFeed:
    case code::carriageReturn:
      nextRow();
      break;
    case code::formFeed:
      clearScreen();
      return;
    case code::cursorRight:
      advance();
      break;
    case code::cursorLeft:
      if (state_.cursorColumn > 1) {
        --state_.cursorColumn;
      } else if (state_.cursorRow > 1) {
        --state_.cursorRow;
        state_.cursorColumn = state_.screenWidth;
      }
      break;
    default:
      // writeCharacter takes no position and writes at the BIOS cursor, so that must stand at the
      // output position first.
      moveHardwareCursor();
      video_.writeCharacter(code, state_.textAttribute, 1);
      advance();
      break;
  }
  moveHardwareCursor();
}

void Screen::endLine() {
  putScreenChar(code::carriageReturn);
}

// Holds one listener; a new one replaces the last.
void Screen::setScrollListener(std::function<void()> listener) {
  scrollListener_ = std::move(listener);
}

// A glyph in the last column moves on at once, so filling row 24 scrolls before another character
// comes.
void Screen::advance() {
  if (state_.cursorColumn >= state_.screenWidth) {
    nextRow();
  } else {
    ++state_.cursorColumn;
  }
}

void Screen::nextRow() {
  state_.cursorColumn = 1;
  if (state_.cursorRow < lastScrollingRow) {
    ++state_.cursorRow;
    return;
  }
  // From row 24, and from row 25 too, the scroll region moves up and output goes on at row 24.
  scrollRegion(1, lastScrollingRow);
  state_.cursorRow = lastScrollingRow;
  // Called after the position has settled, so a listener reads the final row. Calling an empty
  // std::function would throw.
  if (scrollListener_) {
    scrollListener_();
  }
}

// Takes the last row counted from 1: row 24 at width 80 scrolls the window from 0,0 to 23,79.
// Freed rows take the current attribute.
void Screen::scrollRegion(std::uint8_t lines, std::uint8_t lastRow) {
  // The BIOS scrolls the page whose start this word holds; only page 0 is ever shown. The word
  // is nearly always 0 already, and each write of it takes the machine's lock twice.
  const auto pageStart = memory_.readWord(platform::address::pageStart);
  if (pageStart != 0) {
    memory_.writeWord(platform::address::pageStart, 0);
  }
  video_.scrollUp(lines, state_.textAttribute, 0, 0, static_cast<std::uint8_t>(lastRow - 1),
                  static_cast<std::uint8_t>(state_.screenWidth - 1));
  if (pageStart != 0) {
    memory_.writeWord(platform::address::pageStart, pageStart);
  }
}

}  // namespace kvelit::console
