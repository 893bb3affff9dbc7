// The line editor, driven by key sequences on the simulated keyboard: the line it hands over,
// where the cursor stands and what the screen rows show.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "console_fixture.h"

namespace kvelit::console {
namespace {

using testing::pressKeys;
using testing::SimulatedConsole;

// Queues key sequences on the simulated keyboard, lets the entry read one line from them, and
// compares the stored line, its start and end positions, the screen rows and the recorded key
// waits. Keys must be queued before the read, which returns at Enter. A wait records the cursor's
// place and shape while a key was awaited, one per key, so the last belongs to Enter and an index
// counts keys from 0. Stored lines are taken from the buffer up to `length`, since the text handed
// over has lost its outer blanks.
std::string typedLine(const KeyboardEntry& entry) {
  const auto& buffer = entry.entry().lineBuffer;
  return std::string(buffer.begin(), buffer.begin() + entry.entry().length);
}

// Distinct characters, so that a shifted or misplaced one shows.
std::string sample(std::size_t length) {
  // The characters run from '0' to 'Z' and repeat after 43. None is a blank, comma, quote or
  // brace, so a sample can be pasted into a key sequence and comes back from readKeyboardLine as
  // one unshortened item.
  std::string text;
  for (std::size_t at = 0; at < length; ++at) {
    text += static_cast<char>('0' + at % 43);
  }
  return text;
}

// Behind the one-column prompt, character n of the line, counted from 0, stands in column n + 2,
// so after ABC the cursor is in column 5. line and row differ where a stored code shows no glyph.
struct EditorCase {
  const char* name;
  const char* keys;
  std::string line;  // the line as typed, before the item rules
  int cursorColumn;  // where the cursor stood while Enter was awaited, on row 1
  std::string row;   // row 1, trailing blanks left off; the prompt " " is column 1
};

std::ostream& operator<<(std::ostream& out, const EditorCase& edit) {
  return out << edit.keys;
}

class LineEditor : public ::testing::TestWithParam<EditorCase> {};

// typedLine is compared rather than the returned text, as a line such as Tab and A starts with
// blanks that the item rules take off. Enter must also end insert mode, whatever mode the keys
// left.
TEST_P(LineEditor, EditsTheLineOnTheScreen) {
  const auto& edit = GetParam();
  SimulatedConsole sim;
  pressKeys(sim.pc, edit.keys);
  sim.entry().readKeyboardLine(" ");
  EXPECT_EQ(typedLine(sim.entry()), edit.line);
  ASSERT_FALSE(sim.keyboard.waits.empty());
  EXPECT_EQ(sim.keyboard.waits.back().row, 1);
  EXPECT_EQ(sim.keyboard.waits.back().column, edit.cursorColumn);
  EXPECT_EQ(sim.pc.rowTextTrimmed(1), edit.row);
  EXPECT_EQ(sim.pc.cursorRow(), 2);
  EXPECT_EQ(sim.pc.cursorColumn(), 1);
  EXPECT_FALSE(sim.entry().insertMode());
}

// The X typed late in many cases shows both position and mode. AB, Left, Ins, Left, X gives XB
// because Left ended insert mode; had it lasted, the line would be XAB. After a backspace it does
// last: X goes in before C and gives AXC, where overwriting would give AX. The entry's tab stops
// are columns 8, 16 and so on: from column 2 six blanks lead to column 8, and from there eight
// more to column 16.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditor,
    ::testing::Values(
        EditorCase{"Typed", "ABC{Enter}", "ABC", 5, " ABC"},
        EditorCase{"OverwriteIsTheStartMode", "ABC{Left}{Left}X{Enter}", "AXC", 4, " AXC"},
        EditorCase{"OverwritePastTheEndExtends", "ABC{Left}XY{Enter}", "ABXY", 6, " ABXY"},
        EditorCase{"InsertWithIns", "ABC{Left}{Left}{Ins}X{Enter}", "AXBC", 4, " AXBC"},
        EditorCase{"InsertWithCtrlR", "AB{Left}{^R}X{Enter}", "AXB", 4, " AXB"},
        EditorCase{"InsertAtTheEndAppends", "{Ins}AB{Enter}", "AB", 4, " AB"},
        EditorCase{"InsTwiceIsOverwrite", "AB{Left}{Ins}{Ins}X{Enter}", "AX", 4, " AX"},
        EditorCase{"LeftLeavesInsertMode", "AB{Left}{Ins}{Left}X{Enter}", "XB", 3, " XB"},
        EditorCase{"EndLeavesInsertMode", "ABC{Left}{Left}{Ins}{End}{Left}X{Enter}", "ABX", 5,
                   " ABX"},
        EditorCase{"BackspaceKeepsInsertMode", "ABC{Left}{Ins}{BS}X{Enter}", "AXC", 4, " AXC"},
        EditorCase{"BackspaceAtTheEnd", "ABC{BS}{Enter}", "AB", 4, " AB"},
        EditorCase{"BackspaceInside", "ABC{Left}{BS}{Enter}", "AC", 3, " AC"},
        EditorCase{"BackspaceAtTheStart", "{BS}A{Enter}", "A", 3, " A"},
        EditorCase{"Del", "ABC{Left}{Left}{Del}{Enter}", "AC", 3, " AC"},
        EditorCase{"CtrlBackspace", "ABC{Left}{Left}{CtrlBS}{Enter}", "AC", 3, " AC"},
        EditorCase{"DelAtTheEnd", "ABC{Del}{Enter}", "ABC", 5, " ABC"},
        EditorCase{"LeftAtTheStart", "{Left}A{Enter}", "A", 3, " A"},
        EditorCase{"RightAtTheEnd", "A{Right}B{Enter}", "AB", 4, " AB"},
        EditorCase{"RightInside", "ABC{Left}{Left}{Right}X{Enter}", "ABX", 5, " ABX"},
        EditorCase{"ControlCodesMoveLikeArrows", "ABC{^]}{^]}{^\\}X{Enter}", "ABX", 5, " ABX"},
        EditorCase{"Esc", "ABC{Esc}D{Enter}", "D", 3, " D"},
        EditorCase{"CtrlEndErasesToTheEnd", "ABCD{Left}{Left}{CtrlEnd}{Enter}", "AB", 4, " AB"},
        EditorCase{"CtrlEErasesToTheEnd", "ABCD{Left}{Left}{Left}{^E}Z{Enter}", "AZ", 4, " AZ"},
        // After Ctrl-End the line ends at the cursor: End, Right and Del act on what is left.
        EditorCase{"EndAfterCtrlEndGoesToTheNewEnd", "ABCD{Left}{Left}{CtrlEnd}{Left}{End}X{Enter}",
                   "ABX", 5, " ABX"},
        EditorCase{"RightAfterCtrlEndStopsAtTheNewEnd", "ABCD{Left}{Left}{CtrlEnd}{Right}X{Enter}",
                   "ABX", 5, " ABX"},
        EditorCase{"DelAfterCtrlEndActsOnTheShortenedLine",
                   "ABCD{Left}{Left}{CtrlEnd}{Left}{Del}{End}X{Enter}", "AX", 4, " AX"},
        EditorCase{"DelAtTheNewEndAfterCtrlEndDoesNothing",
                   "ABCD{Left}{Left}{CtrlEnd}{Del}{End}X{Enter}", "ABX", 5, " ABX"},
        EditorCase{"EndGoesToTheEnd", "ABCD{Left}{Left}{Left}{End}E{Enter}", "ABCDE", 7, " ABCDE"},
        EditorCase{"CtrlNGoesToTheEnd", "ABCD{Left}{Left}{^N}E{Enter}", "ABCDE", 7, " ABCDE"},
        EditorCase{"TabFromColumn2", "{Tab}A{Enter}", "      A", 9, "       A"},
        EditorCase{"TabFromColumn8", "ABCDEF{Tab}G{Enter}", "ABCDEF        G", 17,
                   " ABCDEF        G"},
        EditorCase{"TabInInsertMode", "AB{Left}{Ins}{Tab}{Enter}", "A     B", 8, " A     B"},
        EditorCase{"CtrlGIsStoredButNotShown", "A{^G}B{Enter}", "A\aB", 4, " AB"},
        EditorCase{"CtrlPgDnIsATypedCharacter", "{CtrlPgDn}{Enter}", "\x01", 3, " \x01"},
        EditorCase{"RefusedKeysChangeNothing", "A{^F}{Home}{Up}{F1}B{Enter}", "AB", 4, " AB"}),
    [](const ::testing::TestParamInfo<EditorCase>& param) {
      return std::string(param.param.name);
    });

TEST(LineEditorRows, ATypedLineWrapsAtTheEndOfTheRow) {
  SimulatedConsole sim;
  const auto text = sample(85);
  pressKeys(sim.pc, text + "{Enter}");
  EXPECT_EQ(sim.entry().readKeyboardLine(" "), text);
  EXPECT_EQ(sim.pc.rowText(1), std::string(" ").append(text, 0, 79));
  EXPECT_EQ(sim.pc.rowTextTrimmed(2), text.substr(79));
  EXPECT_EQ(sim.entry().entry().start, (ScreenPosition{1, 2}));
  EXPECT_EQ(sim.entry().entry().end, (ScreenPosition{2, 7}));
  EXPECT_EQ(sim.pc.cursorRow(), 3);
}

TEST(LineEditorRows, LeftFromColumn1GoesToTheEndOfTheRowAbove) {
  SimulatedConsole sim;
  const auto text = sample(80);
  // Keys 0 to 79 are the characters, so wait 81 is the second Left, at row 2, column 1, and wait
  // 82 is the X, at row 1, column 80. That cell holds character 78, the one replaced.
  pressKeys(sim.pc, text + "{Left}{Left}X{Enter}");
  sim.entry().readKeyboardLine(" ");
  EXPECT_EQ(sim.keyboard.waits.at(81).row, 2);
  EXPECT_EQ(sim.keyboard.waits.at(81).column, 1);
  EXPECT_EQ(sim.keyboard.waits.at(82).row, 1);
  EXPECT_EQ(sim.keyboard.waits.at(82).column, 80);
  EXPECT_EQ(sim.pc.cell(1, 80).character, 'X');
  EXPECT_EQ(typedLine(sim.entry()), text.substr(0, 78) + "X" + text.substr(79));
}

TEST(LineEditorRows, EnterOnTheFirstRowOfATwoRowLineHandsOverTheWholeLine) {
  SimulatedConsole sim;
  const auto text = sample(85);
  std::string keys = text;
  // Six Lefts go from row 2, column 7 back to column 1, the seventh to row 1, column 80, and the
  // last three to column 77.
  for (int left = 0; left < 10; ++left) {
    keys += "{Left}";
  }
  pressKeys(sim.pc, keys + "{Enter}");
  EXPECT_EQ(sim.entry().readKeyboardLine(" "), text);
  EXPECT_EQ(sim.keyboard.waits.back().row, 1);
  EXPECT_EQ(sim.keyboard.waits.back().column, 77);
  // The line end goes to the line's own second row, and later output writes over it.
  EXPECT_EQ(sim.pc.cursorRow(), 2);
  EXPECT_EQ(sim.pc.cursorColumn(), 1);
  sim.screen().printText("later");
  EXPECT_EQ(sim.pc.rowTextTrimmed(2), "later" + text.substr(84));
}

TEST(LineEditorRows, TheEndPositionStepsBackFromColumn1ToTheRowAbove) {
  SimulatedConsole sim;
  const auto text = sample(79);  // ends in column 80: the end position is row 2, column 1
  // Key 79 is the backspace, so wait 80 is the one after it. With 78 characters left, End must go
  // to row 1, column 80 and not to the old end on row 2. Z fills the row again and sends the end
  // back to row 2, column 1.
  pressKeys(sim.pc, text + "{BS}{Left}{Left}{End}Z{Enter}");
  sim.entry().readKeyboardLine(" ");
  EXPECT_EQ(sim.keyboard.waits.at(80).column, 80);  // after the backspace
  EXPECT_EQ(sim.pc.cell(1, 80).character, 'Z');
  EXPECT_EQ(typedLine(sim.entry()), text.substr(0, 78) + "Z");
  EXPECT_EQ(sim.entry().entry().end, (ScreenPosition{2, 1}));
}

// A line across the boundary of rows 1 and 2, edited there: on a screen of 80 columns, and on
// one of 40, where the row above ends at column 40, so that moving left from column 1, and the
// end position stepping back from column 1, go there.
struct RowBoundaryCase {
  const char* name;
  int columns;        // of the screen
  std::size_t typed;  // characters of `sample` typed after the prompt " "
  int lefts;          // then this many Left arrows
  const char* keys;   // then these keys, and Enter
  std::string line;
  ScreenPosition end;
  ScreenPosition cursor;  // where the cursor stood while Enter was awaited
  std::optional<int> cursorStartLine = std::nullopt;  // its shape then, where it matters
};

std::ostream& operator<<(std::ostream& out, const RowBoundaryCase& edit) {
  return out << edit.name;
}

class RowBoundary : public ::testing::TestWithParam<RowBoundaryCase> {};

TEST_P(RowBoundary, EditsAcrossTheRowBoundary) {
  const auto& edit = GetParam();
  SimulatedConsole sim(platform::sim::Config{
      .initialVideoMode = static_cast<std::uint8_t>(edit.columns == 40 ? 1 : 3)});
  ASSERT_EQ(sim.screen().state().screenWidth, edit.columns);
  const auto width = static_cast<std::size_t>(edit.columns);
  std::string keys = sample(edit.typed);
  for (int left = 0; left < edit.lefts; ++left) {
    keys += "{Left}";
  }
  pressKeys(sim.pc, keys + edit.keys + "{Enter}");
  EXPECT_EQ(sim.entry().readKeyboardLine(" "), edit.line);
  const std::string shown = " " + edit.line;
  EXPECT_EQ(sim.pc.rowTextTrimmed(1), shown.substr(0, width));
  EXPECT_EQ(sim.pc.rowTextTrimmed(2), shown.size() > width ? shown.substr(width) : "");
  EXPECT_EQ(sim.entry().entry().end, edit.end);
  EXPECT_EQ(sim.keyboard.waits.back().row, edit.cursor.row);
  EXPECT_EQ(sim.keyboard.waits.back().column, edit.cursor.column);
  if (edit.cursorStartLine) {
    EXPECT_EQ(sim.keyboard.waits.back().cursorStartLine, *edit.cursorStartLine);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edits, RowBoundary,
    ::testing::Values(
        // Deleting moves the rest back across the boundary.
        RowBoundaryCase{"Del",
                        80,
                        85,
                        84,
                        "{Del}",
                        sample(85).substr(0, 1) + sample(85).substr(2),
                        {2, 6},
                        {1, 3}},
        // Ctrl-End on row 1 makes the end of row 1 the line's end, and blanks row 2.
        RowBoundaryCase{"CtrlEndOnTheFirstRowEndsTheLineThere",
                        80,
                        85,
                        10,
                        "{CtrlEnd}{Left}{Left}{Del}{End}{Right}XY",
                        sample(85).substr(0, 73) + sample(85).substr(74, 1) + "XY",
                        {1, 78},
                        {1, 78}},
        // Inserting pushes the rest onto the next row, with the insert cursor shown.
        RowBoundaryCase{"Ins",
                        80,
                        85,
                        84,
                        "{Ins}XY",
                        sample(85).substr(0, 1) + "XY" + sample(85).substr(1),
                        {2, 9},
                        {1, 5},
                        4},
        // The cursor on row 2, column 1: Backspace deletes the character in column 40 above.
        RowBoundaryCase{"BackspaceFromColumn1",
                        40,
                        45,
                        6,
                        "{BS}",
                        sample(38) + sample(45).substr(39),
                        {2, 6},
                        {1, 40}},
        // A line that ends in column 40 ends at row 2, column 1; shortened, at column 40.
        RowBoundaryCase{"BackspaceAtTheEndPullsTheEndToColumn40",
                        40,
                        39,
                        0,
                        "{BS}{Left}{End}Z",
                        sample(38) + "Z",
                        {2, 1},
                        {2, 1}},
        RowBoundaryCase{"DelPullsTheEndToColumn40",
                        40,
                        39,
                        39,
                        "{Del}{End}Z",
                        sample(39).substr(1) + "Z",
                        {2, 1},
                        {2, 1}},
        // Del in column 40 pulls the characters of row 2 up across the boundary.
        RowBoundaryCase{"DelInColumn40",
                        40,
                        45,
                        7,
                        "{Del}",
                        sample(38) + sample(45).substr(39),
                        {2, 6},
                        {1, 40}}),
    [](const ::testing::TestParamInfo<RowBoundaryCase>& param) {
      return std::string(param.param.name) + std::to_string(param.param.columns);
    });

TEST(LineEditorScrolling, EscAfterTheLineScrolledBlanksFromWhereItMovedTo) {
  SimulatedConsole sim;
  sim.screen().locate(22, 1);
  sim.screen().printText("keep");
  sim.screen().locate(24, 1);
  const auto text = sample(100);
  // Row 24 takes 79 characters, then the wrap scrolls the screen: the line now starts on row 23
  // and "keep" has moved up to row 21. If Esc blanked from row 24, where the entry began, the
  // first 79 characters would stay on the screen.
  pressKeys(sim.pc, text + "{Esc}X{Enter}");
  EXPECT_EQ(sim.entry().readKeyboardLine(" "), "X");
  EXPECT_EQ(sim.pc.rowTextTrimmed(21), "keep");
  EXPECT_EQ(sim.pc.rowTextTrimmed(22), "");
  EXPECT_EQ(sim.pc.rowTextTrimmed(23), " X");
  EXPECT_EQ(sim.pc.rowTextTrimmed(24), "");
  EXPECT_EQ(sim.entry().entry().start, (ScreenPosition{23, 2}));
  EXPECT_EQ(sim.pc.cursorRow(), 24);
}

TEST(LineEditorScrolling, AnInsertionThatScrollsBringsTheCursorBackToItsCharacter) {
  SimulatedConsole sim;
  sim.screen().locate(23, 1);
  const auto text = sample(158);  // fills row 23 from column 2 and row 24 up to column 79
  std::string keys = text;
  for (int left = 0; left < 100; ++left) {
    keys += "{Left}";
  }
  pressKeys(sim.pc, keys + "{Ins}X{Enter}");
  const auto longer = text.substr(0, 58) + "X" + text.substr(58);
  EXPECT_EQ(sim.entry().readKeyboardLine(" "), longer);
  EXPECT_EQ(sim.pc.rowText(22), std::string(" ").append(longer, 0, 79));
  EXPECT_EQ(sim.pc.rowText(23), longer.substr(79));
  EXPECT_EQ(sim.keyboard.waits.back().row, 22);
  EXPECT_EQ(sim.keyboard.waits.back().column, 61);
  EXPECT_EQ(sim.entry().entry().start, (ScreenPosition{22, 2}));
  EXPECT_EQ(sim.entry().entry().end, (ScreenPosition{24, 1}));
}

// The refused Z does not end the entry: Enter still hands over the 255 characters before it.
TEST(LineLimits, The256thCharacterIsRefused) {
  SimulatedConsole sim;
  const auto text = sample(255);
  pressKeys(sim.pc, text + "Z{Enter}");
  EXPECT_EQ(sim.entry().readKeyboardLine(" "), text);
  EXPECT_EQ(sim.entry().entry().length, 255);
}

TEST(LineLimits, InsertingIntoAFullLineIsRefusedButOverwritingIsNot) {
  SimulatedConsole sim;
  const auto text = sample(255);
  // The cursor is on character 253. An inserted Z would make 256 characters and is dropped; the
  // second Ins returns to overwriting, where Y replaces that character and the length stays 255.
  pressKeys(sim.pc, text + "{Left}{Left}{Ins}Z{Ins}Y{Enter}");
  EXPECT_EQ(sim.entry().readKeyboardLine(" "), text.substr(0, 253) + "Y" + text.substr(254));
  EXPECT_EQ(sim.entry().entry().length, 255);
}

struct TabLimitCase {
  const char* prompt;
  std::size_t typed;
  std::size_t lengthAfterTab;
};

std::ostream& operator<<(std::ostream& out, const TabLimitCase& tab) {
  return out << tab.typed << " characters after the prompt [" << tab.prompt << "]";
}

class TabLimit : public ::testing::TestWithParam<TabLimitCase> {};

// The length is read from the entry, as trailing blanks are not part of the text handed over. A
// refused tab adds none of its blanks.
TEST_P(TabLimit, ATabThatWouldReach255IsRefused) {
  const auto& tab = GetParam();
  SimulatedConsole sim;
  pressKeys(sim.pc, sample(tab.typed) + "{Tab}{Enter}");
  sim.entry().readKeyboardLine(tab.prompt);
  EXPECT_EQ(sim.entry().entry().length, tab.lengthAfterTab);
}

// A tab is accepted while the length after it stays below 255: 250 and four blanks make 254, but
// 250 and five are refused, although a typed character may be the 255th. The start column comes
// from prompt and line together: 1 + 250 cells fill three rows and 11 cells of the next, so the
// tab starts in column 12.
INSTANTIATE_TEST_SUITE_P(
    Lengths, TabLimit,
    ::testing::Values(TabLimitCase{" ", 250, 254},   // column 12: four blanks
                      TabLimitCase{"", 250, 250},    // column 11: five blanks
                      TabLimitCase{"", 254, 254},    // column 15: one blank, still refused
                      TabLimitCase{"  ", 254, 254},  // column 17: seven blanks
                      TabLimitCase{"", 240, 247}));  // column 1: seven blanks

}  // namespace
}  // namespace kvelit::console
