// The text screen: colours, clearing, positioning, the character writer, wrapping, scrolling and
// the print forms, on the simulated PC's 25-row screen.

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/item_cells.h"
#include "console_fixture.h"
#include "platform/video_bios.h"

namespace kvelit::console {
namespace {

using platform::sim::Cell;
using testing::SimulatedConsole;

// The print form of an integer, its digits by std::to_chars: sign position, digits, blank.
std::string printForm(std::int64_t value) {
  // Twenty-four characters hold the longest possible result, the 20 digits of a 64-bit magnitude,
  // so to_chars cannot run out of room and its error code is not looked at.
  std::array<char, 24> digits{};
  // The magnitude is taken in unsigned arithmetic because the lowest 64-bit value has no positive
  // counterpart: negating it as signed would overflow, while 0 minus its unsigned image gives
  // 9223372036854775808.
  const std::uint64_t magnitude =
      value < 0 ? 0U - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), magnitude).ptr;
  // The sign position is there for positive numbers too, as a blank: 7 becomes " 7 " and -7
  // becomes "-7 ", both three characters long.
  std::string form(1, value < 0 ? '-' : ' ');
  form.append(digits.data(), end).push_back(' ');
  return form;
}

// Stands for an argument left out of a setColor or locate call, where the current value is to be
// kept.
std::optional<std::int16_t> omitted() {
  return std::nullopt;
}

// Runs the operation and hands back the code of the RunError it raised, or -1 when it finished
// without one. An exception of another type is not caught here and so fails the calling test.
int raisedCode(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const runctl::RunError& error) {
    return error.code();
  }
  return -1;
}

// The output position is held twice, in the screen's own state and in the hardware cursor of the
// simulated PC. Both are checked, so an operation that moves one and forgets the other fails here.
void expectPosition(SimulatedConsole& sim, int row, int column) {
  EXPECT_EQ(sim.screen().state().cursorRow, row);
  EXPECT_EQ(sim.screen().state().cursorColumn, column);
  EXPECT_EQ(sim.pc.cursorRow(), row) << "hardware cursor";
  EXPECT_EQ(sim.pc.cursorColumn(), column) << "hardware cursor";
}

// Fills rows 1 to 24 with a letter each ('A' on row 1) and row 25 with '#'; the last two rows
// stop short of their last column, which would scroll.
void fillScreen(SimulatedConsole& sim) {
  // The position is left on row 25 in the last column, so a caller that goes on to print has to
  // call locate first. Rows 23 and 24 hold 'W' and 'X', which is how later tests recognise a row
  // that has moved up.
  auto& screen = sim.screen();
  const std::size_t width = screen.state().screenWidth;
  for (int row = 1; row <= 25; ++row) {
    screen.locate(row, 1);
    const char letter = row == 25 ? '#' : static_cast<char>('A' + row - 1);
    // A character in the last column moves the position to the next row, and from row 24 or 25
    // that scrolls rows 1 to 24. With one character less, the letters stay on the rows they were
    // written to, and column 80 of those two rows stays blank.
    screen.printTextUnfitted(std::string(row >= 24 ? width - 1 : width, letter));
  }
}

TEST(AttributeOf, CombinesBlinkBackgroundAndForeground) {
  EXPECT_EQ(attributeOf(15, 1), 0x1F);
  EXPECT_EQ(attributeOf(14, 1), 0x1E);
  // Foreground 28 is 16 + 12: the 16 becomes the blink bit 80h, the 12 stays as the low digit Ch,
  // and background 1 adds 10h, which together make 9Ch.
  EXPECT_EQ(attributeOf(28, 1), 0x9C);
  EXPECT_EQ(attributeOf(7, 0), 0x07);
  EXPECT_EQ(attributeOf(15, 9), 0x1F);  // bit 3 of the background does not enter
  // Blink works with foreground 0 as well: 80h for the blink, 70h for background 7 and nothing for
  // the foreground.
  EXPECT_EQ(attributeOf(16, 7), 0xF0);
}

// The attribute is stored with the character when it is written, so a colour change must not touch
// cells already on the screen.
TEST(SetColor, LaterTextTakesTheNewColoursAndEarlierTextKeepsItsOwn) {
  SimulatedConsole sim;
  auto& screen = sim.screen();
  screen.setColor(15, 1);
  screen.printText("a");
  screen.setColor(28, 1);
  screen.printText("b");
  EXPECT_EQ(sim.pc.cell(1, 1), (Cell{'a', 0x1F}));
  EXPECT_EQ(sim.pc.cell(1, 2), (Cell{'b', 0x9C}));
  EXPECT_EQ(screen.state().textAttribute, 0x9C);
  EXPECT_EQ(sim.pc.border(), 0);
}

TEST(SetColor, BackgroundIntensityGoesToTheBorderValue) {
  SimulatedConsole sim;
  sim.screen().setColor(15, 9);
  EXPECT_EQ(sim.screen().state().textAttribute, 0x1F);
  EXPECT_EQ(sim.screen().state().background, 9);
  // Background 9 has bit 3 set. The attribute has no place for that bit, so it is added to the
  // border value as 16, while the state still keeps the full 9.
  EXPECT_EQ(sim.pc.border(), 16);
  // The background is omitted here but is still 9, so its 16 has to be added again to the new
  // border colour: 16 + 3 = 19.
  sim.screen().setColor(omitted(), omitted(), 3);
  EXPECT_EQ(sim.pc.border(), 19);
}

