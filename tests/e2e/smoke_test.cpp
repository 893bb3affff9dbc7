// The real program in a terminal: it starts, shows its start screen, and the interrupt key at
// the prompt ends it with "*Break*", the terminal in the modes it was found in.

#include <gtest/gtest.h>

#include "tmux_session.h"

namespace kvelit::e2e {
namespace {

TEST(EndToEnd, InterruptKeyAtThePromptBreaksAndGivesTheTerminalBack) {
  if (!tmuxAvailable()) {
    GTEST_SKIP() << "tmux is not installed: no end-to-end runs";
  }
  KvelitRun run;
  run.start();
  ASSERT_TRUE(run.screen().waitForText("Please enter the file name (without extension):"))
      << run.screen().screenText();
  EXPECT_TRUE(run.screen().screenContains("Enjoy!"));
  run.screen().sendKeys({"C-c"});
  ASSERT_TRUE(run.waitForEnd()) << run.screen().screenText();

  const auto rows = run.screen().capture();
  ASSERT_GE(rows.size(), 17U);
  EXPECT_EQ(rows[16], "*Break*");  // on the row below the prompt, at column 1
  EXPECT_EQ(run.exitStatus(), 0);
  EXPECT_FALSE(run.modesBefore().empty());
  EXPECT_EQ(run.modesAfter(), run.modesBefore());
}

}  // namespace
}  // namespace kvelit::e2e
