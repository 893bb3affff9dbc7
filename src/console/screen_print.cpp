// Printing texts and integers on the screen, with the rule that keeps a text on one row when
// it fits there.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "console/integer_form.h"
#include "console/item_cells.h"
#include "console/screen.h"
#include "platform/text_bytes.h"
#include "screen_codes.h"

namespace kvelit::console {

namespace {
constexpr std::uint8_t tab = '\t';
constexpr unsigned tabStop = 8;
constexpr std::array<char, tabStop> blankRun{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// The codes a run of cells may hold: every glyph but the tab, which becomes blanks.
constexpr auto plainRunCode = [] {
  std::array<bool, 256> plain{};
  for (unsigned code = 0; code < plain.size(); ++code) {
    plain[code] = code != tab && code::writtenAsGlyph(static_cast<std::uint8_t>(code));
  }
  return plain;
}();

// Where the run from `from` stops being plain, at `limit` at the latest.
std::size_t plainRunEnd(std::string_view text, std::size_t from, std::size_t limit) {
  std::size_t end = from + platform::wordsFrom20h(text.data() + from, limit - from);
  while (end < limit && plainRunCode[static_cast<std::uint8_t>(text[end])]) {
    ++end;
  }
  return end;
}

}  // namespace

void Screen::printText(std::string_view text) {
  if (text.size() > roomInRow() && state_.cursorColumn != 1) {
    endLine();
  }
  putTextCharacters(text);
}

void Screen::printTextUnfitted(std::string_view text) {
  putTextCharacters(text);
}

void Screen::printInteger(std::int64_t value) {
  const IntegerForm integer = prepareIntegerForm(value);
  static_assert(longestIntegerForm <= 40, "a form fits a row of either width");
  // The fit rule as for a text; a sign, digits and a blank are glyphs, with nothing to look for.
  if (integer.size > roomInRow() && state_.cursorColumn != 1) {
    endLine();
  }
  ItemCells(cellAtCursor(), state_.textAttribute).form(0, integer);
  *page_.changed = true;
  advanceOver(integer.size);
  moveHardwareCursor();
}

// Eight digits at a time from the lowest up, by the same routine as the usual forms' digits.
void ItemCells::largeForm(platform::VideoCell* cells, std::uint8_t attribute,
                          std::uint64_t magnitude, std::size_t size, char sign) {
  constexpr std::size_t word = sizeof(std::uint64_t);
  std::array<char, longestIntegerForm> codes{};
  codes[0] = sign;
  codes[size - 1] = ' ';
  std::size_t end = size - 1;  // of the digits not yet set out
  while (magnitude >= oneWordBelow) {
    const std::uint64_t eight =
        eightDigitCodes(static_cast<std::uint32_t>(magnitude % oneWordBelow));
    end -= word;
    std::memcpy(codes.data() + end, &eight, word);
    magnitude /= oneWordBelow;
  }
  // The leading digits, one to eight of them, with the leading zeros of their word shifted out.
  const std::size_t leading = end - 1;
  const std::uint64_t first =
      eightDigitCodes(static_cast<std::uint32_t>(magnitude)) >> (8U * (word - leading));
  std::memcpy(codes.data() + 1, &first, leading);
  ItemCells(cells, attribute).glyphs(0, codes.data(), size);
}

void Screen::putGlyphs(std::string_view text) {
  // Runs end only where the rows do.
  while (!text.empty()) {
    const std::size_t room = state_.screenWidth + 1U - state_.cursorColumn;
    const std::size_t run = std::min(text.size(), room);
    writeRun(text.substr(0, run));
    text.remove_prefix(run);
  }
  moveHardwareCursor();
}

void Screen::putTextCharacters(std::string_view text) {
  // Characters are written a run at a time, each run ending at the row's end, so the cells,
  // the position and the scrolling come out as they would one character at a time.
  if (platform::allFrom20h(text.data(), text.size())) {
    putGlyphs(text);  // the usual text: nothing in it for the screen to act on
    return;
  }
  std::size_t next = 0;
  while (next < text.size()) {
    const auto code = static_cast<std::uint8_t>(text[next]);
    if (code == tab) {
      // Blanks up to the next multiple of 8: never past the row's end, as both widths are
      // multiples of 8.
      const auto blanks = tabStop - (state_.cursorColumn - 1U) % tabStop;
      writeRun(std::string_view(blankRun.data(), blanks));
      ++next;
      continue;
    }
    if (!code::writtenAsGlyph(code)) {
      putScreenChar(code);
      ++next;
      continue;
    }
    const std::size_t room = state_.screenWidth + 1U - state_.cursorColumn;
    const auto limit = std::min(text.size(), next + room);
    const auto end = plainRunEnd(text, next + 1, limit);
    writeRun(text.substr(next, end - next));
    next = end;
  }
  moveHardwareCursor();
}

platform::VideoCell* Screen::cellAtCursor() const {
  return page_.cells + static_cast<std::size_t>(state_.cursorRow - 1) * page_.rowStride +
         static_cast<std::size_t>(state_.cursorColumn - 1);
}

void Screen::advanceOver(std::size_t written) {
  const auto column = state_.cursorColumn + written;
  if (column > state_.screenWidth) {
    nextRow();
  } else {
    state_.cursorColumn = static_cast<std::uint8_t>(column);
  }
}

void Screen::writeRun(std::string_view codes) {
  // Straight into the text page: what service 09h with a count of 1 does for each code in
  // turn along the row. The run never passes the row's end.
  ItemCells(cellAtCursor(), state_.textAttribute).glyphs(0, codes.data(), codes.size());
  *page_.changed = true;
  advanceOver(codes.size());
}

}  // namespace kvelit::console