TEST(SetColor, OmittedArgumentsKeepTheirValues) {
  SimulatedConsole sim;
  auto& screen = sim.screen();
  screen.setColor(14, 1, 2);
  screen.setColor(omitted(), 4);
  EXPECT_EQ(screen.state().foreground, 14);
  EXPECT_EQ(screen.state().background, 4);
  EXPECT_EQ(screen.state().border, 2);
  // The attribute is rebuilt from the kept foreground and the new background: 14 is Eh and 4 is
  // the high digit, giving 4Eh. The next call keeps that 4 and changes the low digit to 3.
  EXPECT_EQ(screen.state().textAttribute, 0x4E);
  screen.setColor(3, omitted());
  EXPECT_EQ(screen.state().textAttribute, 0x43);
}

struct ColorCase {
  std::optional<std::int16_t> foreground;
  std::optional<std::int16_t> background;
  std::optional<std::int16_t> border;
};

// The printers of the case structs below rely on ordinary lookup to find this operator, because an
// optional of a plain integer brings in namespace std alone. It therefore has to be declared
// before them.
std::ostream& operator<<(std::ostream& out, std::optional<std::int16_t> value) {
  return value ? out << *value : out << "omitted";
}

std::ostream& operator<<(std::ostream& out, const ColorCase& color) {
  return out << "setColor(" << color.foreground << ", " << color.background << ", " << color.border
             << ")";
}

class SetColorRefused : public ::testing::TestWithParam<ColorCase> {};

TEST_P(SetColorRefused, RaisesIllegalFunctionCallAndChangesNothing) {
  SimulatedConsole sim;
  // Colours and position are first moved away from their starting values, so that a refused call
  // which resets something, or stores its good arguments before it meets the bad one, shows up in
  // the comparison.
  sim.screen().setColor(14, 1, 2);
  sim.screen().locate(3, 7);
  // This is a copy of the state, because auto drops any reference; a reference would follow the
  // changes and the comparison below would prove nothing.
  const auto before = sim.screen().state();
  const auto border = sim.pc.border();
  const auto& wrong = GetParam();
  EXPECT_EQ(
      raisedCode([&] { sim.screen().setColor(wrong.foreground, wrong.background, wrong.border); }),
      runctl::error::illegalFunctionCall);
  EXPECT_EQ(sim.screen().state(), before);
  EXPECT_EQ(sim.pc.border(), border);
}

// An empty pair of braces is an omitted argument. The value 256 has to be refused before it is
// narrowed to a byte, where it would turn into the valid colour 0.
INSTANTIATE_TEST_SUITE_P(OutOfRange, SetColorRefused,
                         ::testing::Values(ColorCase{32, 1, {}}, ColorCase{-1, 1, {}},
                                           ColorCase{256, 1, {}}, ColorCase{7, 16, {}},
                                           ColorCase{{}, -5, {}}, ColorCase{7, 1, 16},
                                           ColorCase{{}, {}, 300}, ColorCase{31, 15, -1},
                                           // a later bad argument spoils the whole call
                                           ColorCase{1, 2, 999}));

TEST(ClearScreen, BlanksRows1To24AndWritesCodeZeroOnRow25) {
  SimulatedConsole sim;
  fillScreen(sim);
  // The colours change after the screen was filled, so each cell has to be rewritten with
  // attribute 1Fh; a clear that replaced the characters alone would leave the old attribute
  // behind.
  sim.screen().setColor(15, 1);
  sim.screen().clearScreen();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const Cell expected{static_cast<std::uint8_t>(row == 25 ? 0 : ' '), 0x1F};
      // ASSERT stops at the first wrong cell; with EXPECT a broken clear could report all 2000 of
      // them.
      ASSERT_EQ(sim.pc.cell(row, column), expected) << row << "," << column;
    }
  }
  expectPosition(sim, 1, 1);
  EXPECT_EQ(sim.pc.memory.readWord(platform::address::pageStart), 0);
}

TEST(Locate, MovesTheOutputPositionAndOmittedArgumentsKeepTheirValue) {
  SimulatedConsole sim;
  auto& screen = sim.screen();
  screen.locate(5, 1);
  expectPosition(sim, 5, 1);
  screen.locate(omitted(), 34);
  expectPosition(sim, 5, 34);
  screen.locate(12, omitted());
  expectPosition(sim, 12, 34);
  screen.locate(25, 80);
  expectPosition(sim, 25, 80);
  // Writing in the last cell of row 25 scrolls rows 1 to 24, but row 25 does not take part, so the
  // character is still found where it was written.
  screen.printText("x");
  EXPECT_EQ(sim.pc.cell(25, 80).character, 'x');
}

struct LocateCase {
  std::optional<std::int16_t> row;
  std::optional<std::int16_t> column;
};

std::ostream& operator<<(std::ostream& out, const LocateCase& place) {
  return out << "locate(" << place.row << ", " << place.column << ")";
}

class LocateRefused : public ::testing::TestWithParam<LocateCase> {};

TEST_P(LocateRefused, RaisesIllegalFunctionCallAndChangesNothing) {
  SimulatedConsole sim;
  sim.screen().locate(3, 7);
  const auto before = sim.screen().state();
  EXPECT_EQ(raisedCode([&] { sim.screen().locate(GetParam().row, GetParam().column); }),
            runctl::error::illegalFunctionCall);
  EXPECT_EQ(sim.screen().state(), before);
  expectPosition(sim, 3, 7);
}

// The range check has to cover an argument that is given while the other is omitted, in both
// directions, as well as pairs where one or both are out of range. Zero is refused because rows
// and columns count from 1.
INSTANTIATE_TEST_SUITE_P(OutOfRange, LocateRefused,
                         ::testing::Values(LocateCase{0, 1}, LocateCase{26, 1}, LocateCase{1, 81},
                                           LocateCase{1, 0}, LocateCase{-1, 1}, LocateCase{256, 1},
                                           LocateCase{{}, 81}, LocateCase{{}, 0},
                                           LocateCase{{}, -1}, LocateCase{0, {}},
                                           LocateCase{30, 500}));

