/*
 * Raises the interrupts that a running program has to answer and checks what each one leaves
 * behind. Critical errors and processor traps turn into error codes, which raisedCode catches from
 * the interrupted operation. The break key and the timer instead change shared state, namely the
 * pending break, the speaker and the tone queue, and let the program go on. Some tests call
 * onInterrupt directly, others go through the simulated machine's vectors or its DOS calls.
 */
#include <gtest/gtest.h>

#include "run_machine.h"

namespace kvelit::runctl::testing {
namespace {

using platform::CriticalError;
using platform::ProgramEntry;
namespace vector = platform::vector;

class InterruptHandlers : public ::testing::Test {
 protected:
  void SetUp() override { machine.startUp(); }
  RunMachine machine;
};

struct CriticalCase {
  std::uint16_t dosError;
  ErrorCode raised;
};

class CriticalErrorHandler : public ::testing::TestWithParam<CriticalCase> {};

// DOS passes its error number in the low byte; the high byte is not part of it.
TEST_P(CriticalErrorHandler, RaisesTheDiskErrorForTheDosError) {
  RunMachine machine;
  machine.startUp();
  EXPECT_EQ(raisedCode([&] {
              machine.control.onInterrupt(ProgramEntry::criticalError, GetParam().dosError);
            }),
            GetParam().raised);
}

// Only 00h and 02h have errors of their own; the other numbers become a media error. The last two
// cases tell the low byte from the whole word: 0100h must give write protect, as 00h does, and
// 0102h not ready, as 02h does.
INSTANTIATE_TEST_SUITE_P(DosErrors, CriticalErrorHandler,
                         ::testing::Values(CriticalCase{0x00, error::diskWriteProtect},
                                           CriticalCase{0x02, error::diskNotReady},
                                           CriticalCase{0x01, error::diskMediaError},
                                           CriticalCase{0x04, error::diskMediaError},
                                           CriticalCase{0x0C, error::diskMediaError},
                                           CriticalCase{0xFF, error::diskMediaError},
                                           CriticalCase{0x0102, error::diskNotReady},
                                           CriticalCase{0x0100, error::diskWriteProtect}));

TEST_F(InterruptHandlers, ACriticalErrorAbandonsTheFileOperationThatMetIt) {
  machine.pc.putFile("DATA.TXT", "some text\r\n");
  // The fault has to be set up before the call that is to meet it, and it names both the DOS call
  // and the file.
  machine.pc.injectCriticalError(sim::CriticalFault{
      .call = sim::DosCall::open, .name = "DATA.TXT", .error = CriticalError::driveNotReady});
  EXPECT_EQ(raisedCode([&] { machine.files.openInput(1, "DATA.TXT"); }), error::diskNotReady);
  // The failed open must leave number 1 without a file.
  EXPECT_EQ(machine.files.find(1), nullptr);

  machine.pc.injectCriticalError(sim::CriticalFault{
      .call = sim::DosCall::create, .name = "DATA.001", .error = CriticalError::writeProtected});
  EXPECT_EQ(raisedCode([&] { machine.files.openOutput(2, "DATA.001"); }), error::diskWriteProtect);
}

TEST_F(InterruptHandlers, ProcessorTrapsBecomeErrors) {
  EXPECT_EQ(raisedCode([&] { machine.pc.raiseProcessorTrap(vector::divideError); }),
            error::divisionByZero);
  EXPECT_EQ(raisedCode([&] { machine.pc.raiseProcessorTrap(vector::overflow); }), error::overflow);
}

TEST_F(InterruptHandlers, TheBreakKeyStopsTheSoundAndLeavesTheBreakPending) {
  // The tone is 128 ticks long and no time is advanced, so it is still sounding when the key is
  // pressed; only the handler can silence it.
  machine.console.tones.playTone(800, 128);
  ASSERT_TRUE(machine.pc.speakerOn());
  ASSERT_TRUE(machine.pc.memory.hardwareInterrupt(vector::breakKey));
  EXPECT_FALSE(machine.pc.speakerOn());
  // The handler just sets the flag and does not end the program from inside the interrupt.
  EXPECT_TRUE(machine.console.breakControl.breakPending);
  EXPECT_FALSE(machine.pc.terminated());
}

TEST_F(InterruptHandlers, TimerTicksDrainTheToneQueue) {
  machine.console.tones.playTone(800, 16);
  ASSERT_TRUE(machine.pc.speakerOn());
  // Four times the 16 ticks of the tone, so the queue has run empty by the end.
  machine.pc.advance(64 * sim::clocksPerTick);
  EXPECT_FALSE(machine.pc.speakerOn());
  // 65536 is the PC's standard divisor for timer channel 0, about 18.2 interrupts a second.
  EXPECT_EQ(machine.pc.channel0Divisor(), 65536U);
  // Calling back() on an empty list would be undefined, so the test stops here if no tone was
  // recorded.
  ASSERT_FALSE(machine.pc.tones().empty());
  EXPECT_EQ(machine.pc.tones().back().ticks(), 16U);
}

TEST_F(InterruptHandlers, TheUserTickDoesNothing) {
  const auto screen = machine.cells();
  EXPECT_NO_THROW(machine.pc.memory.hardwareInterrupt(vector::userTick));
  EXPECT_EQ(machine.cells(), screen);
  EXPECT_FALSE(machine.pc.terminated());
  EXPECT_FALSE(machine.console.breakControl.breakPending);
}

}  // namespace
}  // namespace kvelit::runctl::testing
