// The simulated keyboard: PC codes for scripted keys, keys due at their own time, and the break
// notice that ends a wait once the scripted keys are used up.

#include <gtest/gtest.h>

#include "platform/sim/simulated_pc.h"
#include "sim_recording_program.h"

namespace kvelit::platform::sim {
namespace {

using testing::RecordingProgram;

// Scripts keys on a simulated PC, reads them back and checks codes and virtual time. The first two
// groups run a table of keys, with a fresh PC for each. The timing tests install a recorder for
// the break entry and follow the clock: a poll that finds nothing costs one step, and a read moves
// on to the time its key is due. Once no scripted key is left, waiting brings a break notice, so a
// test that must not see one keeps a later key in the script.
struct CodeCase {
  char typed;
  std::uint8_t character, scanCode;
};

class SimKeyboardCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(SimKeyboardCodes, TypedBytesCarryTheirPcCodes) {
  SimulatedPc pc;
  pc.typeText(std::string(1, GetParam().typed));
  const Key key = pc.readKey();
  EXPECT_EQ(key.character, GetParam().character);
  EXPECT_EQ(key.scanCode, GetParam().scanCode);
}

// The scan code names the key and not the character, so 'a' and 'A' share 0x1E, and '\x03' has the
// 0x2E of the C key. A line feed is typed as Enter, with the same codes as '\r'. '\x82' has no key
// of its own and gets scan code 0.
INSTANTIATE_TEST_SUITE_P(
    Bytes, SimKeyboardCodes,
    ::testing::Values(
        CodeCase{'a', 0x61, 0x1E}, CodeCase{'A', 0x41, 0x1E}, CodeCase{'z', 0x7A, 0x2C},
        CodeCase{'1', 0x31, 0x02}, CodeCase{'0', 0x30, 0x0B}, CodeCase{' ', 0x20, 0x39},
        CodeCase{'.', 0x2E, 0x34}, CodeCase{':', 0x3A, 0x27}, CodeCase{'\\', 0x5C, 0x2B},
        CodeCase{'~', 0x7E, 0x29}, CodeCase{'\n', 0x0D, 0x1C}, CodeCase{'\r', 0x0D, 0x1C},
        CodeCase{'\t', 0x09, 0x0F}, CodeCase{'\b', 0x08, 0x0E}, CodeCase{'\x1B', 0x1B, 0x01},
        CodeCase{'\x03', 0x03, 0x2E}, CodeCase{'\x1A', 0x1A, 0x2C}, CodeCase{'\x1C', 0x1C, 0x2B},
        CodeCase{'\x7F', 0x7F, 0x0E}, CodeCase{'\x82', 0x82, 0x00}));

struct ExtendedCase {
  const char* name;
  std::uint8_t scanCode;
};

class SimKeyboardExtended : public ::testing::TestWithParam<ExtendedCase> {};

TEST_P(SimKeyboardExtended, ExtendedKeysHaveCharacterZero) {
  SimulatedPc pc;
  pc.pressExtended(GetParam().name);
  const Key key = pc.readKey();
  // Zero here marks the scan code as the part to look at.
  EXPECT_EQ(key.character, 0);
  EXPECT_EQ(key.scanCode, GetParam().scanCode);
}

INSTANTIATE_TEST_SUITE_P(Names, SimKeyboardExtended,
                         ::testing::Values(ExtendedCase{"Left", 0x4B}, ExtendedCase{"Right", 0x4D},
                                           ExtendedCase{"Up", 0x48}, ExtendedCase{"Down", 0x50},
                                           ExtendedCase{"Home", 0x47}, ExtendedCase{"End", 0x4F},
                                           ExtendedCase{"Ins", 0x52}, ExtendedCase{"Del", 0x53},
                                           ExtendedCase{"PgUp", 0x49}, ExtendedCase{"PgDn", 0x51},
                                           ExtendedCase{"CtrlLeft", 0x73},
                                           ExtendedCase{"CtrlRight", 0x74},
                                           ExtendedCase{"CtrlHome", 0x77},
                                           ExtendedCase{"CtrlEnd", 0x75},
                                           ExtendedCase{"CtrlPgDn", 0x76}, ExtendedCase{"F1", 0x3B},
                                           ExtendedCase{"F10", 0x44}));

// The throw makes a misspelt name stop the test at once instead of leaving it short of a key.
TEST(SimKeyboard, UnknownExtendedKeyIsAScriptingMistake) {
  SimulatedPc pc;
  EXPECT_THROW(pc.pressExtended("F11"), std::invalid_argument);
}

class SimKeyboardTiming : public ::testing::Test {
 protected:
  SimKeyboardTiming() {
    pc.memory.setProgramInterrupts(&program);
    pc.memory.writeVector(vector::breakKey, programAddress(ProgramEntry::breakKey));
  }