TEST(Locate, ColumnLimitFollowsTheScreenWidth) {
  // Video mode 1 gives a screen of 40 columns, so column 41, which is valid on 80 columns, has to
  // be refused here whether or not a row is given with it.
  SimulatedConsole sim(platform::sim::Config{.initialVideoMode = 1});
  sim.screen().locate(1, 40);
  EXPECT_EQ(raisedCode([&] { sim.screen().locate(1, 41); }), runctl::error::illegalFunctionCall);
  EXPECT_EQ(raisedCode([&] { sim.screen().locate(omitted(), 41); }),
            runctl::error::illegalFunctionCall);
  expectPosition(sim, 1, 40);
}

TEST(PutScreenChar, LineFeedAndCarriageReturnBothGoToTheNextRow) {
  SimulatedConsole sim;
  auto& screen = sim.screen();
  screen.locate(3, 10);
  screen.putScreenChar(10);
  expectPosition(sim, 4, 1);
  // The row is omitted and stays 4, while column 10 makes sure that the carriage return really has
  // to go back to column 1. It goes down a row as well, unlike a return that stays on its line.
  screen.locate(omitted(), 10);
  screen.putScreenChar(13);
  expectPosition(sim, 5, 1);
  EXPECT_EQ(sim.pc.rowTextTrimmed(4), "");
}

TEST(PutScreenChar, FormFeedClearsTheScreen) {
  SimulatedConsole sim;
  fillScreen(sim);
  sim.screen().putScreenChar(12);
  EXPECT_EQ(sim.pc.rowTextTrimmed(1), "");
  // Row 25 holding code 0 instead of a blank is the mark of a full clearScreen, so the form feed
  // is shown to take that same path.
  EXPECT_EQ(sim.pc.cell(25, 1).character, 0);
  expectPosition(sim, 1, 1);
}

TEST(PutScreenChar, CursorRightMovesWithoutWritingAndWrapsLikeAWrittenCharacter) {
  SimulatedConsole sim;
  // The screen is filled first so that a blank written by the cursor movement would show as a gap
  // among the letters of row 2.
  fillScreen(sim);
  auto& screen = sim.screen();
  screen.locate(2, 79);
  screen.putScreenChar(28);
  expectPosition(sim, 2, 80);
  screen.putScreenChar(28);
  expectPosition(sim, 3, 1);
  EXPECT_EQ(sim.pc.rowText(2), std::string(80, 'B'));
}

TEST(PutScreenChar, CursorLeftGoesToTheEndOfTheRowAboveAndStopsAtTheTopLeft) {
  SimulatedConsole sim;
  auto& screen = sim.screen();
  // From column 2 there is one step within the row, then the step from column 1 goes to column 80
  // of the row above. At row 1, column 1 there is no row above and the code does nothing.
  screen.locate(2, 2);
  screen.putScreenChar(29);
  expectPosition(sim, 2, 1);
  screen.putScreenChar(29);
  expectPosition(sim, 1, 80);
  screen.locate(1, 1);
  screen.putScreenChar(29);
  expectPosition(sim, 1, 1);
}

TEST(PutScreenChar, BellSoundsTheBeepAndWritesNothing) {
  SimulatedConsole sim;
  sim.screen().locate(4, 4);
  sim.screen().putScreenChar(7);
  expectPosition(sim, 4, 4);
  EXPECT_EQ(sim.pc.cell(4, 4), (Cell{' ', 0x07}));
  // The tone lasts 128 ticks, so running the simulated clock for 200 carries it past its end
  // before the recorded tones are read.
  sim.pc.advance(200 * platform::sim::clocksPerTick);
  const auto tones = sim.pc.tones();
  ASSERT_EQ(tones.size(), 1U);
  EXPECT_EQ(tones[0].hertz(), 800U);
  EXPECT_EQ(tones[0].ticks(), 128U);
}

TEST(PutScreenChar, OtherCodesAreGlyphsInTheCurrentAttribute) {
  SimulatedConsole sim;
  auto& screen = sim.screen();
  screen.setColor(14, 1);
  // Codes 7, 10, 12, 13, 28 and 29 are left out because they act instead of showing a glyph. Code
  // 9 is a glyph at this level; turning a tab into blanks is done by the text printing above it.
  for (const int code : {0, 1, 9, 27, 31, 65, 255}) {
    screen.putScreenChar(static_cast<std::uint8_t>(code));
  }
  EXPECT_EQ(sim.pc.cell(1, 1), (Cell{0, 0x1E}));
  EXPECT_EQ(sim.pc.cell(1, 3), (Cell{9, 0x1E}));
  EXPECT_EQ(sim.pc.cell(1, 4), (Cell{27, 0x1E}));
  EXPECT_EQ(sim.pc.cell(1, 7), (Cell{255, 0x1E}));
  expectPosition(sim, 1, 8);
}

// The wrap happens at once, not when the next character arrives. Other rules rest on this: a line
// end after a full row leaves an empty row, and a character in the last column of row 24 scrolls
// immediately.
TEST(PutScreenChar, ACharacterInTheLastColumnLeavesThePositionOnTheNextRow) {
  SimulatedConsole sim;
  sim.screen().locate(1, 80);
  sim.screen().putScreenChar('z');
  EXPECT_EQ(sim.pc.cell(1, 80).character, 'z');
  expectPosition(sim, 2, 1);
}

