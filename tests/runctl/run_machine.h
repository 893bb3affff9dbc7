#pragma once
// A run control on the simulated PC with the real console and text files, and a statement line
// table shaped like the real script's: headings that share a position with the line after them
// (10 with 20, 330 with 340, 380 with 390), an entry listed out of order, and 999 at the end
// step.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "files/text_files.h"
#include "platform/sim/simulated_pc.h"
#include "runctl/run_control.h"

namespace kvelit::runctl::testing {

namespace sim = platform::sim;

// Positions of the steps of the table below, and error positions just past them.
namespace at {
inline constexpr ScriptPosition line20 = 1;  // steps 1, 2, 3
inline constexpr ScriptPosition line30 = 4;
inline constexpr ScriptPosition line140 = 6;
inline constexpr ScriptPosition openInput = 7;  // line 150's only step
inline constexpr ScriptPosition line160 = 8;
inline constexpr ScriptPosition line260 = 13;
inline constexpr ScriptPosition resumeStep = 15;  // a step of line 260
inline constexpr ScriptPosition line340 = 18;     // steps 18, 19
inline constexpr ScriptPosition line350 = 20;
inline constexpr ScriptPosition line390 = 24;  // steps 24, 25, 26
inline constexpr ScriptPosition endStep = 30;  // line 999
inline constexpr ScriptPosition pastEndStep = 31;
}  // namespace at

inline std::vector<StatementLine> scriptTable() {
  return {
      {1, 10},   {1, 20},   {4, 30},   {6, 140},  {7, 150},  {12, 250},
      {13, 260}, {16, 320}, {18, 340}, {18, 330}, {20, 350}, {22, 370},
      {8, 160},  {24, 390}, {24, 380}, {27, 400}, {30, 999},
  };
}

struct RunMachine {
  explicit RunMachine(sim::Config config = {})
      : pc(config),
        platform(pc.platform()),
        console(platform),
        files(platform.files, platform.printer, platform.memory),
        control(platform, console, files) {}

  void startUp() { control.startUp(scriptTable()); }

  // The rows of the screen as text, trailing blanks removed.
  std::vector<std::string> rows() const {
    std::vector<std::string> result;
    for (int row = 1; row <= sim::rows; ++row) {
      result.push_back(pc.rowTextTrimmed(row));
    }
    return result;
  }

  std::vector<sim::Cell> cells() const {
    std::vector<sim::Cell> result;
    for (int row = 1; row <= sim::rows; ++row) {
      for (int column = 1; column <= pc.columns(); ++column) {
        result.push_back(pc.cell(row, column));
      }
    }
    return result;
  }

  std::uint8_t terminationKind() { return pc.memory.readByte(platform::address::terminationKind); }

  sim::SimulatedPc pc;
  platform::Platform platform;
  console::Console console;
  files::TextFiles files;
  RunControl control;
};

// The first bytes of a file on the simulated disk as text; fewer when the file is shorter,
// none when it is missing.
inline std::string fileStart(const sim::SimulatedPc& pc, std::string_view name, std::size_t bytes) {
  const auto contents = pc.file(name);
  if (!contents) {
    return {};
  }
  return {contents->begin(),
          contents->begin() + static_cast<std::ptrdiff_t>(std::min(bytes, contents->size()))};
}

// The termination kind with which the action ended the run, or nothing when it returned.
template <typename Action>
std::optional<std::uint8_t> kindOfEnd(Action&& action) {
  try {
    action();
  } catch (const ProgramEnded& ended) {
    return ended.terminationKind();
  }
  return std::nullopt;
}

// The code of the RunError the action raised, or nothing.
template <typename Action>
std::optional<ErrorCode> raisedCode(Action&& action) {
  try {
    action();
  } catch (const RunError& error) {
    return error.code();
  }
  return std::nullopt;
}

}  // namespace kvelit::runctl::testing
