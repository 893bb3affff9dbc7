// The simulated timer, speaker gate and interrupt controller: what the ports take, what they
// give back, the log of it all and the tones derived from the log.

#include <gtest/gtest.h>

#include "platform/sim/simulated_pc.h"

namespace kvelit::platform::sim {
namespace {

// Plays the program's port writes into a simulated PC, lets virtual time pass with advance(), and
// checks the log and the tones that result. pitch() and speaker() wrap the byte sequences: a
// divisor takes two writes, and the speaker is switched by changing its gate bits. Port writes
// take no time themselves, so several can share one moment.
class SimPorts : public ::testing::Test {
 protected:
  // Low byte first: 677 is 0x02A5, sent as 0xA5 and then 0x02.
  void pitch(std::uint16_t divisor) {
    pc.out(port::timerChannel2, static_cast<std::uint8_t>(divisor & 0xFFU));
    pc.out(port::timerChannel2, static_cast<std::uint8_t>(divisor >> 8U));
  }
  // Works on the value read back, so the other bits of the port stay as they were.
  void speaker(bool on) {
    const auto gate = pc.in(port::speakerGate);
    pc.out(port::speakerGate,
           static_cast<std::uint8_t>(on ? gate | speakerBits : gate & ~speakerBits));
  }

  SimulatedPc pc;
};

TEST_F(SimPorts, EveryPortEventIsLoggedAtItsTime) {
  pc.out(port::timerCommand, channel2SquareWave);
  pitch(677);
  speaker(true);
  pc.advance(500);
  pc.out(port::timerChannel0, 0x00);
  pc.out(port::timerChannel0, 0x08);
  pc.out(port::interruptCommand, endOfInterrupt);
  pc.out(port::interruptMask, 0x18);
  speaker(false);
  pc.out(port::timerChannel0, 0x00);
  pc.out(port::timerChannel0, 0x00);
  // The two bytes of a divisor make one event, logged with the whole value.
  const std::vector<std::pair<SoundEventKind, std::uint16_t>> expected{
      {SoundEventKind::channel2Mode, 0xB6},   {SoundEventKind::channel2Divisor, 677},
      {SoundEventKind::speakerOn, 0x03},      {SoundEventKind::channel0Divisor, 2048},
      {SoundEventKind::endOfInterrupt, 0x20}, {SoundEventKind::interruptMask, 0x18},
      {SoundEventKind::speakerOff, 0x00},     {SoundEventKind::channel0Divisor, 0}};
  ASSERT_EQ(pc.soundLog().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(pc.soundLog()[i].kind, expected[i].first) << i;
    EXPECT_EQ(pc.soundLog()[i].value, expected[i].second) << i;
    EXPECT_EQ(pc.soundLog()[i].at, i < 3 ? 0U : 500U) << i;
  }
  // A divisor of 0 counts as 65536, the longest the 16-bit counter can run; the log keeps the 0.
  EXPECT_EQ(pc.channel0Divisor(), 65536U);
  EXPECT_FALSE(pc.speakerOn());
}

TEST_F(SimPorts, PortsGiveBackTheGateAndTheMask) {
  // 0x4B has both low bits set; 0x49 below has lost bit 1.
  pc.out(port::speakerGate, 0x4B);
  EXPECT_EQ(pc.in(port::speakerGate), 0x4B);
  EXPECT_TRUE(pc.speakerOn());
  pc.out(port::speakerGate, 0x49);  // one gate bit alone does not sound
  EXPECT_FALSE(pc.speakerOn());
  pc.out(port::interruptMask, 0xB8);
  EXPECT_EQ(pc.in(port::interruptMask), 0xB8);
}

TEST_F(SimPorts, OtherBytesToTheCommandPortAreNoAcknowledgement) {
  pc.out(port::interruptCommand, 0x0B);
  EXPECT_TRUE(pc.soundLog().empty());
}

TEST_F(SimPorts, TonesAreSplitAtEachChangeOfPitch) {
  pc.out(port::timerCommand, channel2SquareWave);
  pitch(677);
  speaker(true);
  pc.advance(1000);
  pitch(677);  // the same pitch again does not break the tone
  pc.advance(1000);
  pitch(1491);
  pc.advance(500);
  speaker(false);
  pc.advance(700);
  // The new divisor is kept and takes effect as the speaker comes on at 3200.
  pitch(2386);  // silent while the speaker is off
  speaker(true);
  pc.advance(300);  // still sounding: ends now
  const auto tones = pc.tones();
  ASSERT_EQ(tones.size(), 3U);
  EXPECT_EQ(tones[0].divisor, 677);
  EXPECT_EQ(tones[0].start, 0U);
  EXPECT_EQ(tones[0].end, 2000U);
  // The timer counts 1,193,182 clocks a second, and divided by 677 that is about 1762.
  EXPECT_EQ(tones[0].hertz(), 1762U);
  EXPECT_EQ(tones[1].divisor, 1491);
  EXPECT_EQ(tones[1].start, 2000U);
  EXPECT_EQ(tones[1].end, 2500U);
  EXPECT_EQ(tones[2].divisor, 2386);
  EXPECT_EQ(tones[2].start, 3200U);
  EXPECT_EQ(tones[2].end, 3500U);
}

TEST_F(SimPorts, ToneLengthIsCountedInFastTicks) {
  pitch(1491);
  speaker(true);
  pc.advance(128 * clocksPerTick);
  speaker(false);
  ASSERT_EQ(pc.tones().size(), 1U);
  EXPECT_EQ(pc.tones()[0].ticks(), 128U);
}

TEST_F(SimPorts, SpeakerOnAndOffAtOneMomentMakesNoSound) {
  pitch(1491);
  speaker(true);
  speaker(false);
  EXPECT_TRUE(pc.tones().empty());
}

}  // namespace
}  // namespace kvelit::platform::sim
