// Asked from outside to stop in the middle of a split (SIGTERM, SIGHUP): the program ends as
// after an error, closing its files, so every piece written so far is complete with its end
// byte, and gives the terminal back as it found it; the exit status tells the signal.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "faults_fixture.h"

namespace kvelit::e2e::faults {
namespace {

namespace fs = std::filesystem;

class StopRequested : public ::testing::TestWithParam<int> {};

TEST_P(StopRequested, InTheMiddleOfASplitEveryPieceSoFarIsCompleteAndTheTerminalRestored) {
  if (!tmuxAvailable()) {
    GTEST_SKIP() << "tmux is not installed: no runs of the real program";
  }
  const int signal = GetParam();
  const Input input = generatedInput(8 * 1024 * 1024);
  KvelitRun run;
  const fs::path work = run.workDirectory().path();
  run.workDirectory().write("DATA.TXT", input.text);
  run.start();
  startSplit(run, "DATA", "TXT");
  ASSERT_TRUE(waitUntil([&] { return fs::exists(work / "DATA.003"); }, 60s))
      << run.screen().screenText();
  ASSERT_TRUE(run.signalProgram(signal));
  expectCleanEnd(run, 128 + signal);

  const auto expected = pieceTexts(input.lines);
  const auto pieces = piecesOnDisk(work);
  ASSERT_GE(pieces.size(), 3U);
  ASSERT_LT(pieces.size(), expected.size()) << "the split was over before the signal came";
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    EXPECT_TRUE(pieces[i] == pieceFile(expected[i])) << "piece " << i + 1 << " not as it should";
  }
  // The piece being written when the signal came: its whole lines so far, then the end byte.
  const std::string& last = pieces.back();
  const std::string text = cutAtEndByte(last);
  EXPECT_NE(text.size(), last.size()) << "the last piece has no end byte";
  EXPECT_TRUE(text.empty() || text.ends_with("\r\n")) << "a line cut in two";
  EXPECT_EQ(expected[pieces.size() - 1].substr(0, text.size()), text);
  EXPECT_TRUE(last == pieceFile(text)) << "the last piece is not in whole records";
  EXPECT_EQ(readFile(work / "DATA.TXT"), input.text);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopRequested, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return param.param == SIGTERM ? std::string("Sigterm")
                                                         : std::string("Sighup");
                         });

}  // namespace
}  // namespace kvelit::e2e::faults
