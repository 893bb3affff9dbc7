#pragma once
// Whole runs of the program on the simulated PC: keys in; screen cells, files and tones out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/simulated_pc.h"
#include "splitter/kvelit.h"

namespace kvelit::splitter::testing {

namespace sim = platform::sim;

inline constexpr std::uint8_t ownText = 0x1F;     // 15 on 1
inline constexpr std::uint8_t typed = 0x1E;       // 14 on 1
inline constexpr std::uint8_t warning = 0x9C;     // 28 on 1
inline constexpr std::uint8_t endColours = 0x07;  // 7 on 0

// Pitches by their timer divisors: 1193180 / 800 Hz, and the A of octave 4 (1760 Hz).
inline constexpr std::uint16_t beepPitch = 1491;
inline constexpr std::uint64_t beepTicks = 128;
inline constexpr std::uint16_t startTonePitch = 677;

inline constexpr char namePrompt[] = "Please enter the file name (without extension): ";
inline constexpr char extensionPrompt[] = "Please enter the file extension: ";

// The keyboard of the simulated PC, which keeps a copy of the screen as it stood when the
// program first waited for a key: the start screen with the first prompt.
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

  std::vector<sim::Cell> cells;  // row by row
  int cursorRow = 0;
  int cursorColumn = 0;

 private:
  void look() {
    if (!cells.empty()) {
      return;
    }
    for (int row = 1; row <= sim::rows; ++row) {
      for (int column = 1; column <= pc_.columns(); ++column) {
        cells.push_back(pc_.cell(row, column));
      }
    }
    cursorRow = pc_.cursorRow();
    cursorColumn = pc_.cursorColumn();
  }

  sim::SimulatedPc& pc_;
};

struct WholeRun {
  explicit WholeRun(sim::Config config = {}) : pc(config), keyboard(pc) {}

  // Runs the program to its end.
  void run() {
    const platform::Platform base = pc.platform();
    const platform::Platform platform{base.files, base.system,  base.video,  keyboard,
                                      base.ports, base.printer, base.memory, base.bios};
    kind = runProgram(platform);
  }

  std::vector<std::string> rows() const {
    std::vector<std::string> result;
    for (int row = 1; row <= sim::rows; ++row) {
      result.push_back(pc.rowTextTrimmed(row));
    }
    return result;
  }

  // The first row (from 1) whose text starts with `prefix`, or 0.
  int rowStarting(std::string_view prefix, int from = 1) const {
    for (int row = from; row <= sim::rows; ++row) {
      if (pc.rowTextTrimmed(row).starts_with(prefix)) {
        return row;
      }
    }
    return 0;
  }

  std::vector<std::string> rowsStarting(std::string_view prefix) const {
    std::vector<std::string> result;
    for (const auto& row : rows()) {
      if (row.starts_with(prefix)) {
        result.push_back(row);
      }
    }
    return result;
  }

  // Total ticks of speaker sound at a pitch, and the stretches of it.
  std::uint64_t ticksAt(std::uint16_t divisor) const {
    std::uint64_t ticks = 0;
    for (const auto& tone : pc.tones()) {
      if (tone.divisor == divisor) {
        ticks += tone.ticks();
      }
    }
    return ticks;
  }
  std::size_t stretchesAt(std::uint16_t divisor) const {
    std::size_t count = 0;
    for (const auto& tone : pc.tones()) {
      count += tone.divisor == divisor ? 1U : 0U;
    }
    return count;
  }
  // Beeps in a row sound as one unbroken tone: they are counted by its length.
  std::uint64_t beeps() const { return ticksAt(beepPitch) / beepTicks; }

  // Only the closing pause reads the clock and waits, and in the simulated PC nothing else
  // moves time while it runs: its length is the time its clock readings and waits took.
  double pauseSeconds() const {
    return static_cast<double>(pc.clockReads() * config().clockReadStep + pc.clocksWaited()) /
           static_cast<double>(sim::clocksPerSecond);
  }
  static sim::Config config() { return sim::Config{}; }

  std::vector<std::uint8_t> bytesOf(std::string_view name) const {
    return pc.file(name).value_or(std::vector<std::uint8_t>{});
  }

  sim::SimulatedPc pc;
  KeyboardThatSeesTheFirstPrompt keyboard;
  int kind = -1;
};

inline std::vector<std::uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// A DOS text file of these lines: CR LF after each, then the end-of-file byte.
inline std::string dosText(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text + '\x1a';
}

// A piece as the program writes it: the lines with CR LF, the end-of-file byte, and the last
// record filled up from the record buffer, which still holds the record before it (zero bytes
// in a file of one record).
inline std::vector<std::uint8_t> piece(const std::vector<std::string>& lines) {
  auto content = bytes(dosText(lines));
  const std::size_t used = content.size();
  const std::size_t whole = (used + 127) / 128 * 128;
  content.resize(whole, 0);
  if (whole > 128) {
    for (std::size_t at = used; at < whole; ++at) {
      content[at] = content[at - 128];
    }
  }
  return content;
}

// `count` lines of `length` characters each, every one different.
inline std::vector<std::string> numberedLines(int count, std::size_t length, int first = 1) {
  std::vector<std::string> lines;
  for (int n = first; n < first + count; ++n) {
    std::string line = "line " + std::to_string(n) + " ";
    while (line.size() < length) {
      line += static_cast<char>('a' + (line.size() + static_cast<std::size_t>(n)) % 26);
    }
    line.resize(length);
    lines.push_back(line);
  }
  return lines;
}

inline std::vector<std::string> slice(const std::vector<std::string>& lines, std::size_t from,
                                      std::size_t count) {
  return {lines.begin() + static_cast<std::ptrdiff_t>(from),
          lines.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

// The progress row of a piece as it stays on the screen.
inline std::string progressRow(std::string_view pieceName, int recordsRead, int bytesInPiece) {
  // Appended part by part: GCC 12 warns of overlapping copies (-Wrestrict) in a chain of
  // operator+ that begins with a literal.
  std::string row("Creating ");
  auto appendSigned = [&row](int value) {
    row += value < 0 ? '-' : ' ';
    row += std::to_string(value < 0 ? -value : value);
  };
  row += pieceName;
  row += "    ";
  appendSigned(recordsRead);
  row += " Records read, ";
  appendSigned(bytesInPiece);
  row += "  Bytes written";
  return row;
}

}  // namespace kvelit::splitter::testing
