// Whole splits: which pieces are written, their bytes, and the progress row each leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "whole_run.h"

namespace kvelit::splitter::testing {
namespace {

using Files = std::map<std::string, std::vector<std::uint8_t>>;

struct SplitCase {
  const char* name;
  Files before;  // on the disk before the run
  std::string keys;
  Files written;  // the new files
  std::vector<std::string> progressRows;
};

// 600 lines of 100 characters: 245 fill a piece (24500), the 246th would pass 24574.
const std::vector<std::string>& sixHundred() {
  static const auto lines = numberedLines(600, 100);
  return lines;
}

std::vector<std::string> exactBudget(std::size_t lastLength) {
  auto lines = numberedLines(245, 100);
  lines.push_back(numberedLines(1, lastLength, 246).front());
  return lines;
}

std::vector<std::string> emptyLines(int count) {
  return std::vector<std::string>(static_cast<std::size_t>(count));
}

std::vector<SplitCase> splitCases() {
  const auto existing = bytes(dosText({"an older piece"}));
  const auto& lines600 = sixHundred();
  const auto pieceOne = slice(lines600, 0, 245);
  const auto pieceTwo = slice(lines600, 245, 245);
  const auto pieceThree = slice(lines600, 490, 110);
  const auto budget = exactBudget(74);
  const auto overBudget = exactBudget(75);
  return {
      {"ThreePieces",
       {{"DATA.TXT", bytes(dosText(lines600))}},
       "DATA\nTXT\n\n",
       {{"DATA.001", piece(pieceOne)},
        {"DATA.002", piece(pieceTwo)},
        {"DATA.003", piece(pieceThree)}},
       {progressRow("DATA.001", 245, 24500), progressRow("DATA.002", 490, 24500),
        progressRow("DATA.003", 600, 11000)}},
      {"ExistingPiecesAreSkipped",
       {{"DATA.TXT", bytes(dosText(lines600))}, {"DATA.001", existing}, {"DATA.003", existing}},
       "DATA\nTXT\n\n",
       {{"DATA.002", piece(pieceOne)},
        {"DATA.004", piece(pieceTwo)},
        {"DATA.005", piece(pieceThree)}},
       {progressRow("DATA.002", 245, 24500), progressRow("DATA.004", 490, 24500),
        progressRow("DATA.005", 600, 11000)}},
      {"InputNamedLikeThePieces",
       {{"DATA.001", bytes(dosText(lines600))}},
       "DATA\n001\n\n",
       {{"DATA.002", piece(pieceOne)},
        {"DATA.003", piece(pieceTwo)},
        {"DATA.004", piece(pieceThree)}},
       {progressRow("DATA.002", 245, 24500), progressRow("DATA.003", 490, 24500),
        progressRow("DATA.004", 600, 11000)}},
      {"TwoFilesTheCountGoesOn",
       {{"DATA.TXT", bytes(dosText({"one", "two", "three"}))},
        {"MORE.TXT", bytes(dosText({"four", "five"}))}},
       "DATA\nTXT\nMORE\nTXT\n\n",
       {{"DATA.001", piece({"one", "two", "three"})}, {"MORE.001", piece({"four", "five"})}},
       {progressRow("DATA.001", 3, 11), progressRow("MORE.001", 5, 8)}},
      {"EmptyInputGivesOneEmptyPiece",
       {{"DATA.TXT", {}}},
       "DATA\nTXT\n\n",
       {{"DATA.001", piece({})}},
       {}},
      {"ExactlyTheBudgetFitsOnePiece",
       {{"DATA.TXT", bytes(dosText(budget))}},
       "DATA\nTXT\n\n",
       {{"DATA.001", piece(budget)}},
       {progressRow("DATA.001", 246, 24574)}},
      {"OneCharacterMoreMovesTheLastLine",
       {{"DATA.TXT", bytes(dosText(overBudget))}},
       "DATA\nTXT\n\n",
       {{"DATA.001", piece(slice(overBudget, 0, 245))},
        {"DATA.002", piece(slice(overBudget, 245, 1))}},
       {progressRow("DATA.001", 245, 24500), progressRow("DATA.002", 246, 75)}},
      {"EmptyLinesOnlyAreNeverSplit",
       {{"DATA.TXT", bytes(dosText(emptyLines(30000)))}},
       "DATA\nTXT\n\n",
       {{"DATA.001", piece(emptyLines(30000))}},
       {progressRow("DATA.001", 30000, 0)}},
      {"AnEndByteInTheMiddleEndsTheInput",
       {{"DATA.TXT", bytes("one\r\ntwo\r\n\x1athree\r\n")}},
       "DATA\nTXT\n\n",
       {{"DATA.001", piece({"one", "two"})}},
       {progressRow("DATA.001", 2, 6)}},
      // Without an end byte the rest of the last record reads as zero bytes, which hold no line.
      {"NoEndByteAndAPartialRecordGiveNoMoreLines",
       {{"DATA.TXT", bytes("hello\r\n")}},
       "DATA\nTXT\n\n",
       {{"DATA.001", piece({"hello"})}},
       {progressRow("DATA.001", 1, 5)}},
      {"DosTextWrittenOnLinux",
       {{"DATA.TXT", bytes("one\r\ntwo\r\nthree\r\n")}},
       "DATA\nTXT\n\n",
       {{"DATA.001", piece({"one", "two", "three"})}},
       {progressRow("DATA.001", 3, 11)}},
      {"ZeroBytesOnlyGiveOneEmptyPiece",
       {{"DATA.TXT", bytes(std::string(300, '\0'))}},
       "DATA\nTXT\n\n",
       {{"DATA.001", piece({})}},
       {}},
      // The line count goes on past 32767 without wrapping to negative values.
      {"TheLineCountGoesPast32767",
       {{"DATA.TXT", bytes(dosText(emptyLines(33000)))}},
       "DATA\nTXT\n\n",
       {{"DATA.001", piece(emptyLines(33000))}},
       {progressRow("DATA.001", 33000, 0)}},
  };
}

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, PiecesAndProgressRows) {
  const SplitCase& c = GetParam();
  WholeRun run;
  for (const auto& [name, content] : c.before) {
    run.pc.putFile(name, content);
  }
  run.pc.typeText(c.keys);
  run.run();

  for (const auto& [name, content] : c.written) {
    const auto found = run.pc.file(name);
    ASSERT_TRUE(found.has_value()) << name << " was not written";
    EXPECT_EQ(found->size(), content.size()) << name;
    EXPECT_TRUE(*found == content) << name << " differs";
  }
  for (const auto& [name, content] : c.before) {
    EXPECT_TRUE(run.pc.file(name) == content) << name << " was changed";
  }
  std::vector<std::string> names;
  for (const auto& [name, content] : c.before) {
    names.push_back(name);
  }
  for (const auto& [name, content] : c.written) {
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(run.pc.fileNames(), names);

  EXPECT_EQ(run.rowsStarting("Creating "), c.progressRows);
  EXPECT_EQ(run.pc.openHandles(), 0U);
  EXPECT_EQ(run.kind, 0);
}

void PrintTo(const SplitCase& c, std::ostream* out) {
  *out << c.name;
}

std::string caseName(const ::testing::TestParamInfo<SplitCase>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Inputs, SplitTest, ::testing::ValuesIn(splitCases()), caseName);

TEST(SplitScreen, ProgressRowsStayInYellowAndTheDialogueGoesOnBelowThem) {
  WholeRun run;
  run.pc.putFile("DATA.TXT", dosText(sixHundred()));
  run.pc.typeText("DATA\nTXT\n\n");
  run.run();

  const std::vector<std::string> expected = {
      namePrompt + std::string("DATA"),
      extensionPrompt + std::string("TXT"),
      progressRow("DATA.001", 245, 24500),
      progressRow("DATA.002", 490, 24500),
      progressRow("DATA.003", 600, 11000),
      "If no file name is provided, the program will end.",
      "",
      "Please enter the file name (without extension):",
      "No file name entered, program ending.",
  };
  // The message at the bottom row and the line end after it scroll twice: the dialogue
  // stands two rows higher than it was typed.
  const auto rows = run.rows();
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 13, rows.begin() + 22), expected);
  for (int row = 16; row <= 18; ++row) {
    EXPECT_EQ(run.pc.cell(row, 1).attribute, typed) << "row " << row;
  }
  EXPECT_EQ(run.pc.cell(19, 1).attribute, ownText);
  EXPECT_EQ(run.pc.cell(22, 1).attribute, warning);
  // The rows scrolled in are blanked in the colours of the moment: the warning's, then the
  // white on black of the end.
  EXPECT_EQ(run.pc.cell(23, 1).attribute, warning);
  EXPECT_EQ(run.pc.cell(24, 1).attribute, endColours);
  EXPECT_EQ(run.rows()[22], "");
  EXPECT_EQ(run.rows()[23], "");
  // Two start tones: one before each name prompt.
  EXPECT_EQ(run.stretchesAt(startTonePitch), 2U);
}

