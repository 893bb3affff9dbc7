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

#if defined(__SSE2__) && !defined(KVELIT_PORTABLE)
#include <emmintrin.h>
#endif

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

// The cells of `codes` in one attribute. Where the machine has 16-byte vectors, 16 cells at a
// time, codes interleaved with the attribute; a run of 16 or more ends with the 16 cells up to
// its end, which may cover cells just written with the same values.
void storeCells(platform::VideoCell* cells, std::string_view codes, std::uint8_t attribute) {
  static_assert(sizeof(platform::VideoCell) == 2, "a cell is its code and its attribute");
#if defined(__SSE2__) && !defined(KVELIT_PORTABLE)
  constexpr std::size_t lanes = 16;
  if (codes.size() >= lanes) {
    const __m128i attributes = _mm_set1_epi8(static_cast<char>(attribute));
    const auto storeLanes = [&](std::size_t at) {
      const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes.data() + at));
      auto* const target = reinterpret_cast<__m128i*>(cells + at);
      _mm_storeu_si128(target, _mm_unpacklo_epi8(sixteen, attributes));
      _mm_storeu_si128(target + 1, _mm_unpackhi_epi8(sixteen, attributes));
    };
    std::size_t at = 0;
    for (; at + lanes <= codes.size(); at += lanes) {
      storeLanes(at);
    }
    if (at < codes.size()) {
      storeLanes(codes.size() - lanes);
    }
    return;
  }
#endif
  for (std::size_t i = 0; i < codes.size(); ++i) {
    cells[i] = platform::VideoCell{static_cast<std::uint8_t>(codes[i]), attribute};
  }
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

// The `digits` decimal digits of `magnitude`, from `first` on: below 10^8 the codes of one
// word, as a statement's cells take them, cut to the digits; above, two at a time from a
// table.
void putDigits(char* first, std::uint64_t magnitude, std::size_t digits) {
  constexpr std::size_t word = sizeof(std::uint64_t);
  if (magnitude < oneWordBelow) {
    const std::uint64_t codes =
        eightDigitCodes(static_cast<std::uint32_t>(magnitude)) >> (8U * (word - digits));
    std::memcpy(first, &codes, digits);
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

// A sign position, the digits and a blank at `form`, `size` codes in all.
[[gnu::always_inline]] inline void putPrintForm(char* form, std::int64_t value,
                                                std::uint64_t magnitude, std::size_t size) {
  form[0] = value < 0 ? '-' : ' ';
  putDigits(form + 1, magnitude, size - 2);
  form[size - 1] = ' ';
}

}  // namespace

std::string_view integerPrintForm(std::int64_t value, IntegerPrintRoom& room) {
  const std::uint64_t magnitude = magnitudeOf(value);
  const std::size_t size = decimalDigits(magnitude) + 2;
  char* const form = room.data() + room.size() - size;
  putPrintForm(form, value, magnitude, size);
  return {form, size};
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

void putIntegerForm(std::int64_t value, char* form, std::size_t size) {
  putPrintForm(form, value, magnitudeOf(value), size);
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
  storeCells(cellAtCursor(), codes, state_.textAttribute);
  *page_.changed = true;
  advanceOver(codes.size());
}

}  // namespace kvelit::console
