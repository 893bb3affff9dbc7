// Virtual time on the simulated PC: the time of day DOS reports, and the interrupts that fall
// due as time advances, each at its own moment and never while interrupts are held off.

#include <gtest/gtest.h>

#include "platform/sim/simulated_pc.h"
#include "sim_recording_program.h"

namespace kvelit::platform::sim {
namespace {

using testing::Delivery;
using testing::RecordingProgram;

// Moves a simulated PC's clock by hand and checks the time of day it reports and the interrupts it
// delivers. Time is counted in timer clocks, and advance is what makes due timer interrupts, key
// presses and stop requests arrive. The fixture connects a recording program that notes each entry
// with the clock at that moment. A test installs its vectors and sets the timer rate first, then
// advances and looks at what was recorded.
struct TimeCase {
  TimeOfDay start;
  std::uint64_t clocks;
  TimeOfDay expected;
};

class SimClockTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(SimClockTime, TimeOfDayCountsWholeHundredthsFromTheStart) {
  SimulatedPc pc(Config{.startTime = GetParam().start});
  pc.advance(GetParam().clocks);
  const TimeOfDay time = pc.getTime();
  EXPECT_EQ(time.hours, GetParam().expected.hours);
  EXPECT_EQ(time.minutes, GetParam().expected.minutes);
  EXPECT_EQ(time.seconds, GetParam().expected.seconds);
  EXPECT_EQ(time.hundredths, GetParam().expected.hundredths);
}

constexpr std::uint64_t second = clocksPerSecond;

// Second / 100 is rounded down, so one clock more is needed to complete a hundredth. That clock
// carries 12:59:59.99 through to 13:00:00.00, and 23:59:59.99 round to midnight.
INSTANTIATE_TEST_SUITE_P(
    Times, SimClockTime,
    ::testing::Values(TimeCase{{9, 0, 0, 0}, 0, {9, 0, 0, 0}},
                      TimeCase{{9, 0, 0, 0}, 11931, {9, 0, 0, 0}},  // 0.99995 hundredths
                      TimeCase{{9, 0, 0, 0}, 11932, {9, 0, 0, 1}},
                      TimeCase{{9, 0, 0, 0}, second / 2, {9, 0, 0, 50}},
                      TimeCase{{13, 7, 9, 49}, 0, {13, 7, 9, 49}},
                      TimeCase{{9, 0, 0, 0}, 61 * second, {9, 1, 1, 0}},
                      TimeCase{{12, 59, 59, 99}, second / 100 + 1, {13, 0, 0, 0}},
                      TimeCase{{23, 59, 59, 99}, second / 100 + 1, {0, 0, 0, 0}},
                      TimeCase{{23, 0, 0, 0}, 3600 * second + 5 * second, {0, 0, 5, 0}}));

TEST(SimClock, EveryReadingMovesTheClockOn) {
  SimulatedPc pc(Config{.clockReadStep = 1000});
  pc.getTime();
  pc.getTime();
  // Nothing calls advance here: the two readings move the clock by 1000 each.
  EXPECT_EQ(pc.now(), 2000U);
  EXPECT_EQ(pc.clockReads(), 2U);
}

class SimClockInterrupts : public ::testing::Test {
 protected:
  // Both members exist by the time this body runs, so the program's address can be passed although
  // it is declared after the PC.
  SimClockInterrupts() { pc.memory.setProgramInterrupts(&program); }

  void useToneTick() {
    // The old vector must be saved before it is replaced. In the other order the saved vector
    // would lead back to the tone tick, and chaining to it would never reach the BIOS timer.
    pc.memory.writeVector(vector::savedTimer, pc.memory.readVector(vector::timer));
    pc.memory.writeVector(vector::timer, programAddress(ProgramEntry::toneTick));
  }
  void fastRate() {
    // The divisor goes in as low byte, then high byte: 0x00 and 0x08 make 0x0800 = 2048.
    pc.out(port::timerChannel0, 0x00);
    pc.out(port::timerChannel0, 0x08);
  }

