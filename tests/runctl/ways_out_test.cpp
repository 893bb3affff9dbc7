/*
 * Ends runs through the different exits of RunControl and checks that the simulated PC gets back
 * what start-up took. The WaysOut fixture notes the vectors and equipment words before startUp,
 * and a test then ends the run inside kindOfEnd, which turns the ProgramEnded exception into a
 * termination kind. Most of the comparison is shared in expectTheMachineGivenBack, while the tests
 * add what is particular to their exit, such as the text shown and the cursor row. Further tests
 * cover open files, a display changed during the run, files that fail while being closed, and a
 * stop that comes after the end.
 */
#include <gtest/gtest.h>

#include "run_machine.h"

namespace kvelit::runctl::testing {
namespace {

namespace address = platform::address;
namespace vector = platform::vector;
using platform::farPointer;

// The order matters: MachineBefore::vectors is filled in this order and compared by the same
// index.
constexpr std::array<std::uint8_t, 7> takenOver{
    vector::divideError, vector::overflow, vector::timer,        vector::keyboard,
    vector::breakKey,    vector::userTick, vector::criticalError};

// What the machine looked like before the program took it over.
struct MachineBefore {
  // Has to run before startUp. The offsets go up in steps of 10h, from 0100h to 0160h, so two
  // vectors given back to each other's slots would be noticed.
  explicit MachineBefore(RunMachine& machine) {
    auto& memory = machine.pc.memory;
    std::uint16_t offset = 0x0100;
    for (const auto number : takenOver) {
      memory.writeVector(number, farPointer(0xF000, offset));
      offset = static_cast<std::uint16_t>(offset + 0x10);
    }
    for (const auto number : takenOver) {
      vectors.push_back(memory.readVector(number));
    }
    equipment = memory.readWord(address::equipmentWord);
    equipment2 = memory.readWord(address::equipmentWord2);
  }

  std::vector<platform::FarPointer> vectors;
  std::uint16_t equipment = 0;
  std::uint16_t equipment2 = 0;
};

// The constructor phase builds the machine and takes the record of its earlier state; SetUp then
// starts the program. A test body therefore begins with a run already started, a cleared screen
// and the colours 14 on 1.
class WaysOut : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sets one mask bit before start-up. At the end the mask must be 19h = 01h + 08h + 10h: this
    // bit kept, and the bits of IRQ 3 and 4 added.
    machine.pc.out(platform::port::interruptMask, 0x01);
    machine.startUp();
    // Yellow on blue gives the attribute 1 * 16 + 14 = 1Eh, which the break test looks for to see
    // that the message takes the colours in force.
    machine.console.screen.setColor(14, 1);
  }

  // Everything every way out gives back, whichever it is.
  void expectTheMachineGivenBack(std::uint8_t kind) {
    auto& memory = machine.pc.memory;
    EXPECT_TRUE(machine.pc.terminated());
    // Kept apart from terminated() so that an exit which ends the program twice is caught.
    EXPECT_EQ(machine.pc.terminations(), 1);
    EXPECT_EQ(machine.terminationKind(), kind);
    for (std::size_t i = 0; i < takenOver.size(); ++i) {
      EXPECT_EQ(memory.readVector(takenOver[i]), before.vectors[i])
          << "vector " << int{takenOver[i]};
    }
    EXPECT_EQ(memory.readWord(address::equipmentWord), before.equipment);
    EXPECT_EQ(memory.readWord(address::equipmentWord2), before.equipment2);
    EXPECT_FALSE(machine.pc.speakerOn());
    // 65536 is the full count of the timer channel, which gives the PC's usual tick of about 18.2
    // per second.
    EXPECT_EQ(machine.pc.channel0Divisor(), 65536U);
    EXPECT_TRUE(machine.pc.cursorVisible());
    EXPECT_EQ(machine.pc.cursorStartLine(), 6);
    EXPECT_EQ(machine.pc.cursorStopLine(), 7);
    EXPECT_EQ(machine.pc.in(platform::port::interruptMask), 0x19) << "IRQ 3 and 4 masked";
    EXPECT_TRUE(memory.interruptsEnabled());
    EXPECT_TRUE(machine.files.openFiles().empty());
    // The table of open files and the DOS handles are counted separately, because an entry can
    // leave the table while its handle stays open.
    EXPECT_EQ(machine.pc.openHandles(), 0U);
  }

