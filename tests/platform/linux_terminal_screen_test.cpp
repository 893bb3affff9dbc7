// The terminal host's screen model: the video BIOS's cells, scrolling and mode changes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/terminal/screen_model.h"

namespace kvelit::platform::linux_host {
namespace {

// Drives ScreenModel directly, with no terminal or descriptor behind it, and reads back its cells,
// cursor and mode. Tests start from a blank model or from numberedRows, apply writes, scrolls or
// mode changes, and compare whole rows through rowText. That helper keeps only the characters, so
// attributes are checked on single cells, and its result is as long as the current mode is wide.
std::string rowText(const ScreenModel& screen, int row) {
  std::string text;
  for (int column = 0; column < screen.columns(); ++column) {
    text += static_cast<char>(screen.cell(row, column).character);
  }
  return text;
}

// Rows 0 to 4 hold "0...", "1...", each row its digit in attribute 1Fh.
ScreenModel numberedRows() {
  ScreenModel screen;
  for (int row = 0; row < 5; ++row) {
    // write leaves the cursor where it was, so each row has to be addressed before it is filled.
    screen.setCursorPosition(static_cast<std::uint8_t>(row), 0);
    screen.write(static_cast<std::uint8_t>('0' + row), 0x1F, 80);
  }
  return screen;
}

TEST(ScreenModel, WritingRunsOnIntoTheNextRowsAndStopsAtTheEndOfTheScreen) {
  ScreenModel screen;
  screen.setCursorPosition(0, 78);
  // Three cells from column 78 fill (0,78), (0,79) and (1,0), so (1,1) must still be a default
  // cell.
  screen.write('x', 0x1E, 3);
  EXPECT_EQ(screen.cell(0, 79), (Cell{'x', 0x1E}));
  EXPECT_EQ(screen.cell(1, 0), (Cell{'x', 0x1E}));
  EXPECT_EQ(screen.cell(1, 1), Cell{});
  EXPECT_EQ(screen.cursorRow(), 0) << "the cursor stays";
  EXPECT_EQ(screen.cursorColumn(), 78);

  screen.setCursorPosition(24, 79);
  screen.write('y', 0x07, 10);  // nothing beyond the last cell
  EXPECT_EQ(screen.cell(24, 79).character, 'y');
  screen.setCursorPosition(25, 0);
  screen.write('z', 0x07, 1);  // a cursor below the screen writes nothing
  // Column 80 of row 3 would be the first cell of row 4 if only the linear offset counted (3 * 80
  // + 80 = 320), which is why row 4 is checked.
  screen.setCursorPosition(3, 80);
  screen.write('z', 0x07, 1);
  EXPECT_EQ(rowText(screen, 4), std::string(80, ' '));
}

// The program writes its text straight into the page: the cells and the cursor it changes are
// the model's own, in rows of the mode's width.
TEST(ScreenModel, TheTextPageIsTheModelsOwnCellsAndCursor) {
  for (const std::uint8_t mode : {std::uint8_t{1}, std::uint8_t{3}}) {
    ScreenModel screen(mode);
    bool changed = false;
    const TextPage page = screen.textPage(changed);
    const auto columns = static_cast<std::size_t>(screen.columns());
    ASSERT_EQ(page.rowStride, columns);
    const std::vector<std::uint8_t> codes{'a', 0x07, 0x0D};  // control codes are glyphs
    for (std::size_t i = 0; i < codes.size(); ++i) {
      page.cells[2 * columns + columns - 3 + i] = Cell{codes[i], 0x1E};
    }
    EXPECT_EQ(rowText(screen, 2).substr(columns - 4), std::string(" a") + '\x07' + '\x0D');
    EXPECT_EQ(screen.cell(2, screen.columns() - 1), (Cell{0x0D, 0x1E}));
    EXPECT_EQ(rowText(screen, 3), std::string(columns, ' '));
    *page.cursorRow = 10;
    *page.cursorColumn = 7;
    EXPECT_EQ(screen.cursorRow(), 10);
    EXPECT_EQ(screen.cursorColumn(), 7);
    *page.changed = true;
    EXPECT_TRUE(changed) << "the mark is the caller's";
  }
}

TEST(ScreenModel, ScrollMovesOnlyTheWindowAndFillsWithTheAttribute) {
  ScreenModel screen = numberedRows();
  // The window is rows 1 to 3, columns 10 to 19: row 1 takes the 2s there, and row 3 gets blanks
  // in 4Eh while column 9 beside it keeps its digit.
  screen.scrollUp(1, 0x4E, 1, 10, 3, 19);
  EXPECT_EQ(rowText(screen, 0), std::string(80, '0'));
  EXPECT_EQ(rowText(screen, 1), std::string(10, '1') + std::string(10, '2') + std::string(60, '1'));
  EXPECT_EQ(rowText(screen, 3).substr(10, 10), std::string(10, ' '));
  EXPECT_EQ(screen.cell(3, 10).attribute, 0x4E);
  EXPECT_EQ(screen.cell(3, 9), (Cell{'3', 0x1F}));
  EXPECT_EQ(rowText(screen, 4), std::string(80, '4'));
}

// Rows of the screen's full width, in either mode: the rows that stay move up, the rows that
// come in at the window's bottom are blanks in the attribute, and the rows around it stay.
TEST(ScreenModel, ScrollOfWholeRowsMovesTheRowsBelowUpAndBlanksTheRest) {
  struct Case {
    std::uint8_t mode;
    int lines;
    std::vector<char> rows;  // rows 0 to 4 after the scroll of rows 1 to 3, ' ' a blank row
  };
  const std::vector<Case> cases{
      {3, 1, {'0', '2', '3', ' ', '4'}},
      {3, 2, {'0', '3', ' ', ' ', '4'}},
      {1, 1, {'0', '2', '3', ' ', '4'}},
  };
  for (const Case& c : cases) {
    ScreenModel screen(c.mode);
    const int columns = screen.columns();
    for (int row = 0; row < 5; ++row) {
      screen.setCursorPosition(static_cast<std::uint8_t>(row), 0);
      screen.write(static_cast<std::uint8_t>('0' + row), 0x1F, columns);
    }
    screen.scrollUp(c.lines, 0x4E, 1, 0, 3, columns - 1);
    for (int row = 0; row < 5; ++row) {
      const char code = c.rows[static_cast<std::size_t>(row)];
      const auto width = static_cast<std::size_t>(columns);
      EXPECT_EQ(rowText(screen, row), std::string(width, code))
          << "mode " << int{c.mode} << ", " << c.lines << " lines, row " << row;
      EXPECT_EQ(screen.cell(row, columns - 1).attribute, code == ' ' ? 0x4E : 0x1F);
    }
    EXPECT_EQ(rowText(screen, 5), std::string(static_cast<std::size_t>(columns), ' '));
  }
}

TEST(ScreenModel, ZeroLinesOrMoreThanTheWindowBlankIt) {
  // The window is three rows high, so 3 is the first count that leaves nothing of it.
  for (const int lines : {0, 3, 200}) {
    ScreenModel screen = numberedRows();
    screen.scrollUp(lines, 0x17, 0, 0, 2, 79);
    EXPECT_EQ(rowText(screen, 0), std::string(80, ' ')) << lines << " lines";
    EXPECT_EQ(screen.cell(2, 0).attribute, 0x17);
    EXPECT_EQ(rowText(screen, 3), std::string(80, '3'));
  }
}

TEST(ScreenModel, WindowCornersBeyondTheScreenAreClipped) {
  ScreenModel screen = numberedRows();
  screen.scrollUp(0, 0x1F, 0, 0, 255, 255);  // the whole screen
  for (int row = 0; row < screenRows; ++row) {
    EXPECT_EQ(rowText(screen, row), std::string(80, ' '));
  }
}

TEST(ScreenModel, ModeSetClearsAndGivesTheModesWidthAndCursor) {
  ScreenModel screen = numberedRows();
  screen.setCursorShape(0x20, 7);
  screen.setMode(1);
  EXPECT_EQ(screen.columns(), 40);
  EXPECT_EQ(screen.cell(0, 0), Cell{});
  EXPECT_EQ(screen.cursorRow(), 0);
  EXPECT_EQ(screen.cursorStart(), 6);
  EXPECT_EQ(screen.cursorStop(), 7);
  screen.setMode(7);
  EXPECT_EQ(screen.columns(), 80);
  EXPECT_EQ(screen.cursorStart(), 11);
  EXPECT_EQ(screen.cursorStop(), 12);
  EXPECT_EQ(ScreenModel::columnsOf(0), 40);
  EXPECT_EQ(ScreenModel::columnsOf(2), 80);
}

}  // namespace
}  // namespace kvelit::platform::linux_host