  SimulatedPc pc;
  RecordingProgram program{[this] { return pc.now(); }};
};

TEST_F(SimClockInterrupts, StandardRateRunsTheBiosTimerEvery65536Clocks) {
  pc.advance(65535);
  EXPECT_EQ(pc.standardTimerCalls(), 0U);
  pc.advance(1);
  EXPECT_EQ(pc.standardTimerCalls(), 1U);
  pc.advance(2ULL * 65536);
  EXPECT_EQ(pc.standardTimerCalls(), 3U);
  EXPECT_EQ(pc.channel0Divisor(), 65536U);
  EXPECT_EQ(pc.ticks(), 3ULL * 65536 / clocksPerTick);
}

TEST_F(SimClockInterrupts, FastRateDeliversATickEvery2048ClocksFromTheRateChange) {
  useToneTick();
  // Puts the rate change off a multiple of 2048, so the first tick at 2148 shows that the period
  // starts at the change and not at clock 0.
  pc.advance(100);
  fastRate();
  EXPECT_EQ(pc.channel0Divisor(), 2048U);
  pc.advance(3ULL * 2048);
  ASSERT_EQ(program.count(ProgramEntry::toneTick), 3U);
  EXPECT_EQ(program.deliveries[0].at, 100U + 2048);
  EXPECT_EQ(program.deliveries[2].at, 100U + 3 * 2048);
}

TEST_F(SimClockInterrupts, ChainingToTheSavedTimerIsCounted) {
  useToneTick();
  int ticks = 0;
  program.onEntry = [&](ProgramEntry entry) {
    if (entry != ProgramEntry::toneTick) {
      return;
    }
    // 32 ticks of 2048 clocks make 65536, so chaining on every 32nd keeps the BIOS timer at its
    // standard rate: twice in 64 ticks.
    if (++ticks % 32 == 0) {
      pc.memory.callInterrupt(vector::savedTimer);
    } else {
      pc.out(port::interruptCommand, endOfInterrupt);
    }
  };
  fastRate();
  pc.advance(64ULL * 2048);
  EXPECT_EQ(ticks, 64);
  EXPECT_EQ(pc.standardTimerCalls(), 2U);
  std::size_t acknowledged = 0;
  for (const auto& event : pc.soundLog()) {
    acknowledged += event.kind == SoundEventKind::endOfInterrupt ? 1U : 0U;
  }
  // 62 come from the handler above and 2 from the BIOS timer.
  EXPECT_EQ(acknowledged, 64U);  // the BIOS timer acknowledges its own
}

TEST_F(SimClockInterrupts, TicksHeldOffAreDeliveredOnceTimeMovesAgain) {
  useToneTick();
  fastRate();
  pc.memory.disableInterrupts();
  pc.advance(3ULL * 2048);
  EXPECT_EQ(program.count(ProgramEntry::toneTick), 0U);
  pc.memory.enableInterrupts();
  EXPECT_EQ(program.count(ProgramEntry::toneTick), 0U);
  // Enabling interrupts delivers nothing by itself. An advance of 0 is enough to bring all three
  // waiting ticks, without any time passing.
  pc.advance(0);
  EXPECT_EQ(program.count(ProgramEntry::toneTick), 3U);
}

TEST_F(SimClockInterrupts, EventsArriveInTimeOrder) {
  useToneTick();
  pc.memory.writeVector(vector::breakKey, programAddress(ProgramEntry::breakKey));
  fastRate();
  pc.pressCtrlBreak(3000);
  pc.requestHostStop(15, 1000);
  pc.advance(5000);
  // The stop was requested last but is due first. The third tick would be due at 6144, after the
  // end of this advance.
  EXPECT_EQ(program.deliveries, (std::vector<Delivery>{{ProgramEntry::hostStop, 15, 1000},
                                                       {ProgramEntry::toneTick, 0, 2048},
                                                       {ProgramEntry::breakKey, 0, 3000},
                                                       {ProgramEntry::toneTick, 0, 4096}}));
  EXPECT_EQ(pc.now(), 5000U);
}

TEST_F(SimClockInterrupts, HostStopThatEndsTheProgramLeavesTheClockConsistent) {
  pc.requestHostStop(1, 500);
  program.onEntry = [](ProgramEntry entry) {
    if (entry == ProgramEntry::hostStop) {
      throw std::runtime_error("ended");
    }
  };
  EXPECT_THROW(pc.advance(1000), std::runtime_error);
  // The clock stands at the moment of the event and not at the end of the advance that was cut
  // short.
  EXPECT_EQ(pc.now(), 500U);
  // The handler still throws on a stop, so this call also shows that the event was taken off
  // before it was delivered.
  pc.advance(1000);
  EXPECT_EQ(program.count(ProgramEntry::hostStop), 1U);
}

TEST_F(SimClockInterrupts, WaitForInterruptStopsAtTheNextTimerInterrupt) {
  useToneTick();
  fastRate();
  pc.advance(1000);
  pc.waitForInterrupt();
  // The wait covers the 1048 clocks left of the period, not a full 2048.
  EXPECT_EQ(pc.now(), 2048U);
  EXPECT_EQ(program.count(ProgramEntry::toneTick), 1U);
  pc.waitForInterrupt();
  EXPECT_EQ(pc.now(), 4096U);
}

TEST_F(SimClockInterrupts, ProcessorTrapsArriveAtOnceEvenWithInterruptsHeldOff) {
  pc.memory.writeVector(vector::divideError, programAddress(ProgramEntry::divideError));
  pc.memory.disableInterrupts();
  pc.raiseProcessorTrap(vector::divideError);
  pc.memory.enableInterrupts();
  // No advance follows the trap, and a held-off tick would still be waiting without one. The count
  // of 1 therefore comes from the raise itself.
  EXPECT_EQ(program.count(ProgramEntry::divideError), 1U);
}

}  // namespace
}  // namespace kvelit::platform::sim
