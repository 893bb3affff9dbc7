// The break key in whole runs: it waits for the next key wait or tone request, so during a split
// it ends the run only at the start tone that follows, and during the closing pause it is
// dropped.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "whole_run.h"

namespace kvelit::splitter::testing {
namespace {

const std::vector<std::string>& sixHundred() {
  static const auto lines = numberedLines(600, 100);
  return lines;
}

TEST(BreakKey, DuringASplitItEndsTheRunAtTheNextStartTone) {
  WholeRun run;
  run.pc.putFile("DATA.TXT", dosText(sixHundred()));
  // Well inside the first piece: the opening, the probe and the creation take a few calls, and
  // each piece some four hundred.
  run.pc.pressCtrlBreakDuringDosCall(100);
  run.pc.typeText("DATA\nTXT\n\n");  // the empty name would end the run normally
  run.run();

  // The split ran to its end: every piece is complete.
  EXPECT_TRUE(run.pc.file("DATA.001") == piece(slice(sixHundred(), 0, 245)));
  EXPECT_TRUE(run.pc.file("DATA.002") == piece(slice(sixHundred(), 245, 245)));
  EXPECT_TRUE(run.pc.file("DATA.003") == piece(slice(sixHundred(), 490, 110)));
  EXPECT_EQ(run.pc.rowTextTrimmed(18), progressRow("DATA.001", 245, 24500));
  EXPECT_EQ(run.pc.rowTextTrimmed(19), progressRow("DATA.002", 490, 24500));
  EXPECT_EQ(run.pc.rowTextTrimmed(20), progressRow("DATA.003", 600, 11000));
  // Line 90's tone request takes the break before it sounds and before the hint is shown.
  EXPECT_EQ(run.pc.rowTextTrimmed(21), "*Break*");
  EXPECT_EQ(run.rowsStarting("If no file name").size(), 1U) << "the hint only once, at the start";
  EXPECT_EQ(run.stretchesAt(startTonePitch), 1U);
  EXPECT_EQ(run.pc.keysLeft(), 1U) << "the empty name was never read";
  EXPECT_EQ(run.pc.openHandles(), 0U);
  EXPECT_EQ(run.kind, 3);
}

TEST(BreakKey, DuringTheClosingPauseItIsDropped) {
  WholeRun run;
  const std::uint64_t breakAt = 2 * sim::clocksPerSecond;
  run.pc.pressCtrlBreak(breakAt);
  run.pc.typeText("\n");
  run.run();

  // The break fell after the last sound (the two beeps of the empty name) and before the end:
  // inside the pause, which reads only the clock.
  ASSERT_FALSE(run.pc.tones().empty());
  ASSERT_GT(breakAt, run.pc.tones().back().end);
  ASSERT_LT(breakAt, run.pc.now());
  EXPECT_EQ(run.pc.rowTextTrimmed(17), "No file name entered, program ending.");
  EXPECT_EQ(run.rowStarting("*Break*"), 0);
  EXPECT_GE(run.pauseSeconds(), 2.0);
  EXPECT_EQ(run.kind, 0);
}

}  // namespace
}  // namespace kvelit::splitter::testing
