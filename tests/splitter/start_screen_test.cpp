// The start screen and the first prompt, cell by cell, on 80 and on 40 columns.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "whole_run.h"

namespace kvelit::splitter::testing {
namespace {

// Runs the whole program with a lone Enter and checks the screen the keyboard double copied when
// the program first looked for a key, so whatever is written after that look plays no part. On 80
// columns, blueScreen builds the expected cells from a list of Text entries, with rows and columns
// counted from 1, and expectSameCells compares characters and attributes. On 40 columns the rows
// are compared as trimmed strings, and attributes are sampled at two cells. The copy is empty
// until the run has reached the keyboard, so run() has to come before any check.
struct Text {
  int row;
  int column;
  std::string text;
  std::uint8_t attribute;
};

// The cells of a blue screen with these texts on it; row 25 holds code 0 cells, as a clear
// leaves it.
std::vector<sim::Cell> blueScreen(int columns, const std::vector<Text>& texts) {
  std::vector<sim::Cell> cells(
      static_cast<std::size_t>(sim::rows) * static_cast<std::size_t>(columns),
      sim::Cell{0x20, ownText});
  // Only the character changes; the attribute stays ownText, so the comparison still expects blue
  // in row 25.
  for (int column = 1; column <= columns; ++column) {
    cells[static_cast<std::size_t>(24 * columns + column - 1)].character = 0;
  }
  for (const auto& text : texts) {
    for (std::size_t i = 0; i < text.text.size(); ++i) {
      // Row 3, column 1 on 80 columns gives index 160. A text longer than its row simply continues
      // in the next row's cells, and the index is not checked, so each text must end within the
      // screen.
      const auto at = static_cast<std::size_t>((text.row - 1) * columns + text.column - 1) + i;
      cells[at] = sim::Cell{static_cast<std::uint8_t>(text.text[i]), text.attribute};
    }
  }
  return cells;
}

void expectSameCells(const std::vector<sim::Cell>& actual, const std::vector<sim::Cell>& expected,
                     int columns) {
  // A fatal failure leaves this helper but not the test that called it; here it keeps the loop
  // from indexing past the shorter vector.
  ASSERT_EQ(actual.size(), expected.size());
  int differences = 0;
  // Stops after ten differences, so that a shifted screen does not report up to 2000 cells.
  for (std::size_t i = 0; i < actual.size() && differences < 10; ++i) {
    if (!(actual[i] == expected[i])) {
      ++differences;
      // Turns the index back into positions from 1: index 85 on 80 columns is row 2, column 6.
      ADD_FAILURE() << "row " << i / static_cast<std::size_t>(columns) + 1 << " column "
                    << i % static_cast<std::size_t>(columns) + 1 << ": character "
                    << int{actual[i].character} << " attribute " << int{actual[i].attribute}
                    << ", expected " << int{expected[i].character} << " attribute "
                    << int{expected[i].attribute};
    }
  }
}

constexpr std::string_view whatItDoes =
    "This program will take a text file and make two or more smaller files.  It's    very handy "
    "if you have a large text file that is too big for your file editor.";
constexpr std::string_view howToJoin =
    "To put them back together, use the DOS copy command, i.e. COPY FILE.001+FILE.002(space) "
    "ALLOFIT.FIL (no spaces before or after the + sign).";

TEST(StartScreen, EightyColumnsCellByCellUpToTheFirstPrompt) {
  WholeRun run;
  // Enter alone is an empty file name, which ends the program at the first prompt.
  run.pc.typeText("\n");
  run.run();

  // The lengths fix the wrap at column 80: 158 is 80 + 78 and 139 is 80 + 59, so each text takes
  // two rows.
  ASSERT_EQ(whatItDoes.size(), 158U);
  ASSERT_EQ(howToJoin.size(), 139U);
  const std::vector<Text> texts = {
      {1, 20, "- + - + -  K v e l - it ! - + - + -", ownText},
      {3, 1, std::string(whatItDoes.substr(0, 80)), ownText},
      {4, 1, std::string(whatItDoes.substr(80)), ownText},
      {5, 1, std::string(howToJoin.substr(0, 80)), ownText},
      {6, 1, std::string(howToJoin.substr(80)), ownText},
      {8, 1, "It 'kvels' the file into 25k (approx) files (12 * 2048 bytes or less)", ownText},
      {10, 1, "                  Kvel-it splits text files for small editors.", ownText},
      {12, 34, "Enjoy!", ownText},
      {14, 1, "If no file name is provided, the program will end.", ownText},
      {16, 1, "Please enter the file name (without extension):", ownText},
      {16, 48, " ", typed},
  };
  EXPECT_TRUE(whatItDoes.substr(0, 80).ends_with("It's    "));
  EXPECT_TRUE(howToJoin.substr(0, 80).ends_with("FILE.002"));
  expectSameCells(run.keyboard.cells, blueScreen(80, texts), 80);
  EXPECT_EQ(run.keyboard.cursorRow, 16);
  // The prompt has 47 characters and its blank stands in column 48, which leaves the cursor in 49.
  EXPECT_EQ(run.keyboard.cursorColumn, 49);
  // The credit line fits its row after the 18 blanks.
  EXPECT_LE(texts[6].text.size(), 80U);
  // Index 6 is the row 10 entry, so inserting a text before it in the list means changing this
  // index.
  EXPECT_EQ(texts[6].text.find_first_not_of(' '), 18U);
}

TEST(StartScreen, FortyColumnsWrapsEveryText) {
  sim::Config config;
  config.initialVideoMode = 1;
  WholeRun run(config);
  run.pc.typeText("\n");
  run.run();

  // The indexing below assumes rows of 40 cells, so another width ends the test here.
  ASSERT_EQ(run.pc.columns(), 40);
  // The banner does not fit after column 20 and starts a row of its own; the first row has
  // scrolled away by the time the prompt's second row is written.
  const std::vector<std::string> rows = {
      "- + - + -  K v e l - it ! - + - + -",
      "",
      "This program will take a text file and m",
      "ake two or more smaller files.  It's",
      "very handy if you have a large text file",
      " that is too big for your file editor.",
      "To put them back together, use the DOS c",
      "opy command, i.e. COPY FILE.001+FILE.002",
      "(space) ALLOFIT.FIL (no spaces before or",
      " after the + sign).",
      "",
      "It 'kvels' the file into 25k (approx) fi",
      "les (12 * 2048 bytes or less)",
      "",
      "                  Kvel-it splits text fi",
      "les for small editors.",
      "",
      "                                 Enjoy!",
      "",
      "If no file name is provided, the program",
      " will end.",
      "",
      "Please enter the file name (without exte",
      "nsion):",
      "",
  };
  std::vector<std::string> seen;
  for (int row = 0; row < sim::rows; ++row) {
    std::string text;
    for (int column = 0; column < 40; ++column) {
      const auto at = static_cast<std::size_t>(row) * 40 + static_cast<std::size_t>(column);
      const auto code = run.keyboard.cells[at].character;
      // Code 0 counts as a blank here, so cleared cells and written blanks look alike, unlike in
      // the 80-column comparison.
      text += code == 0 ? ' ' : static_cast<char>(code);
    }
    // For a blank row the search gives npos, and adding 1 wraps it to 0, which yields an empty
    // string.
    seen.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
  }
  EXPECT_EQ(seen, rows);
  EXPECT_EQ(run.keyboard.cursorRow, 24);
  // Prompt and blank take 48 cells, 40 + 8, so the cursor waits in column 9 of the prompt's second
  // row.
  EXPECT_EQ(run.keyboard.cursorColumn, 9);
  auto cellAt = [&](std::size_t row, std::size_t column) {
    return run.keyboard.cells.at((row - 1) * 40 + column - 1);
  };
  EXPECT_EQ(cellAt(24, 8).attribute, typed);  // the prompt's blank
  EXPECT_EQ(cellAt(24, 1).attribute, ownText);
}

}  // namespace
}  // namespace kvelit::splitter::testing
