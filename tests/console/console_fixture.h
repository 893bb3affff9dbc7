#pragma once
// A console on the simulated PC, set up as start-up leaves it: the standard timer kept aside for
// the tone code, the break key and the tone tick leading to the console's handlers, the screen
// initialised and the tone queue ready. The break exit throws `BreakExitTaken`.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "errors/run_error.h"
#include "platform/sim/simulated_pc.h"

namespace kvelit::console::testing {

// What the test's break exit throws in place of ending the program.
struct BreakExitTaken {};

class ConsoleRoutes final : public platform::ProgramInterrupts {
 public:
  explicit ConsoleRoutes(Console& console) : console_(console) {}
  void onInterrupt(platform::ProgramEntry entry, std::uint16_t /*argument*/) override {
    if (entry == platform::ProgramEntry::breakKey) {
      console_.onBreakKey();
    } else if (entry == platform::ProgramEntry::toneTick) {
      console_.tones.onTick();
    }
  }

 private:
  Console& console_;
};

// The simulated keyboard as the console sees it, with a look at the screen each time a key is
// taken and, when asked, one error raised while the console polls.
class WatchedKeyboard final : public platform::KeyboardBios {
 public:
  struct Wait {
    int row = 0;
    int column = 0;
    bool cursorVisible = false;
    std::uint8_t cursorStartLine = 0;
  };

  explicit WatchedKeyboard(platform::sim::SimulatedPc& pc) : pc_(pc) {}

  bool keyAvailable() override {
    if (raiseAtPoll_ && ++polls_ == *raiseAtPoll_) {
      raiseAtPoll_.reset();
      runctl::raiseError(raisedCode_);
    }
    return pc_.keyAvailable();
  }

  platform::Key readKey() override {
    waits.push_back(
        Wait{pc_.cursorRow(), pc_.cursorColumn(), pc_.cursorVisible(), pc_.cursorStartLine()});
    return pc_.readKey();
  }

  // The n-th poll from now (1 = the next) raises `code` instead of answering.
  void raiseOnPoll(int poll, runctl::ErrorCode code) {
    polls_ = 0;
    raiseAtPoll_ = poll;
    raisedCode_ = code;
  }

  std::vector<Wait> waits;  // where the cursor stood when each key was taken

 private:
  platform::sim::SimulatedPc& pc_;
  int polls_ = 0;
  std::optional<int> raiseAtPoll_;
  runctl::ErrorCode raisedCode_ = 0;
};

// The simulated display as the console sees it, noting every glyph written while the hardware
// cursor is shown: the console hides the cursor before it writes anything. Texts go straight
// into the text page, so the page is compared with what it held at the last look, at every
// call and whenever the note is read.
class WatchedVideo final : public platform::VideoBios {
 public:
  explicit WatchedVideo(platform::sim::SimulatedPc& pc) : pc_(pc) {}

  std::uint8_t getVideoMode() override {
    look();
    return pc_.getVideoMode();
  }
  void setVideoMode(std::uint8_t mode) override {
    look();
    pc_.setVideoMode(mode);
    look(false);
  }
  void setCursorShape(std::uint8_t startLine, std::uint8_t stopLine) override {
    look();
    pc_.setCursorShape(startLine, stopLine);
  }
  void setCursorPosition(std::uint8_t row, std::uint8_t column) override {
    look();
    pc_.setCursorPosition(row, column);
  }
  void scrollUp(std::uint8_t lines, std::uint8_t fillAttribute, std::uint8_t topRow,
                std::uint8_t leftColumn, std::uint8_t bottomRow,
                std::uint8_t rightColumn) override {
    look();
    pc_.scrollUp(lines, fillAttribute, topRow, leftColumn, bottomRow, rightColumn);
    look(false);
  }
  void writeCharacter(std::uint8_t code, std::uint8_t attribute, std::uint16_t count) override {
    look();
    if (pc_.cursorVisible()) {
      written_.append(count, static_cast<char>(code));
    }
    pc_.writeCharacter(code, attribute, count);
    look(false);
  }
  void setBorder(std::uint8_t value) override {
    look();
    pc_.setBorder(value);
  }
  platform::TextPage& textPage() override { return pc_.textPage(); }

