// The simulated screen keeps the video BIOS's results: cells written from the cursor, windows
// scrolled or blanked, modes that clear the screen, the cursor as the BIOS keeps it.

#include <gtest/gtest.h>

#include <vector>

#include "platform/sim/simulated_pc.h"

namespace kvelit::platform::sim {
namespace {

// Two ways of counting meet in these tests: the BIOS calls take rows and columns from 0, while
// cell, rowText, cursorRow and cursorColumn count from 1. BIOS row 24 is therefore row 25 in the
// checks.
class SimVideo : public ::testing::Test {
 protected:
  // Row r (1-based) holds the letter 'A' + r - 1 in every column, attribute r.
  void fillRows() {
    for (int row = 0; row < rows; ++row) {
      // Writing does not move the cursor, so it is set for each row. The count is the screen's
      // width, which fills exactly one row without wrapping into the next.
      pc.setCursorPosition(static_cast<std::uint8_t>(row), 0);
      pc.writeCharacter(static_cast<std::uint8_t>('A' + row), static_cast<std::uint8_t>(row + 1),
                        static_cast<std::uint16_t>(pc.columns()));
    }
  }
  static std::string letters(char letter, std::size_t count) { return std::string(count, letter); }

  SimulatedPc pc;
};

struct WriteCase {
  std::uint8_t row, column;  // 0-based cursor
  std::uint16_t count;
  int firstRow, firstColumn;  // 1-based first and last cell expected written
  int lastRow, lastColumn;
};

class SimVideoWrite : public SimVideo, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(SimVideoWrite, WritesCountCellsFromTheCursorWithoutMovingIt) {
  const auto& c = GetParam();
  pc.setCursorPosition(c.row, c.column);
  pc.writeCharacter('x', 0x1E, c.count);
  // Turns the 1-based cells into positions counted from 0 along the rows, so that a run that wraps
  // is one range: row 1, column 79 is 78 and row 2, column 1 is 80.
  const int first = (c.firstRow - 1) * 80 + c.firstColumn - 1;
  const int last = (c.lastRow - 1) * 80 + c.lastColumn - 1;
  for (int position = 0; position < rows * 80; ++position) {
    // The whole screen is checked, so a cell written outside the range is found too.
    const Cell expected = position >= first && position <= last ? Cell{'x', 0x1E} : Cell{};
    ASSERT_EQ(pc.cell(position / 80 + 1, position % 80 + 1), expected) << "position " << position;
  }
  EXPECT_EQ(pc.cursorRow(), c.row + 1);
  EXPECT_EQ(pc.cursorColumn(), c.column + 1);
}

// In the last case the cursor is at position 24 * 80 + 78 = 1998 of 2000. Five cells are asked for
// and two written; the rest neither wrap to the top nor scroll the screen.
INSTANTIATE_TEST_SUITE_P(Cases, SimVideoWrite,
                         ::testing::Values(WriteCase{0, 0, 1, 1, 1, 1, 1},
                                           WriteCase{4, 10, 5, 5, 11, 5, 15},
                                           WriteCase{0, 78, 3, 1, 79, 2, 1},  // wraps
                                           WriteCase{24, 0, 80, 25, 1, 25, 80},
                                           WriteCase{24, 78, 5, 25, 79, 25, 80}));  // clipped

TEST_F(SimVideo, WriteOfNoCellsChangesNothing) {
  pc.setCursorPosition(3, 3);
  pc.writeCharacter('x', 0x1E, 0);
  EXPECT_EQ(pc.cell(4, 4), Cell{});
}

TEST_F(SimVideo, ScrollMovesOnlyTheWindowAndFillsItsBottom) {
  fillRows();
  pc.scrollUp(1, 0x1F, 0, 0, 23, 79);  // rows 1 to 24
  EXPECT_EQ(pc.rowText(1), letters('B', 80));
  // The attribute moves with its character: row 1 now has the 2 of the old row 2. Only the emptied
  // row gets the attribute passed to the call.
  EXPECT_EQ(pc.cell(1, 1).attribute, 2);
  EXPECT_EQ(pc.rowText(23), letters('X', 80));
  EXPECT_EQ(pc.rowText(24), letters(' ', 80));
  EXPECT_EQ(pc.cell(24, 80), (Cell{0x20, 0x1F}));
  EXPECT_EQ(pc.rowText(25), letters('Y', 80));
  EXPECT_EQ(pc.cell(25, 1).attribute, 25);
}

TEST_F(SimVideo, ScrollOfAnInnerWindowLeavesTheColumnsBesideIt) {
  fillRows();
  // The corners are inclusive: top row 2, left column 10, bottom row 5, right column 19. Moving up
  // by 2 brings the letters of rows 5 and 6 into rows 3 and 4, and blanks rows 5 and 6 inside the
  // window only.
  pc.scrollUp(2, 0x70, 2, 10, 5, 19);  // rows 3..6, columns 11..20
  EXPECT_EQ(pc.rowText(3), letters('C', 10) + letters('E', 10) + letters('C', 60));
  EXPECT_EQ(pc.rowText(4), letters('D', 10) + letters('F', 10) + letters('D', 60));
  EXPECT_EQ(pc.rowText(5), letters('E', 10) + letters(' ', 10) + letters('E', 60));
  EXPECT_EQ(pc.cell(6, 20), (Cell{0x20, 0x70}));
  EXPECT_EQ(pc.cell(6, 21), (Cell{'F', 6}));
  EXPECT_EQ(pc.rowText(7), letters('G', 80));
}

class SimVideoBlank : public SimVideo, public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(SimVideoBlank, ZeroOrTooManyLinesBlankTheWindow) {
  fillRows();
  pc.scrollUp(GetParam(), 0x1F, 0, 0, 23, 79);
  for (int row = 1; row <= 24; ++row) {
    ASSERT_EQ(pc.rowText(row), letters(' ', 80)) << "row " << row;
    ASSERT_EQ(pc.cell(row, 40).attribute, 0x1F);
  }
  EXPECT_EQ(pc.rowText(25), letters('Y', 80));
}

// The window has 24 rows: 0 asks for blanking, 24 moves every row out, and 30 is more than there
// are. Row 25 lies below the window and must stay in all three.
INSTANTIATE_TEST_SUITE_P(Lines, SimVideoBlank, ::testing::Values(0, 24, 30));

TEST_F(SimVideo, ClearingTheWholeScreenReachesRow25) {
  fillRows();
  pc.scrollUp(0, 0x1F, 0, 0, 24, 79);
  EXPECT_EQ(pc.rowText(25), letters(' ', 80));
  EXPECT_EQ(pc.cell(25, 80), (Cell{0x20, 0x1F}));
}

TEST_F(SimVideo, CodeZeroShowsAsABlank) {
  pc.setCursorPosition(0, 0);
  pc.writeCharacter('a', 7, 1);
  pc.setCursorPosition(0, 1);
  pc.writeCharacter(0, 7, 1);
  pc.setCursorPosition(0, 2);
  pc.writeCharacter('b', 7, 1);
  // Only the text shows code 0 as a blank; the cell itself keeps the 0, as the next check proves.
  EXPECT_EQ(pc.rowTextTrimmed(1), "a b");
  EXPECT_EQ(pc.cell(1, 2).character, 0);
}

struct ModeCase {
  std::uint8_t mode;
  int columns;
};

class SimVideoMode : public SimVideo, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(SimVideoMode, SettingAModeGivesItsWidthAndClearsTheScreen) {
  fillRows();
  pc.setVideoMode(GetParam().mode);
  EXPECT_EQ(pc.getVideoMode(), GetParam().mode);
  EXPECT_EQ(pc.columns(), GetParam().columns);
  EXPECT_EQ(pc.rowText(1), letters(' ', static_cast<std::size_t>(GetParam().columns)));
  // A mode change leaves the cells in their default state, without the attributes that were on the
  // screen before.
  EXPECT_EQ(pc.cell(25, GetParam().columns), Cell{});
  // Only modes set by a call are listed, not the one the machine started in.
  EXPECT_EQ(pc.modesSet(), std::vector<std::uint8_t>{GetParam().mode});
}

INSTANTIATE_TEST_SUITE_P(Modes, SimVideoMode,
                         ::testing::Values(ModeCase{0, 40}, ModeCase{1, 40}, ModeCase{2, 80},
                                           ModeCase{3, 80}, ModeCase{7, 80}, ModeCase{12, 80}));

TEST_F(SimVideo, FortyColumnWritesWrapAtColumn40) {
  pc.setVideoMode(1);
  pc.setCursorPosition(0, 38);
  // Three cells from column 38 of 40: two end row 1 and the third starts row 2.
  pc.writeCharacter('x', 7, 3);
  EXPECT_EQ(pc.rowTextTrimmed(1), letters(' ', 38) + "xx");
  EXPECT_EQ(pc.rowTextTrimmed(2), "x");
  // The column limit follows the current mode, so column 41 is refused although an 80-column mode
  // has it.
  EXPECT_THROW(pc.cell(1, 41), std::out_of_range);
}

TEST_F(SimVideo, StartsInTheConfiguredModeWithNothingSet) {
  SimulatedPc mono(Config{.initialVideoMode = 7});
  EXPECT_EQ(mono.getVideoMode(), 7);
  EXPECT_TRUE(mono.modesSet().empty());
  EXPECT_EQ(mono.cursorStartLine(), 11);
  EXPECT_EQ(mono.cursorStopLine(), 12);
  SimulatedPc narrow(Config{.initialVideoMode = 0});
  EXPECT_EQ(narrow.columns(), 40);
}

TEST_F(SimVideo, CursorIsKeptAsTheBiosKeepsIt) {
  pc.setCursorPosition(24, 79);
  EXPECT_EQ(pc.cursorRow(), 25);
  EXPECT_EQ(pc.cursorColumn(), 80);
  // The hidden flag travels in the start line's value, so setting a shape without that bit shows
  // the cursor again.
  pc.setCursorShape(6 | cursorHiddenBit, 7);
  EXPECT_FALSE(pc.cursorVisible());
  pc.setCursorShape(11, 12);
  EXPECT_TRUE(pc.cursorVisible());
  EXPECT_EQ(pc.cursorStartLine(), 11);
  EXPECT_EQ(pc.cursorStopLine(), 12);
  pc.setBorder(16);
  EXPECT_EQ(pc.border(), 16);
}

}  // namespace
}  // namespace kvelit::platform::sim
