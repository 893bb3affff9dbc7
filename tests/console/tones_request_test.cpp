// Tone requests on the simulated PC: beeps, the warble, the waiting rules, the break, and the
// tick handler's chain to the standard timer.

#include <gtest/gtest.h>

#include "tones_fixture.h"

namespace kvelit::console::testing {
namespace {

namespace vector = platform::vector;

// The call only starts the tone, so the clock still stands at 0 and the 128 ticks pass inside
// runOut. The pitch shows as the timer divisor: 1193180 / 800, fraction dropped, is 1491.
TEST(TonesRequest, LoneBeepReturnsAtOnceAndSounds800HertzFor128Ticks) {
  ToneRig rig;
  rig.tones.beep();
  EXPECT_EQ(rig.tick(), 0U);
  EXPECT_TRUE(rig.pc.speakerOn());
  EXPECT_TRUE(rig.tones.sounding());
  ASSERT_TRUE(rig.runOut());
  EXPECT_EQ(rig.timeline(), "1491:128");
  EXPECT_FALSE(rig.tones.sounding());
}

// The second request waits out the first tone's 128 ticks and returns as its own begins; runOut
// then plays the other 128, which join the first as one stretch of 256.
TEST(TonesRequest, TwoBeepsSoundAsOneUnbrokenToneAndTheSecondReturnsAtItsStart) {
  ToneRig rig;
  rig.tones.beep();
  rig.tones.beep();
  EXPECT_EQ(rig.tick(), 128U);
  ASSERT_TRUE(rig.runOut());
  EXPECT_EQ(rig.timeline(), "1491:256");
  // The speaker was switched on once: the second tone followed without touching the gate.
  int switchedOn = 0;
  for (const auto& event : rig.pc.soundLog()) {
    switchedOn += event.kind == sim::SoundEventKind::speakerOn ? 1 : 0;
  }
  EXPECT_EQ(switchedOn, 1);
}

// Both tones come from one call, which waits for the first and returns at tick 32, when the 500 Hz
// half begins.
TEST(TonesRequest, ErrorWarbleIsAThousandThenFiveHundredHertz) {
  ToneRig rig;
  rig.tones.errorWarble();
  EXPECT_EQ(rig.tick(), 32U);
  ASSERT_TRUE(rig.runOut());
  EXPECT_EQ(rig.timeline(), "1193:32 2386:32");
}

// The tune returns at 254, where the note ends and its silence begins. The silence is waited for
// like a tone, so the beep starts at 254 + 36 = 290.
TEST(TonesRequest, BeepAfterTheStartNoteWaitsForItsSilence) {
  ToneRig rig;
  rig.tones.playTune("A");
  EXPECT_EQ(rig.tick(), 254U);
  rig.tones.beep();
  EXPECT_EQ(rig.tick(), 290U);
  ASSERT_TRUE(rig.runOut());
  EXPECT_EQ(rig.timeline(), "677:254 2:36 1491:128");
}

TEST(TonesRequest, ToneAfterTheQueueRanEmptySwitchesTheSpeakerOnAgain) {
  ToneRig rig;
  rig.tones.beep();
  ASSERT_TRUE(rig.runOut());
  // The clock moves on from tick 128, so the second beep starts at 138 and the gap reads off:10.
  rig.pc.advance(ToneRig::atTick(10));
  rig.tones.beep();
  EXPECT_TRUE(rig.pc.speakerOn());
  ASSERT_TRUE(rig.runOut());
  EXPECT_EQ(rig.timeline(), "1491:128 off:10 1491:128");
}

TEST(TonesRequest, StoppingGivesBackTheStandardTimer) {
  ToneRig rig;
  // Read before the beep, because the request puts the program's own handler into this vector.
  const auto standardHandler = rig.pc.memory.readVector(vector::timer);
  rig.tones.beep();
  EXPECT_EQ(rig.pc.memory.readVector(vector::timer),
            platform::programAddress(platform::ProgramEntry::toneTick));
  // 2048 is a 32nd of the standard 65536: the timer interrupts 32 times as often while a tone
  // sounds.
  EXPECT_EQ(rig.pc.channel0Divisor(), 2048U);
  ASSERT_TRUE(rig.runOut());
  EXPECT_EQ(rig.pc.memory.readVector(vector::timer), standardHandler);
  EXPECT_EQ(rig.pc.channel0Divisor(), 65536U);
}

TEST(TonesRequest, StopTonesSilencesAtOnceAndEmptiesTheQueue) {
  ToneRig rig;
  // MB queues the notes without waiting, so the stop at tick 100 falls inside the first C, which
  // would last 254.
  rig.tones.playTune("MBCDEFG");
  rig.pc.advance(ToneRig::atTick(100));
  rig.tones.stopTones();
  EXPECT_FALSE(rig.pc.speakerOn());
  EXPECT_FALSE(rig.tones.sounding());
  EXPECT_EQ(rig.pc.channel0Divisor(), 65536U);
  rig.pc.advance(ToneRig::atTick(2000));
  EXPECT_EQ(rig.timeline(), "1139:100");
}

TEST(TonesRequest, TickHandlerChainsEvery32ndTickAndAcknowledgesTheOthers) {
  ToneRig rig;
  rig.tones.playTone(800, 96);
  ASSERT_TRUE(rig.runOut());
  EXPECT_EQ(rig.pc.standardTimerCalls(), 3U);
  // Each tick is acknowledged once: by the tone code, or by the standard handler it chains to.
  std::uint64_t acknowledged = 0;
  for (const auto& event : rig.pc.soundLog()) {
    acknowledged += event.kind == sim::SoundEventKind::endOfInterrupt ? 1 : 0;
  }
  // Of the 96 ticks, 96 / 32 = 3 are acknowledged by the standard handler and 93 by the tone code.
  EXPECT_EQ(acknowledged, 96U);
}

// Neither tone reaches 32 ticks, so a count begun afresh for each would never chain. Carried over,
// it reaches 32 on the second tone's 12th tick.
TEST(TonesRequest, ChainCountKeepsGoingFromOneToneToTheNext) {
  ToneRig rig;
  rig.tones.playTone(800, 20);
  ASSERT_TRUE(rig.runOut());
  rig.tones.playTone(800, 20);
  ASSERT_TRUE(rig.runOut());
  EXPECT_EQ(rig.pc.standardTimerCalls(), 1U);  // at the 32nd fast tick of the two
}

TEST(TonesRequest, SilenceIsTheDivisorTwoAndAToneOfNoTicksSoundsOne) {
  ToneRig rig;
  rig.tones.playTone(0, 5);
  rig.tones.playTone(440, 0);
  ASSERT_TRUE(rig.runOut());
  EXPECT_EQ(rig.timeline(), "2:5 2711:1");
}

// --- the break ---

TEST(TonesBreak, BreakDuringAToneSilencesItAndTheNextRequestTakesTheBreakExit) {
  ToneRig rig;
  // Set up ahead of the beep, the key press arrives when the clock reaches tick 50; the rig's
  // handler then stops the tones and sets breakPending.
  rig.pc.pressCtrlBreak(ToneRig::atTick(50));
  rig.tones.beep();
  rig.pc.advance(ToneRig::atTick(60));
  EXPECT_FALSE(rig.pc.speakerOn());
  EXPECT_EQ(rig.pc.channel0Divisor(), 65536U);
  EXPECT_EQ(rig.timeline(), "1491:50");

  // The request meets the pending break first: the flag is cleared and the exit taken before a new
  // tone can start, so the timeline stays as it was.
  EXPECT_THROW(rig.tones.beep(), BreakExitTaken);
  EXPECT_FALSE(rig.breakControl.breakPending);
  EXPECT_FALSE(rig.pc.speakerOn());
  EXPECT_EQ(rig.timeline(), "1491:50");
}

TEST(TonesBreak, BreakWhileWaitingForTheToneBeforeEndsTheWaitAtOnce) {
  ToneRig rig;
  rig.pc.pressCtrlBreak(ToneRig::atTick(50));
  rig.tones.beep();
  // Without the break this wait would last until tick 128.
  EXPECT_THROW(rig.tones.beep(), BreakExitTaken);
  EXPECT_EQ(rig.tick(), 50U);
  EXPECT_EQ(rig.timeline(), "1491:50");
}

TEST(TonesBreak, BreakWhileAQueuedTuneWaitsForRoomTakesTheBreakExit) {
  ToneRig rig;
  rig.pc.pressCtrlBreak(ToneRig::atTick(100));
  EXPECT_THROW(rig.tones.playTune("MBMLL64" + std::string(300, 'C')), BreakExitTaken);
  EXPECT_EQ(rig.tick(), 100U);
  EXPECT_FALSE(rig.pc.speakerOn());
  // Time for queued notes to sound, had the break left any behind.
  rig.pc.advance(ToneRig::atTick(1000));
  EXPECT_EQ(rig.timeline(), "1139:100");
}

// --- queued mode ---

TEST(TonesQueued, QueuedNotesReturnAtOnceAndSoundInOrder) {
  ToneRig rig;
  rig.tones.playTune("MBCDE");
  EXPECT_EQ(rig.tick(), 0U);
  EXPECT_TRUE(rig.tones.queuedMode());
  ASSERT_TRUE(rig.runOut());
  EXPECT_EQ(rig.timeline(), "1139:254 2:36 1015:254 2:36 904:254 2:36");
}

TEST(TonesQueued, AFullQueueMakesTheRequestWaitForRoom) {
  ToneRig rig;
  // Legato eighteen-tick notes, one tone each: one sounds and 256 fill the 1024-byte area, so
  // the last 43 each wait for a tone to end.
  rig.tones.playTune("MBMLL64" + std::string(300, 'C'));
  // 300 - 1 - 256 = 43 waits of 18 ticks each, 774 in all.
  EXPECT_EQ(rig.tick(), 43U * 18U);
  ASSERT_TRUE(rig.runOut());
  EXPECT_EQ(rig.timeline(), "1139:5400");
}

TEST(TonesQueued, BackInWaitingModeARequestWaitsForTheWholeQueue) {
  ToneRig rig;
  rig.tones.playTune("MBMLCD");
  // MF makes E wait for C and D, 2 * 291 = 582 ticks. ML still holds from the first call, so E has
  // no silence after it.
  rig.tones.playTune("MFE");
  EXPECT_FALSE(rig.tones.queuedMode());
  EXPECT_EQ(rig.tick(), 582U);
  ASSERT_TRUE(rig.runOut());
  EXPECT_EQ(rig.timeline(), "1139:291 1015:291 904:291");
}

}  // namespace
}  // namespace kvelit::console::testing