// On 40 columns the progress line does not fit one row: the byte count no longer fits the two
// columns left after "Records read, ", so the fit rule starts it on the next row. The rewrite
// after the next line read begins at column 1 of the row the cursor is on, which is that second
// row: each line read moves the progress line one row down.
TEST(SplitScreen, OnFortyColumnsEachRewriteOfTheProgressLineStartsOneRowLower) {
  WholeRun run(sim::Config{.initialVideoMode = 1});
  const auto lines = numberedLines(3, 57);
  run.pc.putFile("DATA.TXT", dosText(lines));
  run.pc.typeText("DATA\nTXT\n\n");
  run.run();

  const int extension = run.rowStarting(extensionPrompt + std::string("TXT"));
  ASSERT_GT(extension, 0);
  const std::vector<std::string> expected{
      "Creating DATA.001     1 Records read,",    "Creating DATA.001     2 Records read,",
      "Creating DATA.001     3 Records read,",    " 171  Bytes written",
      "If no file name is provided, the program",
  };
  const auto rows = run.rows();
  EXPECT_EQ(std::vector<std::string>(rows.begin() + extension, rows.begin() + extension + 5),
            expected);
  EXPECT_TRUE(run.pc.file("DATA.001") == piece(lines));
  EXPECT_EQ(run.kind, 0);
}

}  // namespace
}  // namespace kvelit::splitter::testing
