// Printing texts and integers on the screen, with the rule that keeps a text on one row when
// it fits there.

#include <cstdlib>
#include <string>

#include "console/screen.h"

namespace kvelit::console {

namespace {
constexpr char tab = '\t';
constexpr std::uint8_t blank = 0x20;
constexpr unsigned tabStop = 8;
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
  std::string printed(1, value < 0 ? '-' : ' ');
  printed += std::to_string(std::abs(static_cast<int>(value)));
  printed += ' ';
  printText(printed);
}

void Screen::putTextCharacters(std::string_view text) {
  for (const char character : text) {
    if (character == tab) {
      do {
        putScreenChar(blank);
      } while ((state_.cursorColumn - 1U) % tabStop != 0);
    } else {
      putScreenChar(static_cast<std::uint8_t>(character));
    }
  }
}

}  // namespace kvelit::console