TEST(Scrolling, PassingRow24ScrollsRows1To24AndKeepsRow25) {
  SimulatedConsole sim;
  fillScreen(sim);
  auto& screen = sim.screen();
  int scrolls = 0;
  screen.setScrollListener([&] { ++scrolls; });
  // The colour differs from that of the filled screen, so the blank row that the scroll brings in
  // at row 24 can be seen to take the current attribute, 1Fh.
  screen.setColor(15, 1);
  screen.locate(24, 80);
  screen.putScreenChar('!');
  EXPECT_EQ(scrolls, 1);
  expectPosition(sim, 24, 1);
  EXPECT_EQ(sim.pc.rowText(1), std::string(80, 'B'));
  // The '!' completed row 24 in column 80 and the scroll then carried the whole row up to row 23,
  // so the character is written before the rows move.
  EXPECT_EQ(sim.pc.rowText(23), std::string(79, 'X') + "!");
  EXPECT_EQ(sim.pc.rowTextTrimmed(24), "");
  EXPECT_EQ(sim.pc.cell(24, 1), (Cell{' ', 0x1F}));
  EXPECT_EQ(sim.pc.rowText(25), std::string(79, '#') + " ");
  EXPECT_EQ(sim.pc.memory.readWord(platform::address::pageStart), 0);
}

// There is no row 26 to go to, and row 25 stays fixed, so a line end there behaves as one on row
// 24 does: rows 1 to 24 move up and the position goes to the freed row 24.
TEST(Scrolling, ALineEndOnRow25ScrollsRows1To24AndGoesToRow24) {
  SimulatedConsole sim;
  fillScreen(sim);
  int scrolls = 0;
  sim.screen().setScrollListener([&] { ++scrolls; });
  sim.screen().locate(25, 1);
  sim.screen().endLine();
  EXPECT_EQ(scrolls, 1);
  expectPosition(sim, 24, 1);
  EXPECT_EQ(sim.pc.rowText(23), std::string(79, 'X') + " ");
  EXPECT_EQ(sim.pc.rowTextTrimmed(24), "");
  EXPECT_EQ(sim.pc.rowText(25), std::string(79, '#') + " ");
}

// The scroll is of page 0, whatever page start the word in low memory held; the word is given
// back as it was.
TEST(Scrolling, APageStartInLowMemoryIsGivenBackAfterTheScroll) {
  for (const std::uint16_t pageStart : {std::uint16_t{0}, std::uint16_t{0x1000}}) {
    SimulatedConsole sim;
    fillScreen(sim);
    sim.pc.memory.writeWord(platform::address::pageStart, pageStart);
    sim.screen().locate(24, 1);
    sim.screen().endLine();
    EXPECT_EQ(sim.pc.rowText(23), std::string(79, 'X') + " ") << pageStart;
    EXPECT_EQ(sim.pc.rowTextTrimmed(24), "");
    EXPECT_EQ(sim.pc.memory.readWord(platform::address::pageStart), pageStart);
  }
}

TEST(Scrolling, RowsAbove24MoveDownWithoutScrolling) {
  SimulatedConsole sim;
  int scrolls = 0;
  sim.screen().setScrollListener([&] { ++scrolls; });
  // Starting on row 1, 23 line ends reach row 24, the last row that can be reached this way
  // without a scroll; one more would call the listener.
  for (int line = 0; line < 23; ++line) {
    sim.screen().endLine();
  }
  expectPosition(sim, 24, 1);
  EXPECT_EQ(scrolls, 0);
}

struct FitCase {
  const char* name;
  int column;
  std::string text;
  int rowAfter;
  int columnAfter;
  int firstRow;  // where the text's first character lands
  int firstColumn;
};

std::ostream& operator<<(std::ostream& out, const FitCase& fit) {
  return out << fit.name;
}

// The fit rule compares the length of the text with the cells left in the row, counting the
// current column. A text that is too long starts in column 1 of the next row, unless the position
// is in column 1 already.
class FitRule : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitRule, ATextThatDoesNotFitTheRestOfTheRowStartsOnAFreshRow) {
  const auto& fit = GetParam();
  SimulatedConsole sim;
  sim.screen().locate(3, fit.column);
  sim.screen().printText(fit.text);
  expectPosition(sim, fit.rowAfter, fit.columnAfter);
  EXPECT_EQ(sim.pc.cell(fit.firstRow, fit.firstColumn).character, fit.text.front());
}

// From column 70 there are 11 cells left: the 14 characters of the first text go to row 4 and end
// before column 15, while 11 characters fit exactly and wrap after column 80. The 90 characters
// from column 40 start on row 4, fill it, and put 10 on row 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitRule,
    ::testing::Values(FitCase{"RoomTooSmall", 70, "Records read, ", 4, 15, 4, 1},
                      FitCase{"ExactlyTheRoom", 70, "Records re!", 4, 1, 3, 70},
                      FitCase{"WholeRowFromColumn1", 1, std::string(80, 'w'), 4, 1, 3, 1},
                      FitCase{"LongerThanARowFromColumn1", 1, std::string(158, 'p'), 4, 79, 3, 1},
                      FitCase{"LongerThanARowMidRow", 40, std::string(90, 'q'), 5, 11, 4, 1}),
    [](const ::testing::TestParamInfo<FitCase>& param) { return std::string(param.param.name); });

// The 80th character has already moved the position to row 2, so the line end leaves row 2 empty
// and goes on to row 3.
TEST(PrintText, ARowFilledFromColumn1ThenALineEndLeavesAnEmptyRow) {
  SimulatedConsole sim;
  sim.screen().printText(std::string(80, 'w'));
  sim.screen().endLine();
  sim.screen().printText("x");
  EXPECT_EQ(sim.pc.rowTextTrimmed(2), "");
  EXPECT_EQ(sim.pc.rowTextTrimmed(3), "x");
}

