// Names that lead somewhere unusual on the Linux host: a FIFO or a directory named like the
// input, a symbolic link to a file named like a piece, all 998 pieces present (links that lead
// to no file are in faults_existing_test.cpp). Nothing hangs, no file that was there is
// changed, nothing is written outside the directory, and the terminal is given back as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "faults_fixture.h"

namespace kvelit::e2e::faults {
namespace {

namespace fs = std::filesystem;

class NameFaults : public RealProgramTest {};

struct NotAFileCase {
  const char* name;
  void (*make)(const fs::path& path);
};

class InputThatIsNoFile : public NameFaults, public ::testing::WithParamInterface<NotAFileCase> {};

// Reading a FIFO would wait for a writer that never comes; a directory has no lines. Either is
// there but cannot be read: the run ends without waiting, and nothing of it changes.
TEST_P(InputThatIsNoFile, EndsTheRunWithoutBlockingAndChangesNothing) {
  GetParam().make(work() / "DATA.TXT");
  const auto before = fs::symlink_status(work() / "DATA.TXT").type();
  run.start();
  startSplit(run, "DATA", "TXT");
  run.screen().sendKeys({"Enter"});
  expectTerminalRestoredAtEnd(run);
  EXPECT_EQ(run.workDirectory().fileNames(), std::vector<std::string>{"DATA.TXT"});
  EXPECT_EQ(fs::symlink_status(work() / "DATA.TXT").type(), before);
  if (before == fs::file_type::directory) {
    EXPECT_TRUE(fs::is_empty(work() / "DATA.TXT"));
  }
  EXPECT_EQ(rowsShowing(run, "Creating"), 0);
  EXPECT_EQ(rowsShowing(run, "File not found"), 0) << run.screen().screenText();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, InputThatIsNoFile,
    ::testing::Values(
        NotAFileCase{"Fifo",
                     [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }},
        NotAFileCase{"Directory", [](const fs::path& path) { fs::create_directory(path); }}),
    [](const ::testing::TestParamInfo<NotAFileCase>& param) {
      return std::string(param.param.name);
    });

// Three pieces' worth of lines.
const Input& smallInput() {
  static const Input input = generatedInput(70 * kib);
  return input;
}

TEST_F(NameFaults, LinkToAFileNamedLikeAPieceCountsAsThatPieceAndItsFileStaysUntouched) {
  TemporaryDirectory elsewhere;
  elsewhere.write("KEEP.TXT", "precious\r\n");
  run.workDirectory().write("DATA.TXT", smallInput().text);
  run.workDirectory().write("DATA.001", "an older piece\r\n\x1a");
  fs::create_symlink(elsewhere.path() / "KEEP.TXT", work() / "DATA.002");
  run.start();
  startSplit(run, "DATA", "TXT");
  run.screen().sendKeys({"Enter"});
  expectCleanEnd(run);

  EXPECT_EQ(elsewhere.read("KEEP.TXT"), "precious\r\n");
  EXPECT_TRUE(fs::is_symlink(work() / "DATA.002"));
  EXPECT_EQ(readFile(work() / "DATA.001"), "an older piece\r\n\x1a");
  const auto expected = pieceTexts(smallInput().lines);
  ASSERT_EQ(expected.size(), 3U);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(readFile(work() / pieceName(static_cast<int>(i) + 3)), pieceFile(expected[i]))
        << "piece " << i + 3;
  }
  EXPECT_FALSE(fs::exists(work() / "DATA.006"));
}

TEST_F(NameFaults, AllPieceNumbersTakenGivesTheLimitMessageAndChangesNothing) {
  run.workDirectory().write("DATA.TXT", smallInput().text);
  for (int number = 1; number <= 998; ++number) {
    run.workDirectory().write(pieceName(number), "old " + std::to_string(number) + "\r\n\x1a");
  }
  run.start();
  startSplit(run, "DATA", "TXT");
  ASSERT_TRUE(
      run.screen().waitForText("File DATA .001 - .998 already exist, cannnot kvel DATA", 60s))
      << run.screen().screenText();
  expectCleanEnd(run, 1);

  const auto names = run.workDirectory().fileNames();
  EXPECT_EQ(names.size(), 999U) << "a file was added";
  for (int number = 1; number <= 998; ++number) {
    ASSERT_EQ(readFile(work() / pieceName(number)), "old " + std::to_string(number) + "\r\n\x1a")
        << pieceName(number) << " changed";
  }
  EXPECT_EQ(readFile(work() / "DATA.TXT"), smallInput().text);
  EXPECT_EQ(rowsShowing(run, "Creating"), 0);
}

}  // namespace
}  // namespace kvelit::e2e::faults
