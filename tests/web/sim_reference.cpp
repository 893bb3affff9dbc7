// The simulated PC's account of a run, for the browser tests to hold the page against: the
// screen at the first prompt and at the end (each cell's code and attribute), the tones, and
// the files left on drive C.
//
//   kvelit_web_sim_reference [--columns 40] [--put NAME=PATH]... KEYS
//
// KEYS are typed one after another: characters as themselves, "\n" as Enter, and {Name} for
// a key by name: the extended keys of platform/pc_keys.h ({Left}, {Ins}, {CtrlEnd}, ...) and
// {Esc}, {Backspace}, {Tab}, {Enter}, {CtrlC}, {Untypable} (a character the PC lacks) and
// {Alt-x} (Alt with the key of x). When they are used up the simulated keyboard
// gives the break, as the end of piped input does.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pc_keys.h"
#include "platform/sim/simulated_pc.h"
#include "splitter/kvelit.h"

namespace {

namespace platform = kvelit::platform;
namespace sim = kvelit::platform::sim;

struct Screen {
  int columns = 0;
  std::vector<sim::Cell> cells;
  int cursorRow = 0;
  int cursorColumn = 0;
};

Screen screenOf(sim::SimulatedPc& pc) {
  Screen screen;
  screen.columns = pc.columns();
  for (int row = 1; row <= sim::rows; ++row) {
    for (int column = 1; column <= pc.columns(); ++column) {
      screen.cells.push_back(pc.cell(row, column));
    }
  }
  screen.cursorRow = pc.cursorRow();
  screen.cursorColumn = pc.cursorColumn();
  return screen;
}

// The simulated keyboard, with a look at the screen as the program first waits for a key.
class KeyboardThatSeesTheFirstPrompt final : public platform::KeyboardBios {
 public:
  explicit KeyboardThatSeesTheFirstPrompt(sim::SimulatedPc& pc) : pc_(pc) {}
  bool keyAvailable() override {
    look();
    return pc_.keyAvailable();
  }
  platform::Key readKey() override {
    look();
    return pc_.readKey();
  }
  Screen firstPrompt;

 private:
  void look() {
    if (firstPrompt.cells.empty()) {
      firstPrompt = screenOf(pc_);
    }
  }
  sim::SimulatedPc& pc_;
};

bool typeKeys(sim::SimulatedPc& pc, const std::string& keys) {
  const std::map<std::string, platform::Key> special = {
      {"Esc", platform::pc::escape},  {"Backspace", platform::pc::backspace},
      {"Tab", platform::pc::tab},     {"Enter", platform::pc::enter},
      {"CtrlC", platform::pc::ctrlC}, {"Untypable", platform::pc::untypable},
  };
  for (std::size_t at = 0; at < keys.size(); ++at) {
    if (keys[at] != '{') {
      pc.typeText(keys.substr(at, 1));
      continue;
    }
    const std::size_t end = keys.find('}', at);
    if (end == std::string::npos) {
      return false;
    }
    const std::string name = keys.substr(at + 1, end - at - 1);
    if (name.size() == 5 && name.starts_with("Alt-")) {
      pc.pressKey(platform::pc::altKeyForByte(static_cast<std::uint8_t>(name[4])));
    } else if (const auto found = special.find(name); found != special.end()) {
      pc.pressKey(found->second);
    } else if (const auto key = platform::pc::extendedKeyNamed(name)) {
      pc.pressKey(*key);
    } else {
      return false;
    }
    at = end;
  }
  return true;
}

void printScreen(const char* name, const Screen& screen) {
  std::printf("\"%s\": {\"columns\": %d, \"cursor\": [%d, %d], \"cells\": [", name, screen.columns,
              screen.cursorRow, screen.cursorColumn);
  for (std::size_t i = 0; i < screen.cells.size(); ++i) {
    std::printf("%s[%d, %d]", i == 0 ? "" : ", ", screen.cells[i].character,
                screen.cells[i].attribute);
  }
  std::printf("]}");
}

std::string hexOf(const std::vector<std::uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (const auto byte : bytes) {
    text += digits[byte >> 4U];
    text += digits[byte & 15U];
  }
  return text;
}

}  // namespace

int main(int argc, char* argv[]) {
  sim::Config config;
  std::vector<std::pair<std::string, std::string>> puts;
  std::string keys;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--columns" && i + 1 < argc) {
      config.initialVideoMode = std::string(argv[++i]) == "40" ? 1 : 3;
    } else if (argument == "--put" && i + 1 < argc) {
      const std::string put = argv[++i];
      const auto equals = put.find('=');
      puts.emplace_back(put.substr(0, equals), put.substr(equals + 1));
    } else {
      keys = argument;
    }
  }
  sim::SimulatedPc pc(config);
  for (const auto& [name, path] : puts) {
    std::ifstream file(path, std::ios::binary);
    pc.putFile(name, std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {}));
  }
  if (!typeKeys(pc, keys)) {
    std::cerr << "sim_reference: a key name is not known\n";
    return 2;
  }
  KeyboardThatSeesTheFirstPrompt keyboard(pc);
  const platform::Platform base = pc.platform();
  const platform::Platform withKeyboard{base.files, base.system,  base.video,  keyboard,
                                        base.ports, base.printer, base.memory, base.bios};
  kvelit::splitter::runProgram(withKeyboard);

  std::printf("{");
  printScreen("prompt", keyboard.firstPrompt);
  std::printf(", ");
  printScreen("final", screenOf(pc));
  std::printf(", \"returnCode\": %d, \"tones\": [", pc.returnCode().value_or(255));
  const auto tones = pc.tones();
  for (std::size_t i = 0; i < tones.size(); ++i) {
    std::printf("%s[%u, %llu]", i == 0 ? "" : ", ", unsigned{tones[i].divisor},
                static_cast<unsigned long long>(tones[i].ticks()));
  }
  std::printf("], \"files\": {");
  const auto names = pc.fileNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::printf("%s\"%s\": \"%s\"", i == 0 ? "" : ", ", names[i].c_str(),
                hexOf(*pc.file(names[i])).c_str());
  }
  std::printf("}}\n");
  return 0;
}