TEST(PrintText, TheStartScreenParagraphRunsOntoASecondRow) {
  SimulatedConsole sim;
  const std::string paragraph =
      "This program will take a text file and make two or more smaller files.  It's    very "
      "handy if you have a large text file that is too big for your file editor.";
  // The length matters for the rows checked below: 158 characters from column 1 fill row 1 with 80
  // and leave 78 for row 2.
  ASSERT_EQ(paragraph.size(), 158U);
  sim.screen().printText(paragraph);
  sim.screen().endLine();
  EXPECT_EQ(sim.pc.rowText(1), paragraph.substr(0, 80));
  EXPECT_EQ(sim.pc.rowTextTrimmed(2), paragraph.substr(80));
  expectPosition(sim, 3, 1);
}

// An empty text must return before the fit rule and the wrap are considered, otherwise printing
// nothing in column 80 could move the position.
TEST(PrintText, TheEmptyTextPrintsNothingEvenAtTheEndOfARow) {
  SimulatedConsole sim;
  sim.screen().locate(2, 80);
  sim.screen().printText("");
  expectPosition(sim, 2, 80);
  sim.screen().endLine();
  expectPosition(sim, 3, 1);
}

TEST(PrintText, TabsGoToTheNextMultipleOf8WithAtLeastOneBlank) {
  SimulatedConsole sim;
  auto& screen = sim.screen();
  // The 'a' leaves the position in column 2, 0-based 1; the next multiple of 8 is 8, which is
  // column 9.
  screen.printText("a\tb");
  EXPECT_EQ(sim.pc.cell(1, 9).character, 'b');
  screen.locate(2, 8);
  screen.printText("\tc");  // column 8 is 0-based 7: one blank
  EXPECT_EQ(sim.pc.cell(2, 9).character, 'c');
  screen.locate(3, 9);
  screen.printText("\td");  // already on a stop: a whole stop of blanks
  EXPECT_EQ(sim.pc.cell(3, 17).character, 'd');
  screen.locate(4, 76);
  screen.printText("\te");  // the last stop of the row is the start of the next
  EXPECT_EQ(sim.pc.cell(5, 1).character, 'e');
}

// Column 79 has two cells left for three characters. The fitted form would start on row 2, but
// this one writes 'a' and 'b' there and carries the 'c' over to the next row.
TEST(PrintTextUnfitted, RunsOnFromWhereverThePositionIs) {
  SimulatedConsole sim;
  sim.screen().locate(1, 79);
  sim.screen().printTextUnfitted("abc");
  EXPECT_EQ(sim.pc.rowText(1).substr(78), "ab");
  EXPECT_EQ(sim.pc.cell(2, 1).character, 'c');
}

// A text is written a run of cells at a time; the screen, the position and the scrolls must be
// those of writing its characters one by one (tabs as blanks up to the next stop).
struct RunCase {
  const char* name;
  int row, column;
  std::string text;
};

std::ostream& operator<<(std::ostream& out, const RunCase& run) {
  return out << run.name;
}

class TextRuns : public ::testing::TestWithParam<RunCase> {};

// The slow console serves as the reference: it sends the characters through putScreenChar one at a
// time, and the comparison takes in characters, attributes, state, hardware cursor and number of
// scrolls.
TEST_P(TextRuns, ComeOutAsTheirCharactersOneByOne) {
  const auto& run = GetParam();
  SimulatedConsole byRuns;
  SimulatedConsole byCharacters;
  int scrollsByRuns = 0;
  int scrollsByCharacters = 0;
  for (auto* sim : {&byRuns, &byCharacters}) {
    fillScreen(*sim);
    sim->screen().setColor(14, 1);
    sim->screen().locate(run.row, run.column);
  }
  // The listeners are attached after both screens are filled and positioned, so the counters start
  // at zero with the text under test.
  byRuns.screen().setScrollListener([&] { ++scrollsByRuns; });
  byCharacters.screen().setScrollListener([&] { ++scrollsByCharacters; });

  byRuns.screen().printTextUnfitted(run.text);
  auto& screen = byCharacters.screen();
  for (const char character : run.text) {
    if (character != '\t') {
      screen.putScreenChar(static_cast<std::uint8_t>(character));
      continue;
    }
    // A tab gives at least one blank, even from a stop, hence the test at the end of the loop.
    // When a blank fills column 80 the position wraps to column 1, which is 0-based 0 and ends the
    // loop, so a tab does not run on into the next row.
    do {
      screen.putScreenChar(' ');
    } while ((screen.state().cursorColumn - 1) % 8 != 0);
  }

  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(byRuns.pc.cell(row, column), byCharacters.pc.cell(row, column))
          << "row " << row << ", column " << column;
    }
  }
  EXPECT_EQ(byRuns.screen().state(), screen.state());
  expectPosition(byRuns, screen.state().cursorRow, screen.state().cursorColumn);
  EXPECT_EQ(scrollsByRuns, scrollsByCharacters);
}

// The lengths are chosen around the row ends: from column 71, nine characters leave the position
// in column 80 and ten wrap it. From row 25, column 75, six characters fit, then rows 1 to 24
// scroll and the remaining four go to row 24.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextRuns,
    ::testing::Values(RunCase{"short", 3, 5, "Creating DATA.001"},
                      RunCase{"reachesTheLastColumn", 3, 71, "012345678"},
                      RunCase{"endsTheRow", 3, 71, "0123456789"},
                      RunCase{"acrossRows", 10, 60, std::string(170, 'q')},
                      RunCase{"scrollsFromRow24", 24, 50, std::string(100, 's')},
                      RunCase{"fromRow25", 25, 75, "abcdefghij"},
                      RunCase{"controlCodes", 24, 76, "ab\rcd\nef\x1C\x1Dg\x07h\x08\x1Bi"},
                      RunCase{"tabs", 23, 70, "a\tb\t\tc\td"},
                      RunCase{"controlsAfterLongRuns", 12, 1,
                              "0123456789\x1C"
                              "abcdefghij\rklmnopqrstuvwxyz0123\x07rest of it\x1C"},
                      RunCase{"highCodes", 12, 3,
                              "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\x1D\xFF"},
                      RunCase{"formFeed", 5, 5, "xy\x0Cz"}),
    [](const auto& param) { return std::string(param.param.name); });

