// Printing texts and integers on the screen, with the rule that keeps a text on one row when
// it fits there.

#include <array>
#include <charconv>
#include <cstdlib>
#include <span>

#include "console/screen.h"

namespace kvelit::console {

namespace {
constexpr char tab = '\t';
constexpr unsigned tabStop = 8;
constexpr std::array<char, tabStop> blankRun{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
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

void Screen::printInteger(std::int16_t value) {
  // Sign position, at most five digits, trailing blank.
  std::array<char, 7> printed{};
  printed[0] = value < 0 ? '-' : ' ';
  const auto magnitude = std::abs(static_cast<int>(value));
  const auto digits = std::to_chars(printed.begin() + 1, printed.end(), magnitude);
  *digits.ptr = ' ';
  printText(std::string_view(printed.data(), static_cast<std::size_t>(digits.ptr - printed.data()) + 1));
}

void Screen::putTextCharacters(std::string_view text) {
  // Characters are handed to the BIOS a run at a time, each run ending at the row's end, so
  // the cells, the position and the scrolling come out as they would one character at a time.
  std::size_t next = 0;
  while (next < text.size()) {
    const auto room = static_cast<std::size_t>(state_.screenWidth - state_.cursorColumn + 1);
    if (text[next] == tab) {
      // Blanks up to the next multiple of 8: never past the row's end, as both widths are
      // multiples of 8.
      const auto blanks = tabStop - (state_.cursorColumn - 1U) % tabStop;
      writeRun(std::string_view(blankRun.data(), blanks));
      ++next;
      continue;
    }
    const auto code = static_cast<std::uint8_t>(text[next]);
    if (!writtenAsGlyph(code)) {
      putScreenChar(code);
      ++next;
      continue;
    }
    std::size_t end = next + 1;
    while (end < text.size() && end - next < room &&
           writtenAsGlyph(static_cast<std::uint8_t>(text[end])) && text[end] != tab) {
      ++end;
    }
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
