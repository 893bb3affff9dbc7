// Asked from outside to stop in the middle of a split (SIGTERM, SIGHUP): the program ends as
// after an error, closing its files, so every piece written so far is complete with its end
// byte, and gives the terminal back as it found it; the exit status tells the signal.

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <string>

#include "faults_fixture.h"

namespace kvelit::e2e::faults {
namespace {

namespace fs = std::filesystem;

struct Stop {
  int signal;
  int afterMilliseconds;  // after the third piece appears: early in it, or well into it
};

class StopRequested : public ::testing::TestWithParam<Stop> {};

TEST_P(StopRequested, InTheMiddleOfASplitEveryPieceIsCompleteAndTheTerminalRestored) {
  if (!tmuxAvailable()) {
    GTEST_SKIP() << "tmux is not installed: no runs of the real program";
  }
  const auto [signal, afterMilliseconds] = GetParam();
  // Large enough that the split is still going well after the third piece, however fast it is.
  const Input input = generatedInput(std::size_t{20} * 1024 * 1024);
  KvelitRun run;
  const fs::path work = run.workDirectory().path();
  run.workDirectory().write("DATA.TXT", input.text);
  run.start();
  startSplit(run, "DATA", "TXT");
  ASSERT_TRUE(waitUntil([&] { return fs::exists(work / "DATA.003"); }, 60s))
      << run.screen().screenText();
  const timespec pause{0, static_cast<long>(afterMilliseconds) * 1'000'000};
  ::nanosleep(&pause, nullptr);
  ASSERT_TRUE(run.signalProgram(signal));
  expectCleanEnd(run, 128 + signal);

  const auto expected = pieceTexts(input.lines);
  const auto pieces = piecesOnDisk(work);
  ASSERT_GE(pieces.size(), 3U);
  ASSERT_LT(pieces.size(), expected.size()) << "the split was over before the signal came";
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    EXPECT_TRUE(pieces[i] == pieceFile(expected[i])) << "piece " << i + 1 << " not as it should";
  }
  // The piece being written when the signal came: its whole lines so far, then the end byte,
  // in whole records; nothing after it.
  const std::string& last = pieces.back();
  const std::string text = cutAtEndByte(last);
  EXPECT_NE(text.size(), last.size()) << "the last piece has no end byte";
  EXPECT_TRUE(text.empty() || text.ends_with("\r\n")) << "a line cut in two";
  EXPECT_EQ(expected[pieces.size() - 1].substr(0, text.size()), text);
  EXPECT_TRUE(last == pieceFile(text)) << "the last piece is not in whole records";
  EXPECT_FALSE(fs::exists(work / pieceName(static_cast<int>(pieces.size()) + 2)));
  EXPECT_EQ(readFile(work / "DATA.TXT"), input.text);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopRequested,
                         ::testing::Values(Stop{SIGTERM, 0}, Stop{SIGTERM, 30}, Stop{SIGHUP, 0},
                                           Stop{SIGHUP, 30}),
                         [](const ::testing::TestParamInfo<Stop>& param) {
                           return std::string(param.param.signal == SIGTERM ? "Sigterm"
                                                                            : "Sighup") +
                                  "After" + std::to_string(param.param.afterMilliseconds) + "ms";
                         });

}  // namespace
}  // namespace kvelit::e2e::faults