// A print statement handed over as one list of items must leave the screen, the position and
// the scrolls as printing its items one by one with printText does, whether or not it fits
// the row.

// Two consoles on the same filled screen, from the same position in the same colours: one prints
// a statement together, the other its items one by one. Afterwards both must be the same.
class TogetherAndInTurn {
 public:
  // The listeners capture this object, so it must stay where it was built and not be copied or
  // moved while the consoles are in use. Both screens are prepared before the listeners are set,
  // which keeps the preparation out of the counts.
  TogetherAndInTurn(std::uint8_t videoMode, int row, int column)
      : together(platform::sim::Config{.initialVideoMode = videoMode}),
        inTurn(platform::sim::Config{.initialVideoMode = videoMode}) {
    for (auto* sim : {&together, &inTurn}) {
      fillScreen(*sim);
      sim->screen().setColor(14, 1);
      sim->screen().locate(row, column);
    }
    together.screen().setScrollListener([this] { ++scrollsTogether_; });
    inTurn.screen().setScrollListener([this] { ++scrollsInTurn_; });
  }

  void expectTheSame() {
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= together.pc.columns(); ++column) {
        // A failed ASSERT leaves this function alone, not the test that called it: the first
        // differing cell is reported and the checks of state, position and scrolls are skipped.
        ASSERT_EQ(together.pc.cell(row, column), inTurn.pc.cell(row, column))
            << "row " << row << ", column " << column;
      }
    }
    EXPECT_EQ(together.screen().state(), inTurn.screen().state());
    expectPosition(together, inTurn.screen().state().cursorRow,
                   inTurn.screen().state().cursorColumn);
    EXPECT_EQ(scrollsTogether_, scrollsInTurn_);
  }

  SimulatedConsole together;
  SimulatedConsole inTurn;

 private:
  int scrollsTogether_ = 0;
  int scrollsInTurn_ = 0;
};

struct ItemsCase {
  const char* name;
  int row, column;
  std::vector<std::string> items;
  std::uint8_t videoMode = 3;  // 80 columns; 1 has 40
};

std::ostream& operator<<(std::ostream& out, const ItemsCase& items) {
  return out << items.name;
}

class PrintItems : public ::testing::TestWithParam<ItemsCase> {};

// The statement of a case's items, as a statement of that many text items is written.
template <std::size_t count>
void printStatement(Screen& screen, const std::vector<std::string_view>& items) {
  // printItems takes its items as separate arguments, so their number has to be known when
  // compiling. The index sequence 0 to count - 1 is expanded into items[0], items[1] and so on,
  // and the caller must pass at least count items.
  [&]<std::size_t... at>(std::index_sequence<at...>) {
    screen.printItems(items[at]...);
  }
  (std::make_index_sequence<count>{});
}

void printStatement(Screen& screen, const std::vector<std::string_view>& items) {
  using Statement = void (*)(Screen&, const std::vector<std::string_view>&);
  // The table turns a number of items known at run time into the matching template instance, with
  // the number as the index. A case with more than seven items needs a further entry here.
  static constexpr std::array<Statement, 8> statements{
      &printStatement<0>, &printStatement<1>, &printStatement<2>, &printStatement<3>,
      &printStatement<4>, &printStatement<5>, &printStatement<6>, &printStatement<7>};
  // ASSERT_LT returns from this function when it fails, so the table is not read past its end and
  // nothing is printed.
  ASSERT_LT(items.size(), statements.size()) << "a case with more items than statements here";
  statements.at(items.size())(screen, items);
}

TEST_P(PrintItems, ComeOutAsTheItemsPrintedInTurn) {
  const auto& statement = GetParam();
  TogetherAndInTurn both(statement.videoMode, statement.row, statement.column);
  // The views point into the strings of the test parameter, which outlives them; the same strings
  // are then printed in turn as the reference.
  const std::vector<std::string_view> items(statement.items.begin(), statement.items.end());
  printStatement(both.together.screen(), items);
  for (const auto& item : statement.items) {
    both.inTurn.screen().printText(item);
  }
  both.expectTheSame();
}

const std::vector<std::string> progressItems{
    "Creating ", "DATA.001", "    ", " 1 ", "Records read, ", " 57 ", " Bytes written   "};
// 68 cells: a count of seven digits and a full piece.
const std::vector<std::string> longProgressItems{
    "Creating ", "DATA.001", "    ", " 1234567 ", "Records read, ", " 24574 ", " Bytes written   "};

