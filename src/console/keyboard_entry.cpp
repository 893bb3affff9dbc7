// Reading one text item from the keyboard: the prompt, the edited line, the item rules and
// the entry's own answer to anything that goes wrong while it runs.

#include "console/keyboard_entry.h"

#include "console/screen.h"
#include "errors/run_error.h"

namespace kvelit::console {

namespace {
constexpr std::string_view redoMessage = "?Redo from start";
constexpr std::string_view overflowMessage = "Overflow";
constexpr std::uint8_t breakCode = 0x03;
}  // namespace

KeyboardEntry::KeyboardEntry(Screen& screen, Tones& tones, platform::KeyboardBios& keyboard,
                             BreakControl& breakControl)
    : screen_(screen), tones_(tones), keyboard_(keyboard), breakControl_(breakControl) {
  screen_.setScrollListener([this] { onScroll(); });
}

std::string KeyboardEntry::readKeyboardLine(std::string_view prompt) {
  for (;;) {
    // The keyboard entry's error route: any error raised from here until the item is handed
    // over is caught below and answered by the entry itself, so it never reaches the script's
    // step runner and its handler.
    try {
      screen_.printTextUnfitted(prompt);
      editLine();
      screen_.endLine();
      const std::string_view line(reinterpret_cast<const char*>(entry_.lineBuffer.data()),
                                  entry_.length);
      if (auto item = extractTextItem(line)) {
        return *item;
      }
      screen_.printTextUnfitted(redoMessage);
      screen_.endLine();
    } catch (const runctl::RunError&) {
      // Whatever the code: "Overflow", "?Redo from start" and the whole entry again.
      redrawCursor_.reset();
      screen_.hideCursor();
      screen_.printTextUnfitted(overflowMessage);
      screen_.endLine();
      screen_.printTextUnfitted(redoMessage);
      screen_.endLine();
    }
  }
}

platform::Key KeyboardEntry::waitForKey() {
  while (!breakControl_.breakPending && !keyboard_.keyAvailable()) {
  }
  if (breakControl_.takePending()) {
    return platform::Key{breakCode, 0};
  }
  return keyboard_.readKey();
}

void KeyboardEntry::onScroll() {
  // The typed line moved up with the rows it is on.
  if (!editing_ || entry_.start.row < 2) {
    return;
  }
  --entry_.start.row;
  if (redrawCursor_ && redrawCursor_->row > 1) {
    --redrawCursor_->row;
  }
}

}  // namespace kvelit::console
