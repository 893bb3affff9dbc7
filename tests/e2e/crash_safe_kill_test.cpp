// A split killed outright (SIGKILL, as the OOM killer or a crash ends it) at many moments of a
// 20 MB split: under every name of a piece there is a complete piece, never a broken one, and
// a rerun on the same input skips those numbers and writes a series that joins to the input.
// Each moment is found by the program's progress: the appearance of a given piece, or the
// moment after it when the program holds the next piece open, still without a name (held there
// by the tests' fault shim just before the piece's data goes out).

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "crash_safe_checks.h"
#include "piped_run.h"
#include "progress_hold.h"

namespace kvelit::e2e::faults {
namespace {

namespace fs = std::filesystem;

const Input& twentyMegabytes() {
  static const Input input = generatedInput(std::size_t{20} * 1024 * 1024, 29);
  return input;
}

// Whether `pid` holds a file open that has no name (one made with O_TMPFILE).
bool holdsAnUnnamedFile(pid_t pid) {
  std::error_code error;
  const fs::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : fs::directory_iterator(descriptors, error)) {
    const std::string target = fs::read_symlink(entry.path(), error).string();
    if (!error && target.find("/#") != std::string::npos && target.ends_with("(deleted)")) {
      return true;
    }
  }
  return false;
}

struct Moment {
  int piece;           // the program is held as soon as this piece appears
  bool whileNextOpen;  // then let go until it holds the next piece open, unnamed
};

class KilledOutright : public ::testing::TestWithParam<Moment> {};

TEST_P(KilledOutright, LeavesOnlyCompletePiecesAndARerunJoinsToTheInput) {
  const auto [piece, whileNextOpen] = GetParam();
  const Input& input = twentyMegabytes();
  const auto expected = pieceTexts(input.lines);
  ASSERT_GT(expected.size(), static_cast<std::size_t>(piece) + 1);
  for (int attempt = 0; attempt < 3; ++attempt) {
    TemporaryDirectory folder;
    folder.write("DATA.TXT", input.text);
    EntryWatch watch(folder.path());
    // The next piece open: the fault shim stops the program just before that piece's data
    // goes out, the piece made but without a name.
    const std::string stopAtNext = "pwrite=stop@" + std::to_string(piece + 1);
    PipedRun run(folder.path(), {.keys = "DATA\nTXT\n\n",
                                 .environment = whileNextOpen ? faultShimEnvironment(stopAtNext)
                                                              : std::vector<std::string>{}});
    if (whileNextOpen) {
      ASSERT_TRUE(waitUntilStopped(run.pid(), 120s)) << run.standardError();
      if (!holdsAnUnnamedFile(run.pid())) {
        // This file system gives no file without a name (the program then names pieces
        // another way, and this moment does not exist).
        continue;
      }
    } else {
      ASSERT_TRUE(watch.stopWhenItAppears(run.pid(), pieceName(piece), 120s))
          << run.standardError();
    }
    ASSERT_EQ(::kill(run.pid(), SIGKILL), 0);
    ASSERT_EQ(run.wait(), 128 + SIGKILL);

    const auto left = pieceEntries(folder.path());
    const std::size_t kept = expectSeriesFrom(left, 1, expected, false);
    EXPECT_EQ(kept, left.size()) << "a gap in the numbers";
    EXPECT_GE(kept, static_cast<std::size_t>(piece));
    EXPECT_EQ(entriesBesidePieces(folder.path()), std::set<std::string>{"DATA.TXT"})
        << "an entry of the killed run that is no piece";
    if (testing::Test::HasFailure()) {
      return;
    }

    // The same input again: the numbers taken are skipped, and the new series is the input,
    // or as much of it as the numbers left to 998 hold.
    PipedRun rerun(folder.path(), {.keys = "DATA\nTXT\n\n"});
    const bool fits = kept + expected.size() <= 998;
    const int status = rerun.wait();
    const std::size_t rewritten =
        expectSeriesFrom(pieceEntries(folder.path()), static_cast<int>(kept) + 1, expected, fits);
    if (fits) {
      EXPECT_EQ(status, 0) << rerun.standardError();
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(rewritten, 998 - kept);
      EXPECT_EQ(rerun.standardError(),
                "kvelit: File DATA .001 - .998 already exist, cannnot kvel DATA\n");
    }
    EXPECT_EQ(folder.read("DATA.TXT"), input.text);
    return;
  }
  GTEST_SKIP() << "no piece was ever open without a name: this file system has no such files";
}

// Twenty-four pieces of the split, every other one killed while the next is open: sixteen
// early enough that the rerun holds the whole input, eight over the rest of the split.
std::vector<Moment> moments() {
  std::vector<Moment> all;
  for (int piece = 2; piece <= 200; piece += 13) {
    all.push_back({piece, all.size() % 2 == 1});
  }
  for (int piece = 260; piece <= 750; piece += 70) {
    all.push_back({piece, all.size() % 2 == 1});
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledOutright, ::testing::ValuesIn(moments()),
                         [](const ::testing::TestParamInfo<Moment>& param) {
                           return "AtPiece" + std::to_string(param.param.piece) +
                                  (param.param.whileNextOpen ? "WhileTheNextIsOpen" : "");
                         });

}  // namespace
}  // namespace kvelit::e2e::faults
