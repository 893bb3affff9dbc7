// Printing texts and integers on the screen, with the rule that keeps a text on one row when
// it fits there.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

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
  const auto room = static_cast<std::size_t>(state_.screenWidth - (state_.cursorColumn - 1));
  if (text.size() > room && state_.cursorColumn != 1) {
    endLine();
  }
  putTextCharacters(text);
}

void Screen::printTextUnfitted(std::string_view text) {
  putTextCharacters(text);
}

namespace {

constexpr char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void putPair(char* at, std::size_t pair) {
  std::memcpy(at, digitPairs + pair * 2, 2);
}

}  // namespace

// The digits come from the word of codes `prepareIntegerForm` made below 10^8, where a
// statement's cells take them, and two at a time from a table above.
void putIntegerForm(const IntegerForm& integer, char* form) {
  const std::size_t digits = integer.size - 2;
  form[0] = integer.value < 0 ? '-' : ' ';
  form[integer.size - 1] = ' ';
  char* const first = form + 1;
  std::uint64_t magnitude = integer.magnitude;
  if (magnitude < oneWordBelow) {
    std::memcpy(first, &integer.codes, digits);
    return;
  }
  char* at = first + digits;
  while (magnitude >= 100) {
    at -= 2;
    putPair(at, static_cast<std::size_t>(magnitude % 100));
    magnitude /= 100;
  }
  if (magnitude >= 10) {
    putPair(at - 2, static_cast<std::size_t>(magnitude));
  } else {
    at[-1] = static_cast<char>('0' + magnitude);
  }
}

std::string_view integerPrintForm(std::int64_t value, IntegerPrintRoom& room) {
  const IntegerForm integer = prepareIntegerForm(value);
  char* const form = room.data() + room.size() - integer.size;
  putIntegerForm(integer, form);
  return {form, integer.size};
}

void Screen::printInteger(std::int64_t value) {
  IntegerPrintRoom room{};
  const auto text = integerPrintForm(value, room);
  // The fit rule as for a text; a sign, digits and a blank are glyphs, with nothing to look for.
  const auto fits = static_cast<std::size_t>(state_.screenWidth - (state_.cursorColumn - 1));
  if (text.size() > fits && state_.cursorColumn != 1) {
    endLine();
  }
  putGlyphs(text);
}

void Screen::printItemsInTurn(std::span<const std::string_view> items) {
  for (const auto item : items) {
    printText(item);
  }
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
