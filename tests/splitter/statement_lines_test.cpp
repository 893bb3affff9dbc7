// The real script's statement line table, and the line the run control finds for an error
// in each of its steps.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "console/console.h"
#include "errors/run_error.h"
#include "files/text_files.h"
#include "platform/sim/simulated_pc.h"
#include "runctl/run_control.h"
#include "splitter/script.h"

namespace kvelit::splitter {
namespace {

constexpr std::array<LineNumber, 49> scriptLines = {
    10,  20,  30,  40,  50,  60,  70,  80,  90,  100, 110, 111, 120, 130, 131, 140, 150,
    160, 170, 180, 190, 200, 210, 220, 230, 240, 250, 260, 270, 280, 290, 300, 310, 320,
    330, 340, 350, 360, 370, 380, 390, 400, 410, 420, 430, 440, 450, 460, 999};

struct ScriptMachine {
  explicit ScriptMachine(platform::sim::Config config = {})
      : pc(config),
        platform(pc.platform()),
        console(platform),
        files(platform.files, platform.printer, platform.memory),
        control(platform, console, files),
        script(platform, console, files, control) {
    control.startUp(script.statementLineTable());
  }

  platform::sim::SimulatedPc pc;
  platform::Platform platform;
  console::Console console;
  files::TextFiles files;
  runctl::RunControl control;
  Script script;
};

TEST(StatementLines, OneEntryPerLineWithTheSharedPositionsInListingOrder) {
  ScriptMachine machine;
  const auto table = machine.script.statementLineTable();
  std::vector<LineNumber> listed;
  for (const auto& entry : table) {
    listed.push_back(entry.line);
    EXPECT_GT(entry.position, 0);
  }
  ASSERT_EQ(table.size(), scriptLines.size());
  auto sorted = listed;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_TRUE(std::equal(sorted.begin(), sorted.end(), scriptLines.begin(), scriptLines.end()));

  auto indexOf = [&](LineNumber line) {
    return std::find(listed.begin(), listed.end(), line) - listed.begin();
  };
  const Frame& frame = machine.script.frame();
  EXPECT_EQ(frame.firstPosition(10), frame.firstPosition(20));
  EXPECT_EQ(indexOf(10) + 1, indexOf(20));
  EXPECT_EQ(frame.firstPosition(330), frame.firstPosition(340));
  EXPECT_EQ(indexOf(340) + 1, indexOf(330));
  EXPECT_EQ(frame.firstPosition(380), frame.firstPosition(390));
  EXPECT_EQ(indexOf(390) + 1, indexOf(380));
  EXPECT_EQ(frame.stepCount(999), 1U);
  EXPECT_EQ(table.back().line, 999);
}

TEST(StatementLines, AnErrorInAnyStepIsFoundInItsLine) {
  ScriptMachine machine;
  const Frame& frame = machine.script.frame();
  for (const LineNumber line : scriptLines) {
    // The steps of 340 and 390 stand at the positions of the headings listed after them.
    const LineNumber expected = line == 340 ? 330 : line == 390 ? 380 : line;
    const ScriptPosition first = frame.firstPosition(line);
    for (std::size_t step = 0; step < frame.stepCount(line); ++step) {
      const auto errorPosition = static_cast<ScriptPosition>(first + step + 1);
      EXPECT_EQ(machine.control.lookupLine(errorPosition), expected)
          << "step " << step << " of line " << line;
    }
  }
}

TEST(StatementLines, TheOpeningsOfLines150And350AreTheirLinesThoughTheyEndThem) {
  ScriptMachine machine;
  const Frame& frame = machine.script.frame();
  ASSERT_EQ(frame.stepCount(150), 1U);
  ASSERT_EQ(frame.stepCount(350), 1U);
  // Just past the only step is where the next line begins.
  EXPECT_EQ(machine.control.lookupLine(frame.firstPosition(160)), 150);
  EXPECT_EQ(machine.control.lookupLine(frame.firstPosition(360)), 350);
  EXPECT_EQ(machine.control.lookupLine(static_cast<ScriptPosition>(frame.firstPosition(20) + 1)),
            20);
}

// The loop over the input's lines runs as compiled code; a failure it meets is still found in
// the line whose step met it.
TEST(StatementLines, AFailureInTheSplitLoopIsFoundInTheLineThatMetIt) {
  struct Case {
    platform::sim::DosCall call;
    const char* name;
    std::size_t length;  // of each line
    LineNumber line;
    int lines = 4;
    std::uint32_t recordsAtHand = 0;  // that the disk leaves after each read
  };
  // The opening reads record 0 and makes the piece; the second call to the file fails. Lines of
  // 126 characters and a line end fill a record each: the end test after the first needs record
  // 1, and record 0 of the piece goes out whole when the second line is written, record 1 with
  // the third. A first line of 200 characters needs record 1 itself. Short lines with the whole
  // input at hand are taken many at once, and the second record of the piece goes out when
  // line 22 is written.
  for (const Case c : {Case{platform::sim::DosCall::read, "DATA.TXT", 126, 180},
                       Case{platform::sim::DosCall::read, "DATA.TXT", 200, 190},
                       Case{platform::sim::DosCall::write, "DATA.001", 126, 220},
                       Case{platform::sim::DosCall::write, "DATA.001", 10, 220, 100, 1000}}) {
    platform::sim::Config config;
    config.recordsReadAhead = c.recordsAtHand;
    ScriptMachine machine(config);
    std::string input;
    for (int line = 0; line < c.lines; ++line) {
      input += std::string(c.length, static_cast<char>('a' + line % 26)) + "\r\n";
    }
    machine.pc.putFile("DATA.TXT", input + '\x1a');
    machine.pc.injectCriticalError({.call = c.call,
                                    .name = c.name,
                                    .error = platform::CriticalError::driveNotReady,
                                    .skip = 1});
    machine.pc.typeText("DATA\nTXT\n\n");
    EXPECT_THROW(machine.script.run(), runctl::ProgramEnded);
    EXPECT_EQ(machine.control.lastErrorCode(), 71) << c.name << ", lines of " << c.length;
    EXPECT_EQ(machine.control.lastErrorLine(), c.line) << c.name << ", lines of " << c.length;
  }
}

}  // namespace
}  // namespace kvelit::splitter