  RunMachine machine;
  // Declared after machine on purpose: members are initialised in this order, so the record is
  // taken from a finished machine and still ahead of SetUp.
  MachineBefore before{machine};
  console::Screen& screen = machine.console.screen;
};

TEST_F(WaysOut, EndProgramAddsExactlyOneLineEndAndLeavesTheScreen) {
  screen.setColor(7, 0);
  screen.printText("No file name entered, program ending.");
  // The text stands on row 1, so the single line end only moves the cursor to row 2 and the cells
  // must stay equal. A cleared or scrolled screen would differ.
  const auto screenBefore = machine.cells();
  EXPECT_EQ(kindOfEnd([&] { machine.control.endProgram(returnCodes::success); }),
            termination::normal);
  expectTheMachineGivenBack(termination::normal);
  EXPECT_EQ(machine.cells(), screenBefore);
  EXPECT_EQ(machine.pc.cursorRow(), 2);
  EXPECT_EQ(machine.pc.cursorColumn(), 1);
  // The one mode set is that of start-up.
  EXPECT_EQ(machine.pc.modesSet().size(), 1U) << "the mode is not set again";
}

// The saved vectors are written back whatever changed the live ones during the run.
TEST_F(WaysOut, TheVectorsAreGivenBackWhateverChangedThemDuringTheRun) {
  auto& memory = machine.pc.memory;
  // The timer vector is not in this list; ATuneStillSoundingIsSilenced covers it, with the
  // program's own handler in place.
  for (const auto number : {vector::divideError, vector::overflow, vector::keyboard,
                            vector::breakKey, vector::userTick, vector::criticalError}) {
    memory.writeVector(number, farPointer(0x5000, number));
  }
  // Only the second equipment word is changed. A change to the first makes the end set the screen
  // up again, which ScreenAtTheEnd tests.
  memory.writeWord(address::equipmentWord2, 0xBEEF);
  EXPECT_EQ(kindOfEnd([&] { machine.control.errorTermination(); }), termination::error);
  expectTheMachineGivenBack(termination::error);
}

TEST_F(WaysOut, ATuneStillSoundingIsSilenced) {
  // In BASIC's tune language MB plays in the background and L1 means whole notes, so the call
  // returns with the tune still going. The two assertions make sure of that before the run is
  // ended.
  machine.console.tones.playTune("MBL1CDEFG");
  ASSERT_TRUE(machine.pc.speakerOn());
  ASSERT_TRUE(machine.pc.memory.leadsToProgram(vector::timer));
  EXPECT_EQ(kindOfEnd([&] { machine.control.endProgram(returnCodes::success); }),
            termination::normal);
  expectTheMachineGivenBack(termination::normal);
}

TEST_F(WaysOut, EndProgramEndsTheLineEvenAtColumnOne) {
  screen.printText("Bye");
  screen.endLine();
  EXPECT_EQ(kindOfEnd([&] { machine.control.endProgram(returnCodes::success); }),
            termination::normal);
  // "Bye" is on row 1 and endLine already moved to row 2, column 1. The end adds its line end
  // regardless of the column, hence row 3.
  EXPECT_EQ(machine.pc.cursorRow(), 3);
}

