// Faults of the disk under a real split: a file system that fills up in the middle, a
// directory that cannot be written, an input that vanishes or shrinks while it is read. Each
// ends as the error policy says (a failure told, with exit status 1), leaves only complete
// pieces, changes no file that was there, and gives the terminal back as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "faults_fixture.h"

namespace kvelit::e2e::faults {
namespace {

namespace fs = std::filesystem;

class DiskFaults : public RealProgramTest {};

TEST_F(DiskFaults, DiskFullInTheMiddleIsToldBelowTheLastProgressRowAndLeavesOnlyCompletePieces) {
  if (!SmallFileSystem::possible()) {
    GTEST_SKIP() << "a small file system for the full disk needs root (mount tmpfs)";
  }
  SmallFileSystem disk(work(), std::size_t{256} * 1024);
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  const Input input = generatedInput(std::size_t{150} * 1024);  // six pieces; room for about four
  run.workDirectory().write("DATA.TXT", input.text);
  run.start();
  startSplit(run, "DATA", "TXT");
  run.screen().sendKeys({"Enter"});  // typed ahead: the empty name, should the split end well
  expectCleanEnd(run, 1);

  // Every piece left is whole, exactly as the budget gives it; joined, they are the first lines
  // of the input.
  const auto expected = pieceTexts(input.lines);
  const auto pieces = piecesOnDisk(work());
  EXPECT_GE(pieces.size(), 2U);
  EXPECT_LT(pieces.size(), expected.size()) << "the disk did not fill";
  expectPiecesSoFar(pieces, expected, false);
  EXPECT_EQ(readFile(work() / "DATA.TXT"), input.text);
  // The piece being written when the disk filled was begun, and is gone.
  EXPECT_EQ(run.workDirectory().fileNames().size(), pieces.size() + 1) << "a stray entry";
  // The progress rows stay, the last one as the failed write left it, and the message stands
  // on the row below it, alone (no copy for standard error lands on the terminal).
  EXPECT_EQ(rowsShowing(run, "Disk full"), 1) << run.screen().screenText();
  EXPECT_EQ(rowsShowing(run, " in line "), 0) << run.screen().screenText();
  EXPECT_EQ(rowsShowing(run, "Creating DATA."), static_cast<int>(pieces.size()) + 1)
      << run.screen().screenText();
  const auto rows = run.screen().capture();
  std::size_t lastProgress = rows.size();
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (rows[row].starts_with("Creating DATA.")) {
      lastProgress = row;
    }
  }
  ASSERT_LT(lastProgress + 1, rows.size()) << run.screen().screenText();
  EXPECT_EQ(rows[lastProgress + 1], "Disk full") << run.screen().screenText();
}

TEST_F(DiskFaults, ReadOnlyDirectoryEndsAsAFailureWritingNothing) {
  const Input input = generatedInput(std::size_t{40} * 1024);
  std::optional<SmallFileSystem> readOnly;
  if (SmallFileSystem::possible()) {
    // Root writes anywhere a permission bit forbids it: only a read-only mount stops it.
    readOnly.emplace(work(), 1024 * kib);
    if (!readOnly->mounted()) {
      GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    run.workDirectory().write("DATA.TXT", input.text);
    ASSERT_TRUE(readOnly->makeReadOnly());
  } else {
    run.workDirectory().write("DATA.TXT", input.text);
    fs::permissions(work(), fs::perms::owner_read | fs::perms::owner_exec);
  }
  run.start();
  startSplit(run, "DATA", "TXT");
  run.screen().sendKeys({"Enter"});
  expectCleanEnd(run, 1);
  if (!readOnly) {
    fs::permissions(work(), fs::perms::owner_all);
  }

  EXPECT_EQ(piecesOnDisk(work()).size(), 0U);
  EXPECT_EQ(readFile(work() / "DATA.TXT"), input.text);
  EXPECT_EQ(rowsShowing(run, "File not found"), 0) << run.screen().screenText();
  EXPECT_EQ(rowsShowing(run, " in line "), 0) << run.screen().screenText();
  EXPECT_EQ(rowsShowing(run, "Creating DATA."), 0) << run.screen().screenText();
}

// A split of 8 MB, long enough to be met in its middle.
class InputChangedWhileRead : public DiskFaults {
 protected:
  void startAndWaitForThirdPiece() {
    run.workDirectory().write("DATA.TXT", input.text);
    run.start();
    startSplit(run, "DATA", "TXT");
    run.screen().sendKeys({"Enter"});
    ASSERT_TRUE(waitUntil([this] { return fs::exists(work() / "DATA.003"); }, 60s))
        << run.screen().screenText();
  }

  const Input input = generatedInput(std::size_t{8} * 1024 * 1024);
};

TEST_F(InputChangedWhileRead, InputRemovedIsReadToItsEndFromTheOpenFile) {
  startAndWaitForThirdPiece();
  fs::remove(work() / "DATA.TXT");
  expectCleanEnd(run);
  const auto expected = pieceTexts(input.lines);
  const auto pieces = piecesOnDisk(work());
  ASSERT_EQ(pieces.size(), expected.size()) << "lines were lost";
  expectPiecesSoFar(pieces, expected, false);
}

TEST_F(InputChangedWhileRead, InputCutShortEndsTheSplitWhereTheDataNowEnds) {
  startAndWaitForThirdPiece();
  const std::size_t newSize = std::size_t{4} * 1024 * 1024;
  fs::resize_file(work() / "DATA.TXT", newSize);
  expectCleanEnd(run);

  // Every piece complete; together they hold the data up to the cut, a last line cut in two
  // closed with CR LF.
  std::string read;
  const auto pieces = piecesOnDisk(work());
  for (const auto& piece : pieces) {
    read += cutAtEndByte(piece);
  }
  ASSERT_GE(read.size(), newSize);
  const bool asItWas = read == input.text.substr(0, read.size());
  const bool lastLineClosed = read.ends_with("\r\n") && read.substr(0, read.size() - 2) ==
                                                            input.text.substr(0, read.size() - 2);
  EXPECT_TRUE(asItWas || lastLineClosed) << "the pieces hold other bytes than the input had";
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < read.size();) {
    const auto end = read.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(read.substr(at, end - at));
    at = end + 2;
  }
  const auto expected = pieceTexts(lines);
  ASSERT_EQ(pieces.size(), expected.size());
  expectPiecesSoFar(pieces, expected, false);
}

}  // namespace
}  // namespace kvelit::e2e::faults
