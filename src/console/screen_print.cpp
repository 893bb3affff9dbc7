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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kvelit::console {

namespace {
constexpr std::size_t maxScreenWidth = 80;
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

// A short text copied with a few word moves instead of a library call: whole words, then the
// last word of the text again, ending at its end.
void copySmall(char* target, std::string_view text) {
  const std::size_t size = text.size();
  if (size >= sizeof(std::uint64_t)) {
    std::size_t at = 0;
    for (; at + sizeof(std::uint64_t) <= size; at += sizeof(std::uint64_t)) {
      std::memcpy(target + at, text.data() + at, sizeof(std::uint64_t));
    }
    const std::size_t last = size - sizeof(std::uint64_t);
    std::memcpy(target + last, text.data() + last, sizeof(std::uint64_t));
    return;
  }
  if (size >= sizeof(std::uint32_t)) {
    const std::size_t last = size - sizeof(std::uint32_t);
    std::memcpy(target, text.data(), sizeof(std::uint32_t));
    std::memcpy(target + last, text.data() + last, sizeof(std::uint32_t));
    return;
  }
  for (std::size_t at = 0; at < size; ++at) {
    target[at] = text[at];
  }
}

// The cells of `codes` in one attribute. Where the machine has 16-byte vectors, 16 cells at a
// time, codes interleaved with the attribute; a run of 16 or more ends with the 16 cells up to
// its end, which may cover cells just written with the same values.
void storeCells(platform::VideoCell* cells, std::string_view codes, std::uint8_t attribute) {
  static_assert(sizeof(platform::VideoCell) == 2, "a cell is its code and its attribute");
#if defined(__SSE2__)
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

std::string_view integerPrintForm(std::int64_t value, IntegerPrintRoom& room) {
  // Digits from the right, two at a time: the counts of the progress line are printed twice
  // for every line read.
  static constexpr char digitPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  // In unsigned arithmetic, where the magnitude of the most negative value exists.
  auto magnitude =
      value < 0 ? 0U - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::size_t first = room.size() - 1;
  room[first] = ' ';
  while (magnitude >= 100) {
    const auto pair = static_cast<std::size_t>(magnitude % 100) * 2;
    magnitude /= 100;
    first -= 2;
    room[first] = digitPairs[pair];
    room[first + 1] = digitPairs[pair + 1];
  }
  if (magnitude >= 10) {
    const auto pair = static_cast<std::size_t>(magnitude) * 2;
    first -= 2;
    room[first] = digitPairs[pair];
    room[first + 1] = digitPairs[pair + 1];
  } else {
    room[--first] = static_cast<char>('0' + magnitude);
  }
  room[--first] = value < 0 ? '-' : ' ';
  return {room.data() + first, room.size() - first};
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

void Screen::printItems(std::span<const std::string_view> items) {
  // When the whole statement fits the rest of the row, no item meets the fit rule, and items
  // of glyphs only are plain cells one after another: one run, and the cursor moved once.
  std::array<char, maxScreenWidth> joined{};
  const auto room = static_cast<std::size_t>(state_.screenWidth - (state_.cursorColumn - 1));
  std::size_t length = 0;
  for (const auto item : items) {
    if (item.size() > room - length) {
      length = room + 1;
      break;
    }
    copySmall(joined.data() + length, item);
    length += item.size();
  }
  if (length > room || !platform::allFrom20h(joined.data(), length)) {
    for (const auto item : items) {
      printText(item);
    }
    return;
  }
  if (length > 0) {
    writeRun(std::string_view(joined.data(), length));
  }
  moveHardwareCursor();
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
  storeCells(cellAtCursor(), codes, state_.textAttribute);
  *page_.changed = true;
  advanceOver(codes.size());
}

}  // namespace kvelit::console
