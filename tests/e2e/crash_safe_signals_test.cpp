// Asked from outside to stop in the middle of a split (TERM, HUP, and every other signal whose
// default is to end a process: QUIT, USR1, USR2, ALRM, VTALRM, XCPU), the program ends as after
// an error: the piece being written is completed, the terminal given back as it was found, the
// status 128 + N. A fault of the program's own (SEGV, BUS, ABRT, ...) gives the terminal back
// and dies of it, and the piece it was writing, still without a name, goes with the process.
// The signal comes while the program is held at a piece it has just named, so where it strikes
// depends on its progress, not on the machine's speed.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "crash_safe_checks.h"
#include "progress_hold.h"

namespace kvelit::e2e::faults {
namespace {

namespace fs = std::filesystem;

struct Strike {
  int signal;
  int piece;       // the program is held as soon as this piece appears
  bool completes;  // a stop request: the piece being written is completed first
};

const Input& twentyMegabytes() {
  static const Input input = generatedInput(std::size_t{20} * 1024 * 1024, 31);
  return input;
}

class SignalFromOutside : public ::testing::TestWithParam<Strike> {};

TEST_P(SignalFromOutside, InTheMiddleOfASplitLeavesOnlyCompletePiecesAndTheTerminalAsFound) {
  if (!tmuxAvailable()) {
    GTEST_SKIP() << "tmux is not installed: no runs of the real program";
  }
  const auto [signal, piece, completes] = GetParam();
  const Input& input = twentyMegabytes();
  const auto expected = pieceTexts(input.lines);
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
    const auto named = pieceEntries(work).size();
    if (named >= expected.size()) {
      ::kill(*pid, SIGCONT);  // the split was over: the session ends with the run
      continue;
    }
    ASSERT_EQ(::kill(*pid, signal), 0);
    ASSERT_EQ(::kill(*pid, SIGCONT), 0);
    expectCleanEnd(run, 128 + signal);

    const auto pieces = pieceEntries(work);
    for (const auto& [number, bytes] : pieces) {
      EXPECT_TRUE(isCompletePiece(bytes)) << pieceName(number);
    }
    ASSERT_EQ(pieces.size(), pieces.empty() ? 0 : static_cast<std::size_t>(pieces.rbegin()->first))
        << "a gap in the numbers";
    if (completes) {
      // A stop request is acted on at the program's next look at its notices: the pieces
      // before are whole, the one being written then holds its lines so far, and none follows.
      ASSERT_GT(pieces.size(), named) << "the piece being written was not completed";
      ASSERT_LT(pieces.size(), expected.size()) << "the split went on to its end";
      for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        EXPECT_TRUE(pieces.at(static_cast<int>(i) + 1) == pieceFile(expected[i]))
            << pieceName(static_cast<int>(i) + 1);
      }
      const std::string& last = pieces.rbegin()->second;
      const std::string text = cutAtEndByte(last);
      EXPECT_EQ(expected[pieces.size() - 1].substr(0, text.size()), text);
      EXPECT_TRUE(last == pieceFile(text)) << "the last piece is not in whole records";
    } else {
      // Nothing after the fault: the piece it was writing had no name and went with it.
      EXPECT_EQ(expectSeriesFrom(pieces, 1, expected, false), named);
      EXPECT_EQ(pieces.size(), named) << "a piece named after the fault";
    }
    EXPECT_EQ(entriesBesidePieces(work), std::set<std::string>{"DATA.TXT"});
    EXPECT_EQ(readFile(work / "DATA.TXT"), input.text);
    return;
  }
  GTEST_SKIP() << "in three runs the machine kept this test from running until the split was "
                  "over";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalFromOutside,
                         ::testing::Values(Strike{SIGTERM, 3, true}, Strike{SIGTERM, 400, true},
                                           Strike{SIGHUP, 3, true}, Strike{SIGHUP, 400, true},
                                           Strike{SIGQUIT, 3, true}, Strike{SIGUSR1, 300, true},
                                           Strike{SIGUSR2, 3, true}, Strike{SIGALRM, 300, true},
                                           Strike{SIGVTALRM, 3, true}, Strike{SIGXCPU, 300, true},
                                           Strike{SIGSEGV, 3, false}, Strike{SIGBUS, 300, false},
                                           Strike{SIGABRT, 3, false}),
                         [](const ::testing::TestParamInfo<Strike>& param) {
                           std::string name = sigabbrev_np(param.param.signal);
                           return name + "AtPiece" + std::to_string(param.param.piece);
                         });

}  // namespace
}  // namespace kvelit::e2e::faults
