// Signals from outside while the real program waits at its prompt in a terminal: each way the
// process stops or ends leaves the terminal in the modes it was found in, the cursor shown and
// autowrap on.

#include <gtest/gtest.h>

#include <csignal>

#include "tmux_session.h"

namespace kvelit::e2e {
namespace {

constexpr std::string_view namePrompt = "Please enter the file name (without extension):";

// The tests share this start: the signal may only be sent once the prompt is on the screen and the
// process can be found, or it could hit a program still setting up its terminal.
class SignalsAtThePrompt : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmuxAvailable()) {
      GTEST_SKIP() << "tmux is not installed: no end-to-end runs";
    }
    // start creates the session that screen() dereferences, so it has to come first.
    run.start();
    ASSERT_TRUE(run.screen().waitForText(namePrompt)) << run.screen().screenText();
    ASSERT_TRUE(waitUntil([&] { return run.programPid().has_value(); }));
  }

  // Call this only after waitForEnd, since the wrapper records the later modes when the program
  // has returned. A record not there reads as "", and two of them would compare equal, hence the
  // check for empty first.
  void expectTerminalGivenBack() {
    EXPECT_FALSE(run.modesBefore().empty());
    EXPECT_EQ(run.modesAfter(), run.modesBefore());
    EXPECT_TRUE(run.screen().cursorVisible());
    EXPECT_TRUE(run.screen().autowrap());
  }

  // stty works on its standard input, which runCommand ties to /dev/null, so the shell redirects
  // it from the pane's terminal. The line feed is cut off to compare with the trimmed modesBefore.
  std::string modesNow() {
    const auto result = runCommand({"sh", "-c", "stty -g < " + run.screen().paneTty()});
    return result.output.substr(0, result.output.find('\n'));
  }

  KvelitRun run;
};

TEST_F(SignalsAtThePrompt, TerminationRequestEndsTheRunWithTheSignalsStatus) {
  ASSERT_TRUE(run.signalProgram(SIGTERM));
  ASSERT_TRUE(run.waitForEnd()) << run.screen().screenText();
  // The shell reports a child killed by signal n as 128 + n, here 128 + 15 = 143.
  EXPECT_EQ(run.exitStatus(), 128 + SIGTERM);
  expectTerminalGivenBack();
  EXPECT_EQ(run.screen().cursor(), std::make_pair(16, 0)) << "below the prompt";
}

TEST_F(SignalsAtThePrompt, HangUpEndsTheRunWithTheSignalsStatus) {
  ASSERT_TRUE(run.signalProgram(SIGHUP));
  ASSERT_TRUE(run.waitForEnd()) << run.screen().screenText();
  EXPECT_EQ(run.exitStatus(), 128 + SIGHUP);
  expectTerminalGivenBack();
}

TEST_F(SignalsAtThePrompt, StopGivesTheTerminalBackAndContinuingTakesItAgain) {
  const std::string programModes = modesNow();
  ASSERT_TRUE(run.signalProgram(SIGTSTP));
  // The wrapper is still waiting for the stopped program and has recorded no later modes, so the
  // live terminal is asked.
  ASSERT_TRUE(waitUntil([&] { return modesNow() == run.modesBefore(); }))
      << "the shell's modes while the program is stopped";
  EXPECT_TRUE(run.screen().cursorVisible());

  ASSERT_TRUE(run.signalProgram(SIGCONT));
  ASSERT_TRUE(waitUntil([&] { return modesNow() == programModes; }));
  run.screen().typeText("ab");
  EXPECT_TRUE(run.screen().waitForText(std::string(namePrompt) + " ab"));
  run.screen().sendKeys({"C-c"});
  ASSERT_TRUE(run.waitForEnd()) << run.screen().screenText();
  EXPECT_TRUE(run.screen().screenContains("*Break*"));
  // The key ends the program in its own way: 0, not 128 + SIGINT = 130.
  EXPECT_EQ(run.exitStatus(), 0);
  expectTerminalGivenBack();
}

TEST_F(SignalsAtThePrompt, CrashGivesTheTerminalBackBeforeTheProcessDies) {
  ASSERT_TRUE(run.signalProgram(SIGSEGV));
  ASSERT_TRUE(run.waitForEnd()) << run.screen().screenText();
  EXPECT_EQ(run.exitStatus(), 128 + SIGSEGV);
  expectTerminalGivenBack();
}

}  // namespace
}  // namespace kvelit::e2e