TEST_F(WaysOut, TheErrorTerminationAfterAReport) {
  screen.printText("Please enter the file name (without extension): DATA");
  EXPECT_EQ(kindOfEnd([&] { machine.control.deliverError(error::badFileName, at::line20 + 1); }),
            termination::error);
  expectTheMachineGivenBack(termination::error);
  EXPECT_EQ(machine.rows()[0], "Please enter the file name (without extension): DATA");
  EXPECT_EQ(machine.rows()[1], "Bad file name in line 20");
  EXPECT_EQ(machine.rows()[2], "");
  // The report is on row 2 and two line ends follow it, which leaves row 3 empty and the cursor on
  // row 4.
  EXPECT_EQ(machine.pc.cursorRow(), 4);
  EXPECT_EQ(machine.pc.cursorColumn(), 1);
}

TEST_F(WaysOut, BreakExitShowsBreakAtColumnOneWithoutAnEmptyLine) {
  screen.printText("Please enter the file name (without extension): DA");
  EXPECT_EQ(kindOfEnd([&] { machine.control.breakExit(); }), termination::error);
  expectTheMachineGivenBack(termination::error);
  EXPECT_EQ(machine.rows()[0], "Please enter the file name (without extension): DA");
  EXPECT_EQ(machine.rows()[1], "*Break*");
  EXPECT_EQ(machine.pc.cell(2, 1).attribute, 0x1E);
  // One line end follows the message, against two after an error report.
  EXPECT_EQ(machine.pc.cursorRow(), 3);
  EXPECT_EQ(machine.pc.cursorColumn(), 1);
}

TEST_F(WaysOut, TheBreakKeyEndsTheRunAtTheConsolesNextCheck) {
  // The interrupt only notes the break. The run goes on until exitOnBreak is called, which the
  // test does itself below in place of a key wait or a tone.
  ASSERT_TRUE(machine.pc.memory.hardwareInterrupt(vector::breakKey));
  EXPECT_TRUE(machine.console.breakControl.breakPending);
  EXPECT_FALSE(machine.pc.terminated()) << "the break only waits for a key wait or a tone";
  EXPECT_EQ(kindOfEnd([&] { machine.console.breakControl.exitOnBreak(); }), termination::error);
  EXPECT_EQ(machine.rows()[1], "*Break*");
  expectTheMachineGivenBack(termination::error);
}

TEST_F(WaysOut, TheInternalErrorStop) {
  EXPECT_EQ(kindOfEnd([&] { machine.control.internalErrorStop(); }), termination::internalError);
  expectTheMachineGivenBack(termination::internalError);
  // A screen of 25 empty rows: this stop shows no message.
  EXPECT_EQ(machine.rows(), std::vector<std::string>(25));
}

TEST_F(WaysOut, AStopAskedForFromOutsideEndsLikeAnErrorWithoutAReport) {
  machine.files.openOutput(2, "DATA.001");
  machine.files.writeLine(2, "first line");
  screen.printText("Creating DATA.001");
  // The stop runs inside the interrupt call, and ProgramEnded comes out through it to kindOfEnd.
  EXPECT_EQ(
      kindOfEnd([&] { machine.pc.memory.programInterrupt(platform::ProgramEntry::hostStop, 15); }),
      termination::error);
  expectTheMachineGivenBack(termination::error);
  EXPECT_EQ(machine.rows()[0], "Creating DATA.001");
  EXPECT_EQ(machine.rows()[1], "");
  EXPECT_EQ(machine.pc.cursorRow(), 2);
  // 10 letters, CR LF and the end-of-file byte 1Ah make 13 bytes. The 1Ah shows that the file was
  // properly closed and not just left as it was.
  EXPECT_EQ(fileStart(machine.pc, "DATA.001", 13), "first line\r\n\x1A");
}