// In lastItemDoesNotFit six items take 42 cells from column 30, which leaves 9 for an item of 17.
// In firstItemDoesNotFit the first item needs 9 and has 6. Control codes followed by a hexadecimal
// letter are written in octal, since an octal escape ends after three digits while \x1D would take
// in the C that follows.
INSTANTIATE_TEST_SUITE_P(
    Statements, PrintItems,
    ::testing::Values(
        ItemsCase{"progressLine", 3, 1, progressItems},
        // 70 cells from column 11: the last lands in column 80, and row 24 scrolls.
        ItemsCase{"endsRow24", 24, 11, progressItems},
        ItemsCase{"endsRow25", 25, 11, progressItems},
        ItemsCase{"lastItemDoesNotFit", 3, 30, progressItems},
        ItemsCase{"firstItemDoesNotFit", 7, 75, progressItems},
        ItemsCase{"emptyItems", 4, 80, {"", "", ""}}, ItemsCase{"noItems", 4, 80, {}},
        ItemsCase{"longItems", 5, 1, {std::string(70, 'x'), std::string(30, 'y')}},
        ItemsCase{"tab", 6, 1, {"Creating ", "AB\tC.001", "    ", " 1 "}},
        // Two cursor-left codes (1Dh) inside the name.
        ItemsCase{"controlCode", 6, 1, {"Creating ", "AB\035\035C.001", "    ", " 1 "}},
        ItemsCase{"highCodes", 8, 1, {"\xC9\xCD\xCD", "\xFF\x7F", "\xBB"}},
        // The codes are tested 16 at a time: a cursor-left code as the last of a
        // statement shorter than 16, and as the last of one longer than 16.
        ItemsCase{"controlCodeEndsAShortStatement", 9, 1, {"ab", "cdefghijklmn\035"}},
        ItemsCase{"controlCodeEndsALongStatement", 9, 1, {"abcdefghij", "klmnopqrs\035"}},
        ItemsCase{"controlCodeFirst", 9, 5, {"\035bcdefghijklmnopqrstu", "v"}},
        // 68 cells from column 13 end the row.
        ItemsCase{"sevenDigitCountEndsTheRow", 10, 13, longProgressItems},
        ItemsCase{"sevenDigitCountMidRow", 10, 14, longProgressItems},
        // On 40 columns the statement never fits: each item meets the fit rule.
        ItemsCase{"fortyColumnsFromColumn1", 3, 1, longProgressItems, 1},
        ItemsCase{"fortyColumnsFromRow24", 24, 1, progressItems, 1},
        ItemsCase{"fortyColumnsShortStatement", 5, 20, {"Creating ", "A.001"}, 1}),
    [](const auto& param) { return std::string(param.param.name); });

// The progress line as the split prints it, its counts set out in place, against its items in
// print form printed one by one.
struct ProgressCase {
  const char* name;
  int row, column;
  std::int64_t records, bytes;
  std::string piece = "DATA.001";
  std::uint8_t videoMode = 3;
};

std::ostream& operator<<(std::ostream& out, const ProgressCase& progress) {
  return out << progress.name;
}

class ProgressStatement : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressStatement, ComesOutAsItsItemsPrintedInTurn) {
  const auto& line = GetParam();
  TogetherAndInTurn both(line.videoMode, line.row, line.column);
  // The order and the text of these items must match the list printed in turn below. The name goes
  // in as a plain string_view, and some cases put a tab or a cursor-left code in it.
  both.together.screen().printItems(GlyphText("Creating "), std::string_view(line.piece),
                                    GlyphText("    "), PrintedInteger{line.records},
                                    GlyphText("Records read, "), PrintedInteger{line.bytes},
                                    GlyphText(" Bytes written   "));
  // The counts are turned into text by printForm, which does not use the console's own integer
  // code, so an error in the digits shows as well as one in the layout.
  for (const std::string& item :
       {std::string("Creating "), line.piece, std::string("    "), printForm(line.records),
        std::string("Records read, "), printForm(line.bytes), std::string(" Bytes written   ")}) {
    both.inTurn.screen().printText(item);
  }
  both.expectTheSame();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ProgressStatement,
    ::testing::Values(
        ProgressCase{"usual", 3, 1, 33000, 24574},
        // 68 cells from column 13 end the row; from column 14 the last item does not fit.
        ProgressCase{"endsTheRow", 24, 13, 1234567, 24574},
        ProgressCase{"lastItemDoesNotFit", 24, 14, 1234567, 24574},
        ProgressCase{"countDoesNotFit", 25, 30, 12, 345},
        ProgressCase{"largeCounts", 5, 1, 4294967296, -9},
        ProgressCase{"controlCodeInTheName", 6, 1, 1, 2, "AB\035C.001"},
        ProgressCase{"tabInTheName", 6, 1, 1, 2, "AB\tC.001"},
        ProgressCase{"fortyColumns", 24, 1, 77, 88, "DATA.001", 1}),
    [](const auto& param) { return std::string(param.param.name); });

struct IntegerCase {
  std::int64_t value;
  const char* printed;
};

std::ostream& operator<<(std::ostream& out, const IntegerCase& integer) {
  return out << integer.value;
}

class PrintInteger : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(PrintInteger, SignPositionDigitsAndATrailingBlank) {
  SimulatedConsole sim;
  // The brackets make the blanks of the print form visible to the comparison; without the closing
  // one, the trailing blank would be lost when the row text is trimmed.
  sim.screen().printText("[");
  sim.screen().printInteger(GetParam().value);
  sim.screen().printText("]");
  EXPECT_EQ(sim.pc.rowTextTrimmed(1), std::string("[") + GetParam().printed + "]");
}

// The same form when a print statement sets the integer out in place among its other items.
TEST_P(PrintInteger, TheSameFormAsAnItemOfAStatement) {
  SimulatedConsole sim;
  sim.screen().printItems(GlyphText("["), PrintedInteger{GetParam().value}, GlyphText("]"));
  EXPECT_EQ(sim.pc.rowTextTrimmed(1), std::string("[") + GetParam().printed + "]");
}

