// Taking the display over at start-up, giving it back at the end, and the hardware cursor,
// which is shown only while a key is awaited.

#include <array>

#include "console/screen.h"
#include "console/tones.h"

namespace kvelit::console {

namespace {

constexpr std::uint8_t monochromeMode = 7;
constexpr std::uint8_t fallbackMode = 3;  // 80 columns, colour
constexpr std::uint8_t insertStartLine = 4;

// The text mode used for each mode a display may be found in; graphics modes become the text
// mode of the same width.
constexpr std::array<std::uint8_t, 8> textModeFor{0, 1, 2, 3, 0, 0, 2, 7};

std::uint8_t textModeOf(std::uint8_t found) {
  return found < textModeFor.size() ? textModeFor[found] : fallbackMode;
}

}  // namespace

void Screen::initConsole() {
  const auto mode = textModeOf(video_.getVideoMode());
  video_.setVideoMode(mode);
  state_.videoMode = mode;
  state_.screenWidth = (mode == 0 || mode == 1) ? 40 : 80;
  state_.cursorStartLine = mode == monochromeMode ? 11 : 6;
  state_.cursorStopLine = mode == monochromeMode ? 12 : 7;
  hideCursor();
  state_.foreground = 7;
  state_.background = 0;
  state_.border = 0;
  state_.textAttribute = attributeOf(state_.foreground, state_.background);
  clearScreen();
}

void Screen::restoreConsole() {
  tones_.stopTones();
  video_.setCursorShape(state_.cursorStartLine, state_.cursorStopLine);
}

void Screen::showCursor(bool insertShape) {
  video_.setCursorShape(insertShape ? insertStartLine : state_.cursorStartLine,
                        state_.cursorStopLine);
}

void Screen::hideCursor() {
  video_.setCursorShape(
      static_cast<std::uint8_t>(state_.cursorStartLine | platform::cursorHiddenBit),
      state_.cursorStopLine);
}

}  // namespace kvelit::console