// Every way out closes the files and completes each piece; the input is left as it was.
TEST(WaysOutClosing, EveryWayOutClosesTheOpenFiles) {
  using Way = void (*)(RunControl&);
  // The lambdas capture nothing, so they convert to the plain function pointers of Way.
  const std::vector<std::pair<const char*, Way>> ways{
      {"endProgram", [](RunControl& control) { control.endProgram(returnCodes::success); }},
      {"errorTermination", [](RunControl& control) { control.errorTermination(); }},
      {"breakExit", [](RunControl& control) { control.breakExit(); }},
      {"internalErrorStop", [](RunControl& control) { control.internalErrorStop(); }},
  };
  for (const auto& [name, wayOut] : ways) {
    SCOPED_TRACE(name);
    const auto way = wayOut;  // a plain variable, so that the lambda below may capture it
    // A new machine for each exit, since a run can be ended only once.
    RunMachine run;
    run.pc.putFile("DATA.TXT", "input\r\n");
    run.startUp();
    run.files.openInput(1, "DATA.TXT");
    run.files.openOutput(2, "DATA.001");
    run.files.writeLine(2, "copied");
    // Any termination kind will do here; the tests above check which kind belongs to which exit.
    ASSERT_TRUE(kindOfEnd([&] { way(run.control); }).has_value());
    EXPECT_TRUE(run.files.openFiles().empty());
    EXPECT_EQ(run.pc.openHandles(), 0U);
    EXPECT_EQ(fileStart(run.pc, "DATA.001", 9), "copied\r\n\x1A");
    const auto input = run.pc.file("DATA.TXT");
    ASSERT_TRUE(input.has_value());
    // The input must not gain the 1Ah that closing adds to an output file.
    EXPECT_EQ(std::string(input->begin(), input->end()), "input\r\n");
  }
}

// One change made to the display during the run, the kind of end, and whether the video mode must
// then be set again. The text in what only labels a failure.
struct ModeCase {
  const char* what;
  bool otherEquipment;
  bool otherMode;
  bool normalEnd;
  bool modeSetAgain;
};

class ScreenAtTheEnd : public ::testing::TestWithParam<ModeCase> {};

// The screen is set up again only when the display was changed behind the program's back.
TEST_P(ScreenAtTheEnd, IsSetUpAgainOnlyWhenTheDisplayChanged) {
  const auto& given = GetParam();
  SCOPED_TRACE(given.what);
  // Starting in mode 7 makes the switch to mode 3 a real change, and lets the test tell the
  // initial mode from a fixed default.
  RunMachine run(sim::Config{.initialVideoMode = 7});
  run.startUp();
  auto& memory = run.pc.memory;
  const auto equipment = memory.readWord(address::equipmentWord);
  run.console.screen.locate(10, 5);
  run.console.screen.printText("last words");
  if (given.otherEquipment) {
    // Flips one of the two bits in which the BIOS equipment word holds the initial display type.
    // An exclusive or changes the word whatever it held.
    memory.writeWord(address::equipmentWord, static_cast<std::uint16_t>(equipment ^ 0x0010U));
  }
  if (given.otherMode) {
    run.pc.setVideoMode(3);
  }
  // Counted after the test's own switch to mode 3, so that only a mode set by the end itself is
  // added.
  const auto modesBefore = run.pc.modesSet().size();
  ASSERT_TRUE(kindOfEnd([&] {
                if (given.normalEnd) {
                  run.control.endProgram(returnCodes::success);
                } else {
                  run.control.errorTermination();
                }
              }).has_value());
  EXPECT_EQ(memory.readWord(address::equipmentWord), equipment);
  if (given.modeSetAgain) {
    ASSERT_EQ(run.pc.modesSet().size(), modesBefore + 1);
    EXPECT_EQ(run.pc.modesSet().back(), 7) << "the initial mode";
    EXPECT_EQ(run.pc.cursorRow(), 1);
    EXPECT_EQ(run.pc.cursorColumn(), 1);
    // Setting the mode clears the screen, so the last words are lost in these cases.
    EXPECT_EQ(run.pc.rowTextTrimmed(10), "");
  } else {
    EXPECT_EQ(run.pc.modesSet().size(), modesBefore);
    // The words were printed on row 10 and the end adds one line end.
    EXPECT_EQ(run.pc.cursorRow(), 11);
  }
  EXPECT_EQ(run.pc.cursorStartLine(), 11) << "the cursor of mode 7";
  EXPECT_EQ(run.pc.cursorStopLine(), 12);
}

