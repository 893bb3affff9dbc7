// Printing texts and integers on the screen, with the rule that keeps a text on one row when
// it fits there.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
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

void Screen::printInteger(std::int64_t value) {
  // Sign position, at most 19 digits, trailing blank.
  std::array<char, 21> printed{};
  printed[0] = value < 0 ? '-' : ' ';
  // In unsigned arithmetic, where the magnitude of the most negative value exists.
  const auto magnitude =
      value < 0 ? 0U - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const auto digits = std::to_chars(printed.begin() + 1, printed.end(), magnitude);
  *digits.ptr = ' ';
  printText(
      std::string_view(printed.data(), static_cast<std::size_t>(digits.ptr - printed.data()) + 1));
}

void Screen::putTextCharacters(std::string_view text) {
  // Characters are handed to the BIOS a run at a time, each run ending at the row's end, so
  // the cells, the position and the scrolling come out as they would one character at a time.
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

void Screen::writeRun(std::string_view codes) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): char and uint8_t share bytes
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(codes.data());
  video_.writeCells(static_cast<std::uint8_t>(state_.cursorRow - 1),
                    static_cast<std::uint8_t>(state_.cursorColumn - 1),
                    std::span<const std::uint8_t>(bytes, codes.size()), state_.textAttribute);
  const auto column = state_.cursorColumn + codes.size();
  if (column > state_.screenWidth) {
    nextRow();
  } else {
    state_.cursorColumn = static_cast<std::uint8_t>(column);
  }
}

}  // namespace kvelit::console
