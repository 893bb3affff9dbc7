// Asked from outside to stop in the middle of a split (SIGTERM, SIGHUP): the program ends as
// after an error, closing its files, so every piece written so far is complete with its end
// byte, and gives the terminal back as it found it; the exit status tells the signal.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "faults_fixture.h"
#include "progress_hold.h"

namespace kvelit::e2e::faults {
namespace {

namespace fs = std::filesystem;

struct Stop {
  int signal;
  int piece;  // the program is held as soon as this piece's name appears
};

class StopRequested : public ::testing::TestWithParam<Stop> {};

TEST_P(StopRequested, InTheMiddleOfASplitEveryPieceIsCompleteAndTheTerminalRestored) {
  if (!tmuxAvailable()) {
    GTEST_SKIP() << "tmux is not installed: no runs of the real program";
  }
  const auto [signal, piece] = GetParam();
  const Input input = generatedInput(std::size_t{20} * 1024 * 1024);
  const auto expected = pieceTexts(input.lines);
  // The program is stopped the moment the piece appears, and the signal comes while it is
  // stopped: where it strikes depends on the program's progress, not on the machine's speed.
  // Only a test process that the machine keeps from running until the split is over misses.
  for (int attempt = 0; attempt < 3; ++attempt) {
    KvelitRun run;
    const fs::path work = run.workDirectory().path();
    run.workDirectory().write("DATA.TXT", input.text);
    run.start();
    ASSERT_TRUE(run.screen().waitForText(namePrompt)) << run.screen().screenText();
    const auto pid = run.programPid();
    ASSERT_TRUE(pid.has_value());
    EntryWatch watch(work);
    startSplit(run, "DATA", "TXT");
    ASSERT_TRUE(watch.stopWhenItAppears(*pid, pieceName(piece), 60s)) << run.screen().screenText();
    if (fs::exists(work / pieceName(static_cast<int>(expected.size())))) {
      ::kill(*pid, SIGCONT);  // the session ends with the run
      continue;
    }
    ASSERT_EQ(::kill(*pid, signal), 0);
    ASSERT_EQ(::kill(*pid, SIGCONT), 0);
    expectCleanEnd(run, 128 + signal);

    const auto pieces = piecesOnDisk(work);
    ASSERT_GE(pieces.size(), static_cast<std::size_t>(piece));
    ASSERT_LT(pieces.size(), expected.size()) << "the split went on to its end";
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
    return;
  }
  GTEST_SKIP() << "in three runs the machine kept this test from running until the split was "
                  "over";
}

INSTANTIATE_TEST_SUITE_P(Signals, StopRequested,
                         ::testing::Values(Stop{SIGTERM, 3}, Stop{SIGTERM, 400}, Stop{SIGHUP, 3},
                                           Stop{SIGHUP, 400}),
                         [](const ::testing::TestParamInfo<Stop>& param) {
                           return std::string(param.param.signal == SIGTERM ? "Sigterm"
                                                                            : "Sighup") +
                                  "AtPiece" + std::to_string(param.param.piece);
                         });

}  // namespace
}  // namespace kvelit::e2e::faults