// A changed equipment word has the mode set again at either kind of end. A changed mode alone does
// so only at the normal end; the error termination leaves the screen and its text as they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenAtTheEnd,
    ::testing::Values(ModeCase{"same display, normal end", false, false, true, false},
                      ModeCase{"other equipment, error end", true, false, false, true},
                      ModeCase{"other equipment, normal end", true, false, true, true},
                      ModeCase{"other mode, normal end", false, true, true, true},
                      ModeCase{"other mode, error end", false, true, false, false}));

TEST_F(WaysOut, AFileThatCannotBeCompletedDoesNotKeepTheRunFromEnding) {
  machine.files.openOutput(1, "DATA.001");
  machine.files.writeLine(1, "older piece");
  // The text is short enough to stay in the buffer, so record 0 is first written when the file is
  // closed, and that is where the fault strikes.
  machine.files.openOutput(2, "DATA.002");
  machine.files.writeLine(2, "newer piece");
  // The newest file is closed first; its last record finds the disk full.
  machine.pc.injectWriteStatus(
      sim::WriteFault{.name = "DATA.002", .record = 0, .status = platform::WriteStatus::diskFull});
  const auto kind = kindOfEnd([&] { machine.control.endProgram(returnCodes::success); });
  // The run could not complete a piece, so it does not end as a success.
  EXPECT_EQ(kind, termination::error);
  expectTheMachineGivenBack(termination::error);
  // 11 letters, CR LF and 1Ah make 14 bytes: the older file is completed although closing the
  // newer one failed before it.
  EXPECT_EQ(fileStart(machine.pc, "DATA.001", 14), "older piece\r\n\x1A");
}

TEST_F(WaysOut, ADriveThatFailsWhileClosingDoesNotFailBackIntoTheScript) {
  machine.files.openOutput(1, "DATA.001");
  machine.files.writeLine(1, "older piece");
  machine.files.openOutput(2, "DATA.002");
  machine.files.writeLine(2, "newer piece");
  machine.pc.injectCriticalError(
      sim::CriticalFault{.call = sim::DosCall::write,
                         .name = "DATA.002",
                         .error = platform::CriticalError::driveNotReady});
  std::optional<std::uint8_t> kind;
  // kindOfEnd catches only ProgramEnded. A RunError raised by the failing drive would pass through
  // it and be reported here.
  EXPECT_NO_THROW(kind = kindOfEnd([&] { machine.control.errorTermination(); }));
  EXPECT_EQ(kind, termination::error);
  // These checks are picked singly: expectTheMachineGivenBack would also demand that no DOS handle
  // is left open, which this test does not claim.
  EXPECT_TRUE(machine.pc.terminated());
  EXPECT_EQ(fileStart(machine.pc, "DATA.001", 14), "older piece\r\n\x1A");
  // After a DOS call that was abandoned, the file it failed on is not written to again.
  EXPECT_EQ(fileStart(machine.pc, "DATA.002", 128), "");
  EXPECT_FALSE(machine.pc.memory.leadsToProgram(platform::vector::criticalError));
}

TEST_F(WaysOut, AStopAskedForAfterTheEndIsNotASecondEnd) {
  ASSERT_EQ(kindOfEnd([&] { machine.control.endProgram(returnCodes::success); }),
            termination::normal);
  const auto screenAfter = machine.cells();
  // The handler can still be called once the run is over. It must return without throwing, without
  // a second termination and without replacing the kind already stored.
  EXPECT_NO_THROW(machine.pc.memory.programInterrupt(platform::ProgramEntry::hostStop, 1));
  EXPECT_EQ(machine.pc.terminations(), 1);
  EXPECT_EQ(machine.terminationKind(), termination::normal);
  EXPECT_EQ(machine.cells(), screenAfter);
}

}  // namespace
}  // namespace kvelit::runctl::testing