  static constexpr std::uint64_t step = clocksPerSecond / 100;  // the default poll step
  SimulatedPc pc;
  RecordingProgram program{[this] { return pc.now(); }};
};

TEST_F(SimKeyboardTiming, KeysComeInOrderEachFromItsOwnTime) {
  pc.typeText("ab");
  // Due at step 3: two polls find nothing and end at steps 1 and 2, and the third reaches step 3
  // and finds it.
  pc.pressKey(Key{'c', 0x2E}, 3 * step);
  EXPECT_TRUE(pc.keyAvailable());
  EXPECT_EQ(pc.now(), 0U);  // a poll that finds a key takes no time
  EXPECT_EQ(pc.readKey().character, 'a');
  EXPECT_EQ(pc.readKey().character, 'b');
  EXPECT_FALSE(pc.keyAvailable());
  EXPECT_FALSE(pc.keyAvailable());
  EXPECT_EQ(pc.now(), 2 * step);
  EXPECT_TRUE(pc.keyAvailable());  // answers after its own step
  EXPECT_EQ(pc.now(), 3 * step);
  EXPECT_EQ(pc.readKey().character, 'c');
  EXPECT_EQ(pc.keyPolls(), 4U);
  EXPECT_EQ(pc.keysLeft(), 0U);
  EXPECT_TRUE(program.deliveries.empty());
}

TEST_F(SimKeyboardTiming, KeyScriptedEarlierForALaterTimeComesAfterEarlierKeys) {
  // Keys are delivered by due time, not in scripting order, and each read moves the clock forward
  // to it.
  pc.pressKey(Key{'l', 0x26}, 500);
  pc.pressKey(Key{'e', 0x12}, 100);
  EXPECT_EQ(pc.readKey().character, 'e');
  EXPECT_EQ(pc.now(), 100U);
  EXPECT_EQ(pc.readKey().character, 'l');
  EXPECT_EQ(pc.now(), 500U);
}

TEST_F(SimKeyboardTiming, UsedUpKeysGiveOneBreakNoticePerWait) {
  pc.typeText("x");
  pc.readKey();
  // The first of these polls gives the notice; the next two belong to the same wait and give none,
  // though each still costs a step.
  EXPECT_FALSE(pc.keyAvailable());
  EXPECT_FALSE(pc.keyAvailable());
  EXPECT_FALSE(pc.keyAvailable());
  EXPECT_EQ(program.count(ProgramEntry::breakKey), 1U);
  EXPECT_EQ(program.deliveries.front().at, 0U);  // at the first poll, before it waits
  EXPECT_EQ(pc.keyPolls(), 3U);
  EXPECT_EQ(pc.now(), 3 * step);

  pc.setCursorPosition(0, 0);  // the program does something else, then waits again
  EXPECT_FALSE(pc.keyAvailable());
  EXPECT_EQ(program.count(ProgramEntry::breakKey), 2U);
}

TEST_F(SimKeyboardTiming, ReadingPastTheLastKeyGivesTheBreakWordAtOnce) {
  // With nothing scripted the read still returns, so a program waiting here gets control back.
  const Key key = pc.readKey();
  EXPECT_EQ(key.character, 0);
  EXPECT_EQ(key.scanCode, 0);
  EXPECT_EQ(program.count(ProgramEntry::breakKey), 1U);
}

TEST_F(SimKeyboardTiming, TimerTicksArriveWhilePolling) {
  pc.memory.writeVector(vector::timer, programAddress(ProgramEntry::toneTick));
  // Low byte, then high byte: 0x0800, a divisor of 2048.
  pc.out(port::timerChannel0, 0x00);
  pc.out(port::timerChannel0, 0x08);
  // A key still to come keeps away the break notice for a used-up script.
  pc.pressKey(Key{'k', 0x25}, 10 * step);
  while (!pc.keyAvailable()) {
  }
  EXPECT_EQ(program.count(ProgramEntry::toneTick), 10 * step / clocksPerTick);
  EXPECT_EQ(program.count(ProgramEntry::breakKey), 0U);
}

TEST_F(SimKeyboardTiming, ScheduledBreakArrivesDuringAKeyWait) {
  // One clock past step 2, so it falls inside the third poll and has to carry its own time, not
  // that poll's end at step 3.
  pc.pressCtrlBreak(2 * step + 1);
  pc.typeText("k", 5 * step);
  while (!pc.keyAvailable()) {
  }
  ASSERT_EQ(program.count(ProgramEntry::breakKey), 1U);
  EXPECT_EQ(program.deliveries.front().at, 2 * step + 1);
}

}  // namespace
}  // namespace kvelit::platform::sim