  const std::string& writtenWithCursorShown() {
    look();
    return written_;
  }

 private:
  // The characters of the cells that changed since the last look, noted if the cursor is
  // shown now (it is shown and hidden only through the calls above, which look first).
  void look(bool note = true) {
    std::vector<platform::VideoCell> now;
    for (int row = 1; row <= platform::sim::rows; ++row) {
      for (int column = 1; column <= pc_.columns(); ++column) {
        now.push_back(pc_.cell(row, column));
      }
    }
    if (note && pc_.cursorVisible() && now.size() == seen_.size()) {
      for (std::size_t i = 0; i < now.size(); ++i) {
        if (now[i] != seen_[i]) {
          written_.push_back(static_cast<char>(now[i].character));
        }
      }
    }
    seen_ = std::move(now);
  }

  platform::sim::SimulatedPc& pc_;
  std::vector<platform::VideoCell> seen_;
  std::string written_;
};

struct SimulatedConsole {
  explicit SimulatedConsole(platform::sim::Config config = {})
      : pc(config), keyboard(pc), video(pc), console(watchedPlatform()), routes(console) {
    auto& memory = pc.memory;
    memory.writeVector(platform::vector::savedTimer, memory.readVector(platform::vector::timer));
    memory.writeVector(platform::vector::breakKey,
                       platform::programAddress(platform::ProgramEntry::breakKey));
    memory.setProgramInterrupts(&routes);
    console.breakControl.breakExit = [] { throw BreakExitTaken{}; };
    console.screen.initConsole();
    console.tones.setUpToneQueue();
  }
  ~SimulatedConsole() { pc.memory.setProgramInterrupts(nullptr); }
  SimulatedConsole(const SimulatedConsole&) = delete;
  SimulatedConsole& operator=(const SimulatedConsole&) = delete;

  Screen& screen() { return console.screen; }
  KeyboardEntry& entry() { return console.keyboard; }

  platform::sim::SimulatedPc pc;
  WatchedKeyboard keyboard;
  WatchedVideo video;
  Console console;
  ConsoleRoutes routes;

 private:
  platform::Platform watchedPlatform() {
    const auto machine = pc.platform();
    return platform::Platform{machine.files, machine.system,  video,          keyboard,
                              machine.ports, machine.printer, machine.memory, machine.bios};
  }
};

// Keys in a small notation: plain characters type themselves; {Name} is an extended key of the
// simulated keyboard ("Left", "F1", ...), except {Enter}, {Esc}, {BS}, {Tab}, {CtrlBS}, {^X},
// the control character of letter X, and {#hh}, a key with no character and scan code hh.
inline void pressKeys(platform::sim::SimulatedPc& pc, std::string_view keys) {
  for (std::size_t at = 0; at < keys.size(); ++at) {
    if (keys[at] != '{') {
      pc.typeText(keys.substr(at, 1));
      continue;
    }
    const auto close = keys.find('}', at);
    const auto name = keys.substr(at + 1, close - at - 1);
    at = close;
    if (name == "Enter") {
      pc.typeText("\r");
    } else if (name == "Esc") {
      pc.pressKey(platform::Key{0x1B, 0x01});
    } else if (name == "BS") {
      pc.typeText("\b");
    } else if (name == "Tab") {
      pc.typeText("\t");
    } else if (name == "CtrlBS") {
      pc.pressKey(platform::Key{0x7F, 0x0E});
    } else if (name.size() == 3 && name[0] == '#') {
      const auto scanCode = std::stoi(std::string(name.substr(1)), nullptr, 16);
      pc.pressKey(platform::Key{0, static_cast<std::uint8_t>(scanCode)});
    } else if (name.size() == 2 && name[0] == '^') {
      pc.pressKey(platform::Key{static_cast<std::uint8_t>(name[1] - '@'), 0});
    } else {
      pc.pressExtended(name);
    }
  }
}

}  // namespace kvelit::console::testing
