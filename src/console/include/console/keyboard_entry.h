#pragma once
// Keyboard line entry: a prompt, a line of up to 255 characters typed and edited on the
// screen, and one text item taken from it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/break_control.h"
#include "platform/keyboard_bios.h"

namespace kvelit::console {

class Screen;
class Tones;

struct ScreenPosition {
  std::uint8_t row = 1;
  std::uint8_t column = 1;
  bool operator==(const ScreenPosition&) const = default;
};

struct LineEntry {
  ScreenPosition start;
  ScreenPosition end;
  std::uint8_t length = 0;
  std::uint8_t index = 0;
  std::array<std::uint8_t, 256> lineBuffer{};
};

// The item rules: the one item of a typed line, or nothing when the line must be typed again.
std::optional<std::string> extractTextItem(std::string_view line);

class KeyboardEntry {
 public:
  KeyboardEntry(Screen& screen, Tones& tones, platform::KeyboardBios& keyboard,
                BreakControl& breakControl);
  // The screen reports its scrolls to this entry, so it stays where it was made.
  KeyboardEntry(const KeyboardEntry&) = delete;
  KeyboardEntry& operator=(const KeyboardEntry&) = delete;

  // Shows the prompt, reads one edited line and returns its single text item; asks again with
  // "?Redo from start" until the line holds exactly one item. Raises nothing: an error raised
  // during the entry takes the keyboard entry's error route ("Overflow" and a new entry). A
  // break, or Ctrl-C typed, ends the program through the break exit.
  std::string readKeyboardLine(std::string_view prompt);

  bool insertMode() const { return insertMode_; }
  const LineEntry& entry() const { return entry_; }

 private:
  // (implementation state)
  enum class KeyResult : std::uint8_t { goOn, lineEnded };

  // The line editor: edits `entry_` from the output position until Enter.
  void editLine();
  platform::Key waitForKey();
  KeyResult actOnKey(platform::Key key);
  void eraseToEnd();
  void goToEnd();
  void eraseLine();
  void moveRight();
  void moveLeft();
  void backspace();
  void deleteUnderCursor();
  void typeCharacter(std::uint8_t character);
  void typeTab();
  void insertCharacter(std::uint8_t character);
  void writeBlanks(unsigned count);
  void moveTo(ScreenPosition position);
  ScreenPosition outputPosition() const;
  ScreenPosition oneColumnLeft(ScreenPosition position) const;
  void onScroll();

  Screen& screen_;
  Tones& tones_;
  platform::KeyboardBios& keyboard_;
  BreakControl& breakControl_;
  LineEntry entry_;
  bool insertMode_ = false;
  bool editing_ = false;
  // Where the cursor goes back to after part of the line has been rewritten.
  std::optional<ScreenPosition> redrawCursor_;
};

}  // namespace kvelit::console
