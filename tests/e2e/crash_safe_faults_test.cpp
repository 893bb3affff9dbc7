// Faults of the file system met by the real program, through the tests' fault shim
// (tests/support/fault_shim.cpp): a piece whose write fails and whose removal fails too, in
// each of the ways the disk can name its pieces; a name taken by another program while the
// piece was written; a read of the input that fails; calls interrupted by signals; a process
// without descriptors to spare.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "crash_safe_checks.h"
#include "other_user.h"
#include "piped_run.h"
#include "progress_hold.h"
#include "split_files.h"

namespace kvelit::e2e::faults {
namespace {

namespace fs = std::filesystem;

const Input& fiveMegabytes() {
  static const Input input = generatedInput(std::size_t{5} * 1024 * 1024, 37);
  return input;
}

// How the disk is made to name its pieces: as it does where it can; linked through /proc, as an
// ordinary user's are on kernels before 6.10, which refuse to link a descriptor alone; through a
// temporary entry of its own (no file without a name here); or under the name at once (nor a
// rename that never replaces).
constexpr char unnamed[] = "";
constexpr char throughProc[] = "linkfd=ENOENT@*,";
constexpr char temporary[] = "tmpfile=EOPNOTSUPP@*,";
constexpr char atOnce[] = "tmpfile=EOPNOTSUPP@*,renameat2=EINVAL@*,";

// The 40th write of a piece's data fails for lack of space; what follows it fails as given.
struct TwoFaults {
  std::string name;
  std::string naming;
  std::string second;  // the fault after the full disk, or empty
  // What is left and told: the entry's name pattern ("" for nothing left), and why.
  std::string leftPattern;
  std::string why;
};

class TwoFaultsInARow : public ::testing::TestWithParam<TwoFaults> {};

TEST_P(TwoFaultsInARow, LeaveNoBrokenPieceUntold) {
  const TwoFaults& fault = GetParam();
  const auto expected = pieceTexts(fiveMegabytes().lines);
  TemporaryDirectory folder;
  folder.write("DATA.TXT", fiveMegabytes().text);
  std::string rules = fault.naming + "pwrite=ENOSPC@40";
  if (!fault.second.empty()) {
    rules += ",>" + fault.second;
  }
  PipedRun run(folder.path(),
               {.keys = "DATA\nTXT\n\n", .environment = faultShimEnvironment(rules)});
  EXPECT_EQ(run.wait(), 1);
  const std::string told = run.standardError();
  EXPECT_NE(told.find("kvelit: Disk full\n"), std::string::npos) << told;

  auto pieces = pieceEntries(folder.path());
  auto others = entriesBesidePieces(folder.path());
  others.erase("DATA.TXT");
  if (fault.leftPattern.empty()) {
    EXPECT_TRUE(others.empty()) << *others.begin();
    EXPECT_EQ(told, "kvelit: Disk full\n");
  } else {
    // Exactly one entry is left, the one told, with why.
    std::string left;
    if (fault.leftPattern == "DATA.040") {
      ASSERT_TRUE(pieces.contains(40));
      EXPECT_FALSE(isCompletePiece(pieces.at(40)));
      pieces.erase(40);
      left = "DATA.040";
      EXPECT_TRUE(others.empty());
    } else {
      ASSERT_EQ(others.size(), 1U);
      left = *others.begin();
      EXPECT_TRUE(left.starts_with(fault.leftPattern)) << left;
    }
    EXPECT_EQ(told, "kvelit: Disk full\nkvelit: " + left +
                        ": incomplete, and could not be removed (" + fault.why + ")\n");
  }
  EXPECT_EQ(expectSeriesFrom(pieces, 1, expected, false), 39U);
  EXPECT_EQ(pieces.size(), 39U);
}

INSTANTIATE_TEST_SUITE_P(
    Namings, TwoFaultsInARow,
    ::testing::Values(TwoFaults{"UnnamedThenRemoveFails", unnamed, "unlinkat=EIO@*", "", ""},
                      TwoFaults{"UnnamedThenLookFails", unnamed, "fstatat=EIO@*", "", ""},
                      TwoFaults{"TemporaryAlone", temporary, "", "", ""},
                      TwoFaults{"TemporaryThenRemoveFails", temporary, "unlinkat=EROFS@*",
                                ".kvelit-", "Read-only file system"},
                      TwoFaults{"TemporaryThenLookFails", temporary, "fstatat=EIO@*", ".kvelit-",
                                "Input/output error"},
                      TwoFaults{"AtOnceAlone", atOnce, "", "", ""},
                      TwoFaults{"AtOnceThenRemoveFails", atOnce, "unlinkat=EIO@*", "DATA.040",
                                "Input/output error"},
                      TwoFaults{"AtOnceThenLookFails", atOnce, "fstatat=EIO@*", "DATA.040",
                                "Input/output error"},
                      TwoFaults{"AtOnceThenIdentityFails", atOnce, "fstat=EIO@*", "DATA.040",
                                "Input/output error"}),
    [](const ::testing::TestParamInfo<TwoFaults>& param) { return param.param.name; });

// Without faults, each way of naming gives the whole series, and nothing else.
class NamingWay : public ::testing::TestWithParam<std::string> {};

TEST_P(NamingWay, GivesEveryPieceAndNothingElse) {
  const auto expected = pieceTexts(fiveMegabytes().lines);
  TemporaryDirectory folder;
  folder.write("DATA.TXT", fiveMegabytes().text);
  PipedRun run(folder.path(),
               {.keys = "DATA\nTXT\n\n", .environment = faultShimEnvironment(GetParam())});
  EXPECT_EQ(run.wait(), 0) << run.standardError();
  EXPECT_EQ(run.standardError(), "");
  expectSeriesFrom(pieceEntries(folder.path()), 1, expected, true);
  EXPECT_EQ(entriesBesidePieces(folder.path()), std::set<std::string>{"DATA.TXT"});
}

std::string wayName(const std::string& naming) {
  return naming.empty()          ? std::string("Unnamed")
         : naming == throughProc ? std::string("ThroughProc")
         : naming == temporary   ? std::string("Temporary")
                                 : std::string("AtOnce");
}

INSTANTIATE_TEST_SUITE_P(Ways, NamingWay,
                         ::testing::Values(unnamed, throughProc, temporary, atOnce),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           return wayName(param.param);
                         });

// As an ordinary user, who may not link a file by its descriptor alone on kernels before 6.10:
// the piece being written has no entry until it is complete, and then its link through /proc
// names it. The shim refuses the descriptor's own link as such a kernel does (a newer one allows
// it) and holds the program just before the third link through /proc.
TEST(AsAnOrdinaryUser, APieceHasNoEntryUntilItIsCompleteAndIsThenLinked) {
  std::string whyNot;
  const auto program = reachableByNobody(KVELIT_BINARY, &whyNot);
  const auto shim = program ? reachableByNobody(KVELIT_FAULT_SHIM, &whyNot) : std::nullopt;
  if (!program || !shim) {
    GTEST_SKIP() << whyNot;
  }
  const auto expected = pieceTexts(fiveMegabytes().lines);
  TemporaryDirectory folder;
  folder.write("DATA.TXT", fiveMegabytes().text);
  ASSERT_EQ(::chown(folder.path().c_str(), nobodyId, nobodyId), 0);
  PipedRun run(folder.path(), {.keys = "DATA\nTXT\n\n",
                               .launcher = asNobody(),
                               .program = *program,
                               .environment = faultShimEnvironment(
                                   std::string(throughProc) + "linkat=stop@3", *shim)});
  ASSERT_TRUE(waitUntilStopped(run.pid(), 120s)) << "no third link: " << run.standardError();
  const auto sofar = pieceEntries(folder.path());
  EXPECT_EQ(sofar.size(), 2U) << "a piece has an entry before it is complete";
  EXPECT_EQ(entriesBesidePieces(folder.path()), std::set<std::string>{"DATA.TXT"});
  ASSERT_EQ(::kill(run.pid(), SIGCONT), 0);
  EXPECT_EQ(run.wait(), 0) << run.standardError();
  expectSeriesFrom(pieceEntries(folder.path()), 1, expected, true);
  EXPECT_EQ(entriesBesidePieces(folder.path()), std::set<std::string>{"DATA.TXT"});
  struct stat made {};
  ASSERT_EQ(::stat((folder.path() / "DATA.003").c_str(), &made), 0);
  EXPECT_EQ(made.st_uid, nobodyId) << "not made by the ordinary user";
}

// Another program takes the name of the piece being written, after the create looked and
// before the piece is complete: the close that names the piece fails with "File already
// exists", and the other program's file stays as it is.
TEST(NameTakenWhileWritten, FailsTheCloseAndLeavesTheOtherFile) {
  const auto expected = pieceTexts(fiveMegabytes().lines);
  for (const std::string& naming : {std::string(unnamed), std::string(temporary)}) {
    SCOPED_TRACE(naming.empty() ? "unnamed" : "temporary");
    TemporaryDirectory folder;
    folder.write("DATA.TXT", fiveMegabytes().text);
    // The shim stops the program as it makes its fifth piece, the name just found free.
    const std::string makes = naming.empty() ? "tmpfile" : "create";
    PipedRun run(folder.path(), {.keys = "DATA\nTXT\n\n",
                                 .environment = faultShimEnvironment(naming + makes + "=stop@5")});
    ASSERT_TRUE(waitUntilStopped(run.pid(), 60s)) << run.standardError();
    folder.write("DATA.005", "another program's");
    ASSERT_EQ(::kill(run.pid(), SIGCONT), 0);
    EXPECT_EQ(run.wait(), 1);
    EXPECT_EQ(run.standardError(), "kvelit: File already exists\n");
    EXPECT_EQ(folder.read("DATA.005"), "another program's");
    auto pieces = pieceEntries(folder.path());
    pieces.erase(5);
    EXPECT_EQ(expectSeriesFrom(pieces, 1, expected, false), 4U);
    EXPECT_EQ(pieces.size(), 4U);
    EXPECT_EQ(entriesBesidePieces(folder.path()), std::set<std::string>{"DATA.TXT"});
  }
}

// A read of the input that fails ends the run at the line that needs its bytes, not before:
// the input is read ahead a page and then twice as much each time, and what was read ahead is
// taken many records at once, but every line before the failure reaches its piece, and the
// piece in progress is closed with them, as after any other failure.
TEST(InputReadFails, AtTheLineThatNeedsTheBytes) {
  const Input& input = fiveMegabytes();
  // The sixth read starts after 4 + 8 + 16 + 32 + 64 KiB: the lines whose CR LF lie before it
  // are read.
  const std::size_t failsAt = std::size_t{124} * kib;
  std::vector<std::string> readLines;
  for (std::size_t end = 0; const std::string& line : input.lines) {
    end += line.size() + 2;
    if (end > failsAt) {
      break;
    }
    readLines.push_back(line);
  }
  ASSERT_LT(readLines.size(), input.lines.size());
  TemporaryDirectory folder;
  folder.write("DATA.TXT", input.text);
  PipedRun run(folder.path(),
               {.keys = "DATA\nTXT\n\n", .environment = faultShimEnvironment("pread=EIO@6")});
  EXPECT_EQ(run.wait(), 1);
  EXPECT_EQ(run.standardError(), "kvelit: Disk Media Error\n");
  const auto pieces = pieceEntries(folder.path());
  EXPECT_EQ(expectSeriesFrom(pieces, 1, pieceTexts(readLines), true), pieces.size());
  EXPECT_EQ(entriesBesidePieces(folder.path()), std::set<std::string>{"DATA.TXT"});
  EXPECT_EQ(folder.read("DATA.TXT"), input.text);
}

// A call cut short by a signal is made again: a run whose calls are each interrupted once
// splits as any other.
TEST(InterruptedCalls, AreMadeAgain) {
  const auto expected = pieceTexts(fiveMegabytes().lines);
  for (const std::string& naming :
       {std::string(unnamed), std::string(throughProc), std::string(temporary)}) {
    SCOPED_TRACE(wayName(naming));
    TemporaryDirectory folder;
    folder.write("DATA.TXT", fiveMegabytes().text);
    const std::string rules = naming +
                              "tmpfile=EINTR@1,create=EINTR@2,pwrite=EINTR@3,linkfd=EINTR@2,"
                              "linkat=EINTR@2,renameat2=EINTR@3,fstatat=EINTR@4,unlinkat=EINTR@1";
    PipedRun run(folder.path(),
                 {.keys = "DATA\nTXT\n\n", .environment = faultShimEnvironment(rules)});
    EXPECT_EQ(run.wait(), 0) << run.standardError();
    EXPECT_EQ(run.standardError(), "");
    expectSeriesFrom(pieceEntries(folder.path()), 1, expected, true);
    EXPECT_EQ(entriesBesidePieces(folder.path()), std::set<std::string>{"DATA.TXT"});
  }
}

// Without a descriptor to spare the run says "Too many files", never an access error, and
// writes nothing; with enough it splits.
TEST(FewDescriptors, AreTooManyFilesNeverAnAccessError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' run-times need descriptors of their own to check a call";
#endif
  for (const int limit : {5, 8, 10}) {
    SCOPED_TRACE("nofile " + std::to_string(limit));
    TemporaryDirectory folder;
    folder.write("DATA.TXT", fiveMegabytes().text);
    PipedRun run(folder.path(), {.keys = "DATA\nTXT\n\n",
                                 .launcher = {"prlimit", "--nofile=" + std::to_string(limit)}});
    const int status = run.wait();
    const std::string told = run.standardError();
    EXPECT_EQ(told.find("access error"), std::string::npos) << told;
    if (status == 0) {
      expectSeriesFrom(pieceEntries(folder.path()), 1, pieceTexts(fiveMegabytes().lines), true);
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(told, "kvelit: Too many files\n");
      for (const auto& [number, bytes] : pieceEntries(folder.path())) {
        EXPECT_TRUE(isCompletePiece(bytes)) << pieceName(number);
      }
    }
  }
}

}  // namespace
}  // namespace kvelit::e2e::faults