// The values sit on the edges of digit counts, such as 9 and 10 or 99 and 100, and on both sides
// of 32 bits. The lowest 64-bit value is included because its magnitude does not fit the signed
// type.
INSTANTIATE_TEST_SUITE_P(
    Forms, PrintInteger,
    ::testing::Values(
        IntegerCase{0, " 0 "}, IntegerCase{24574, " 24574 "}, IntegerCase{-7, "-7 "},
        IntegerCase{-32768, "-32768 "}, IntegerCase{32767, " 32767 "}, IntegerCase{1, " 1 "},
        IntegerCase{9, " 9 "}, IntegerCase{10, " 10 "}, IntegerCase{99, " 99 "},
        IntegerCase{100, " 100 "}, IntegerCase{-10, "-10 "}, IntegerCase{1000, " 1000 "},
        // Wider than a script integer, for the line count.
        IntegerCase{32768, " 32768 "}, IntegerCase{24500000, " 24500000 "},
        // Magnitudes of 32 bits and just past them.
        IntegerCase{4294967295, " 4294967295 "}, IntegerCase{4294967296, " 4294967296 "},
        IntegerCase{-4294967295, "-4294967295 "}, IntegerCase{-4294967296, "-4294967296 "},
        IntegerCase{429496729600, " 429496729600 "},
        // Where the count of digits changes, up to 19.
        IntegerCase{999999999, " 999999999 "}, IntegerCase{1000000000, " 1000000000 "},
        IntegerCase{999999999999999999, " 999999999999999999 "},
        IntegerCase{1000000000000000000, " 1000000000000000000 "},
        IntegerCase{std::numeric_limits<std::int64_t>::max(), " 9223372036854775807 "},
        IntegerCase{std::numeric_limits<std::int64_t>::min(), "-9223372036854775808 "}));

// The cells of a print form against the library's digits: every value below 10^6,
// then a stride through the magnitudes of 32 bits and over 10^8, where the method changes. The
// cells of a statement's form are written into a row of marked cells, and none past the form's
// own may change.
TEST(PrintInteger, FormsAgreeWithTheDecimalDigitsAcrossTheRange) {
  static constexpr std::uint8_t attribute = 0x1E;
  // The mark differs from the cells of the form in its attribute as well as its character, so any
  // write outside the form changes it visibly.
  static constexpr platform::VideoCell mark{'#', 0x55};
  const auto check = [](std::int64_t value) {
    const std::string expected = printForm(value);
    // The longest form is a sign, 19 digits and a blank, 21 cells. Starting one cell in, it leaves
    // at least one marked cell in front and two behind, so a write too far in either direction is
    // caught.
    std::array<platform::VideoCell, 24> row{};
    row.fill(mark);
    ItemCells(row.data() + 1, attribute).form(0, prepareIntegerForm(value));
    bool same = row[0] == mark;
    for (std::size_t at = 0; at < expected.size(); ++at) {
      same = same &&
             row[at + 1] == platform::VideoCell{static_cast<std::uint8_t>(expected[at]), attribute};
    }
    for (std::size_t at = expected.size() + 1; at < row.size(); ++at) {
      same = same && row[at] == mark;
    }
    // The failure is recorded here with the value, and the result is returned so that the
    // ASSERT_TRUE in the loops stops at the first wrong form.
    if (!same) {
      ADD_FAILURE() << "the print form of " << value;
    }
    return same;
  };
  for (std::int64_t value = 0; value < 1'000'000; ++value) {
    ASSERT_TRUE(check(value));
    ASSERT_TRUE(check(-value));
  }
  // The stride covers the range in some 630,000 steps instead of five billion, passing 10^8 and
  // 4294967296 on the way.
  for (std::int64_t value = 1'000'000; value < 5'000'000'000; value += 7'919) {
    ASSERT_TRUE(check(value));
    ASSERT_TRUE(check(-value));
  }
  // The values around 10^8 are taken one by one, because the stride above could step over an error
  // that shows just at the change.
  for (std::int64_t value = 99'999'000; value < 100'001'000; ++value) {
    ASSERT_TRUE(check(value));
  }
  // Past 10^16 the digits come in three parts.
  for (std::int64_t value = 9'999'999'999'999'000; value < 10'000'000'000'001'000; ++value) {
    ASSERT_TRUE(check(value));
    ASSERT_TRUE(check(-value));
  }
  // The bound of a third of the maximum keeps value * 3 + 1 from overflowing, while the last
  // values checked still reach 19 digits.
  for (std::int64_t value = 100'000'000; value < std::numeric_limits<std::int64_t>::max() / 3;
       value = value * 3 + 1) {
    ASSERT_TRUE(check(value));
    ASSERT_TRUE(check(-value));
  }
}

TEST(PrintInteger, TheFitRuleCountsTheTrailingBlank) {
  SimulatedConsole sim;
  // The form " 5 " needs three cells: from column 78 it fills the row exactly and wraps. From
  // column 79 the sign position and the digit would fit but the trailing blank would not, so the
  // whole form goes to row 4, with its digit in column 2.
  sim.screen().locate(1, 78);
  sim.screen().printInteger(5);
  EXPECT_EQ(sim.pc.cell(1, 79).character, '5');
  expectPosition(sim, 2, 1);
  sim.screen().locate(3, 79);
  sim.screen().printInteger(5);
  EXPECT_EQ(sim.pc.cell(4, 2).character, '5');
  expectPosition(sim, 4, 4);
}

TEST(FortyColumns, TextsWrapAtColumn40) {
  // Video mode 0 is the other mode with 40 columns. The 45 characters start in column 1, so they
  // are not moved to a fresh row but run over into row 2 and leave the position in column 6.
  SimulatedConsole sim(platform::sim::Config{.initialVideoMode = 0});
  ASSERT_EQ(sim.screen().state().screenWidth, 40);
  sim.screen().printText(std::string(45, 'k'));
  EXPECT_EQ(sim.pc.rowText(1), std::string(40, 'k'));
  EXPECT_EQ(sim.pc.rowTextTrimmed(2), std::string(5, 'k'));
  sim.screen().printText(std::string(36, 'm'));  // room 35: a fresh row
  EXPECT_EQ(sim.pc.rowTextTrimmed(3), std::string(36, 'm'));
}

}  // namespace
}  // namespace kvelit::console
