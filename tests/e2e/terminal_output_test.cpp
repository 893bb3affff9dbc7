// What the real program writes to terminals of every kind: short terminals show the prompt
// with the cursor on it; a terminal without cursor addressing gets lines without any escape
// sequence; a locale that is not UTF-8 gets no byte outside its set; the terminal's history
// keeps every row that scrolled off.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "split_files.h"
#include "tmux_session.h"

namespace kvelit::e2e {
namespace {

// 47 characters, without the blank that follows it on the screen: the cursor column 48 awaited in
// the history test comes from this length.
constexpr std::string_view namePrompt = "Please enter the file name (without extension):";

// Columns come first, as in the constructor of KvelitRun, while the cursor's position is a pair
// with the row first.
struct Size {
  int columns;
  int rows;
};

class PromptOnATerminalOfSize : public ::testing::TestWithParam<Size> {};

// The row of the pane's cursor, as text.
std::string cursorRowText(TmuxSession& screen) {
  // The rows and the cursor are fetched one after the other, so a program still writing can move
  // the cursor in between. Callers therefore repeat this inside waitUntil and compare columns only
  // once the row has the expected end.
  const auto rows = screen.capture();
  const auto row = static_cast<std::size_t>(screen.cursor().first);
  // A cursor row outside the captured rows gives an empty text, which matches no prompt: a wait
  // tries again instead of reading past the end.
  return row < rows.size() ? rows[row] : "";
}

TEST_P(PromptOnATerminalOfSize, ThePromptRowIsInSightWithTheCursorOnIt) {
  if (!tmuxAvailable()) {
    GTEST_SKIP() << "tmux is not installed: no end-to-end runs";
  }
  KvelitRun run(GetParam().columns, GetParam().rows);
  run.start();
  auto& screen = run.screen();
  // Names not found bring the prompt back lower each time, down to the last scrolling row.
  for (int round = 0; round < 5; ++round) {
    // Only the end of the row is compared, since 47 characters do not fit the terminal of 40
    // columns. The parenthesis tells this prompt from the one for the extension, which ends with
    // "extension:" and not "extension):".
    ASSERT_TRUE(waitUntil([&] { return cursorRowText(screen).ends_with("):"); }))
        << screen.screenText();
    // Columns count from 0 and the captured row lacks the blank after the colon. At 80 columns the
    // row has 47 characters, the blank stands in column 47 and the cursor in 48.
    EXPECT_EQ(screen.cursor().second, static_cast<int>(cursorRowText(screen).size()) + 1);
    screen.typeText("NOPE");
    ASSERT_TRUE(waitUntil([&] { return cursorRowText(screen).ends_with("): NOPE"); }))
        << "typed where it can be seen\n"
        << screen.screenText();
    // With NOPE typed the row ends in a letter, so nothing is missing from its length: 47 + 1 + 4
    // = 52 characters, cursor in column 52.
    EXPECT_EQ(screen.cursor().second, static_cast<int>(cursorRowText(screen).size()));
    screen.sendKeys({"Enter"});
    ASSERT_TRUE(waitUntil([&] { return cursorRowText(screen).ends_with("extension:"); }))
        << screen.screenText();
    screen.typeText("TXT");
    screen.sendKeys({"Enter"});
    // From the second round on, the message of an earlier round may still be on the screen and
    // satisfy this at once. The wait for the name prompt on the cursor's row, at the top of the
    // loop and after it, is what keeps the rounds in step.
    ASSERT_TRUE(screen.waitForText("File not found")) << screen.screenText();
  }
  ASSERT_TRUE(waitUntil([&] { return cursorRowText(screen).ends_with("):"); }))
      << screen.screenText();
  EXPECT_TRUE(screen.cursorVisible());
  screen.sendKeys({"C-c"});
  ASSERT_TRUE(run.waitForEnd()) << screen.screenText();
  EXPECT_EQ(run.modesAfter(), run.modesBefore());
}

INSTANTIATE_TEST_SUITE_P(CommonSizes, PromptOnATerminalOfSize,
                         ::testing::Values(Size{80, 24}, Size{80, 12}, Size{60, 20}, Size{40, 6}),
                         [](const auto& param) {
                           return std::to_string(param.param.columns) + "x" +
                                  std::to_string(param.param.rows);
                         });

TEST(TerminalOutput, ATerminalTooSmallSaysSoAndTheRunGoesOnAfterAResize) {
  if (!tmuxAvailable()) {
    GTEST_SKIP() << "tmux is not installed: no end-to-end runs";
  }
  KvelitRun run(30, 10);
  run.start();
  auto& screen = run.screen();
  // The note in the form that fits 30 columns, whole.
  ASSERT_TRUE(screen.waitForText("Too small: 40x2 needed")) << screen.screenText();
  EXPECT_FALSE(screen.screenContains("Please enter")) << "no garbage";
  screen.resize(80, 25);
  ASSERT_TRUE(screen.waitForText(namePrompt)) << screen.screenText();
  EXPECT_TRUE(screen.screenContains("Enjoy!"));
  EXPECT_FALSE(screen.screenContains("40x2 needed"));
  screen.sendKeys({"C-c"});
  ASSERT_TRUE(run.waitForEnd()) << screen.screenText();
}

// A terminal without cursor addressing: the dialogue as lines, typed text included.
struct Environment {
  const char* name;
  // tmux sets TERM itself for the programs in its pane, so the variable is changed or removed by
  // env at the launch of the program.
  std::vector<std::string> launcher;
};

class TerminalWithoutAddressing : public ::testing::TestWithParam<Environment> {};

TEST_P(TerminalWithoutAddressing, GetsLinesWithoutAnyEscapeSequence) {
  if (!tmuxAvailable()) {
    GTEST_SKIP() << "tmux is not installed: no end-to-end runs";
  }
  KvelitRun run(80, 25);
  run.setLauncher(GetParam().launcher);
  run.start();
  auto& screen = run.screen();
  ASSERT_TRUE(screen.waitForText(namePrompt)) << screen.screenText();
  screen.typeText("NOPE");
  screen.sendKeys({"Enter"});
  ASSERT_TRUE(screen.waitForText("Please enter the file extension:")) << screen.screenText();
  screen.typeText("TXT");
  screen.sendKeys({"Enter"});
  ASSERT_TRUE(screen.waitForText("File not found")) << screen.screenText();
  screen.sendKeys({"C-c"});
  ASSERT_TRUE(run.waitForEnd()) << screen.screenText();
  EXPECT_EQ(run.modesAfter(), run.modesBefore());

  // Taken after the end of the run, so that it holds everything written. The screen cannot serve
  // here: tmux acts on escape sequences and does not show them.
  const std::string output = run.output();
  EXPECT_NE(output.find("Enjoy!"), std::string::npos);
  EXPECT_NE(output.find("Please enter the file name (without extension): NOPE\r\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("File not found"), std::string::npos);
  EXPECT_EQ(output.find('\x1b'), std::string::npos) << "an escape sequence in: " << output;
}

INSTANTIATE_TEST_SUITE_P(Terms, TerminalWithoutAddressing,
                         ::testing::Values(Environment{"dumb", {"env", "TERM=dumb"}},
                                           Environment{"unset", {"env", "-u", "TERM"}}),
                         [](const auto& param) { return std::string(param.param.name); });

// On a terminal without cursor addressing the row is written again after each edit: the pane
// shows the line as the program has it, the cursor where the program's is, and the name split
// is the one shown.
TEST(TerminalOutput, WithoutCursorAddressingTheEditedRowReadsAsTheLineUsed) {
  if (!tmuxAvailable()) {
    GTEST_SKIP() << "tmux is not installed: no end-to-end runs";
  }
  KvelitRun run(80, 25);
  run.setLauncher({"env", "TERM=dumb"});
  run.workDirectory().write("AX.TXT", "alpha\r\n\x1a");
  run.start();
  auto& screen = run.screen();
  ASSERT_TRUE(screen.waitForText(namePrompt)) << screen.screenText();
  struct Edit {
    std::string_view key;  // a tmux key name, or text when it is more than one character long
    std::string typed;     // the line after it
    int cursor;            // the cursor's column in the line
  };
  const std::vector<Edit> edits = {
      {"AB", "AB", 2},   {"Left", "AB", 1}, {"X", "AX", 2},  {"BSpace", "A", 1},
      {"CD", "ACD", 3},  {"Escape", "", 0}, {"QX", "QX", 2}, {"Left", "QX", 1},
      {"Left", "QX", 0}, {"IC", "QX", 0},   {"A", "AQX", 1}, {"DC", "AX", 1},
  };
  const int typedFrom = static_cast<int>(namePrompt.size()) + 1;
  for (const Edit& edit : edits) {
    if (edit.key.size() == 1 || edit.key == "AB" || edit.key == "CD" || edit.key == "QX") {
      screen.typeText(edit.key);
    } else {
      screen.sendKeys({edit.key});
    }
    const std::string row = std::string(namePrompt) + (edit.typed.empty() ? "" : " " + edit.typed);
    EXPECT_TRUE(waitUntil([&] {
      return cursorRowText(screen) == row && screen.cursor().second == typedFrom + edit.cursor;
    })) << "after "
        << edit.key << ": the row reads '" << cursorRowText(screen) << "', the cursor at column "
        << screen.cursor().second;
  }
  screen.sendKeys({"Enter"});
  ASSERT_TRUE(screen.waitForText("Please enter the file extension:")) << screen.screenText();
  screen.typeText("TXT");
  screen.sendKeys({"Enter"});
  ASSERT_TRUE(screen.waitForText("Creating AX.001")) << screen.screenText();
  screen.sendKeys({"Enter"});
  ASSERT_TRUE(run.waitForEnd()) << screen.screenText();
  EXPECT_EQ(run.exitStatus(), 0);
  EXPECT_EQ(run.workDirectory().fileNames(), (std::vector<std::string>{"AX.001", "AX.TXT"}));
  EXPECT_EQ(run.output().find('\x1b'), std::string::npos) << "an escape sequence";
}

// GNU screen drops 24-bit colour sequences, and a shell in it often inherits COLORTERM from the
// terminal that runs screen: there the colours come from the terminal's description.
struct ColourEnvironment {
  const char* name;
  std::vector<std::string> launcher;
  bool trueColour;
};

class ColoursUnder : public ::testing::TestWithParam<ColourEnvironment> {};

TEST_P(ColoursUnder, AreThoseTheTerminalShows) {
  if (!tmuxAvailable()) {
    GTEST_SKIP() << "tmux is not installed: no end-to-end runs";
  }
  KvelitRun run(80, 25);
  run.setLauncher(GetParam().launcher);
  run.start();
  ASSERT_TRUE(run.screen().waitForText(namePrompt)) << run.screen().screenText();
  run.screen().sendKeys({"C-c"});
  ASSERT_TRUE(run.waitForEnd()) << run.screen().screenText();
  const std::string output = run.output();
  EXPECT_NE(output.find("\x1b[0;"), std::string::npos) << "no colours at all";
  EXPECT_EQ(output.find(";48;2;") != std::string::npos, GetParam().trueColour);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, ColoursUnder,
    ::testing::Values(
        ColourEnvironment{
            "GnuScreenByTerm", {"env", "-u", "TMUX", "TERM=screen", "COLORTERM=truecolor"}, false},
        ColourEnvironment{"GnuScreen256ByTerm",
                          {"env", "-u", "TMUX", "TERM=screen-256color", "COLORTERM=truecolor"},
                          false},
        ColourEnvironment{"GnuScreenBySty",
                          {"env", "-u", "TMUX", "TERM=xterm-256color", "STY=4242.pts-1.host",
                           "COLORTERM=truecolor"},
                          false},
        // The same terminal outside screen does show them, and so does tmux's.
        ColourEnvironment{
            "Xterm", {"env", "-u", "TMUX", "TERM=xterm-256color", "COLORTERM=truecolor"}, true},
        ColourEnvironment{"Tmux", {"env", "TERM=screen", "COLORTERM=truecolor"}, true}),
    [](const auto& param) { return std::string(param.param.name); });

// After the end the shell's lines follow the program's last row on the terminal's own
// background, not on the screen's blue: after an empty name, and after the break key, which
// leaves the blue rows below it.
TEST(TerminalOutput, AfterTheEndTheRowsBelowAreInTheTerminalsOwnColours) {
  if (!tmuxAvailable()) {
    GTEST_SKIP() << "tmux is not installed: no end-to-end runs";
  }
  for (const auto& [key, lastRowText] :
       {std::pair{"Enter", "No file name entered"}, std::pair{"C-c", "*Break*"}}) {
    const std::string lastText = lastRowText;
    KvelitRun run(80, 25);
    run.start();
    auto& screen = run.screen();
    ASSERT_TRUE(screen.waitForText(namePrompt)) << screen.screenText();
    screen.sendKeys({key});
    ASSERT_TRUE(run.waitForEnd()) << screen.screenText();
    EXPECT_EQ(run.exitStatus(), 0);
    const auto rows = screen.captureWithTrailingBlanks();
    const auto cursorRow = static_cast<std::size_t>(screen.cursor().first);
    const auto listing = [&rows] {
      std::string text;
      for (const auto& row : rows) {
        text += row + "|\n";
      }
      return text;
    };
    ASSERT_LT(cursorRow, rows.size());
    const auto last = std::find_if(rows.begin(), rows.end(),
                                   [&](const std::string& row) {
                                     return row.find(lastText) != std::string::npos;
                                   }) -
                      rows.begin();
    EXPECT_LT(last, static_cast<std::ptrdiff_t>(cursorRow))
        << key << ": the shell starts below the last row\n"
        << listing();
    // tmux writes a row's colours where they change: a row on blue continues the blue of the
    // row above with its blanks, one in the default colours is empty.
    for (std::size_t row = cursorRow; row < rows.size(); ++row) {
      EXPECT_EQ(rows[row], "") << key << ": row " << row << " is not in the default colours\n"
                               << listing();
    }
  }
}

TEST(TerminalOutput, OutsideAUtf8LocaleNoByteAbove7Fh) {
  if (!tmuxAvailable()) {
    GTEST_SKIP() << "tmux is not installed: no end-to-end runs";
  }
  KvelitRun run(80, 25);
  // LC_ALL overrides LANG and every LC_ variable, so a UTF-8 setting inherited from the caller
  // cannot win.
  run.setLauncher({"env", "LANG=C", "LC_ALL=C"});
  run.start();
  auto& screen = run.screen();
  ASSERT_TRUE(screen.waitForText(namePrompt)) << screen.screenText();
  // Typed text with accents, echoed in whatever the code page makes of it.
  screen.typeText("\xc3\xa9t\xc3\xa9");
  screen.sendKeys({"Enter"});
  ASSERT_TRUE(screen.waitForText("Please enter the file extension:")) << screen.screenText();
  screen.sendKeys({"C-c"});
  ASSERT_TRUE(run.waitForEnd()) << screen.screenText();
  const std::string output = run.output();
  // Proves that output was recorded at all; an empty one would pass the search for high bytes.
  EXPECT_NE(output.find("Enjoy!"), std::string::npos);
  // Where char is signed, bytes from 80h up are negative and would never compare greater than 7Fh
  // without the cast.
  const auto outside = std::find_if(output.begin(), output.end(),
                                    [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
  EXPECT_EQ(outside, output.end())
      << "a byte above 7Fh at " << std::distance(output.begin(), outside);
}

// The parameter is the number of rows; the width stays at 80 columns.
class HistoryOfASplit : public ::testing::TestWithParam<int> {};

TEST_P(HistoryOfASplit, HoldsEveryRowThatLeftTheTopOnceAndInOrder) {
  if (!tmuxAvailable()) {
    GTEST_SKIP() << "tmux is not installed: no end-to-end runs";
  }
  KvelitRun run(80, GetParam());
  // 245 lines of 100 characters fill a piece: 30 pieces scroll the start screen, the
  // dialogue and the first progress rows off the screen.
  constexpr int pieces = 30;
  const auto lines = numberedLines(245 * pieces, 100);
  run.workDirectory().write("DATA.TXT", withLineEnds(lines, 0, lines.size()) + '\x1a');
  run.start();
  auto& screen = run.screen();
  ASSERT_TRUE(screen.waitForText(namePrompt)) << screen.screenText();
  screen.typeText("DATA");
  screen.sendKeys({"Enter"});
  ASSERT_TRUE(screen.waitForText("Please enter the file extension:")) << screen.screenText();
  screen.typeText("TXT");
  screen.sendKeys({"Enter"});
  // The records read add up over the pieces, 245 * 30 = 7350, while the bytes are those of one
  // piece without line ends, 245 * 100 = 24500.
  const std::string lastRow = progressRow("DATA.030", 245 * pieces, 24500);
  ASSERT_TRUE(screen.waitForText(lastRow, 60s)) << screen.screenText();
  // Column 48 is the cursor after an empty name prompt. Until the dialogue is back there, rows can
  // still scroll, and one that moved between the two captures below could be lost or counted
  // twice.
  ASSERT_TRUE(waitUntil([&] { return screen.cursor().second == 48; })) << screen.screenText();

  // Oldest rows first, then those still in sight, which makes one sequence from top to bottom.
  std::vector<std::string> everything = screen.history();
  const auto shown = screen.capture();
  everything.insert(everything.end(), shown.begin(), shown.end());
  // Without this the test could pass with nothing scrolled off, and the history would go unproved.
  ASSERT_TRUE(std::none_of(shown.begin(), shown.end(), [](const std::string& row) {
    return row.ends_with("Enjoy!");
  })) << "the start screen has scrolled off";
  // The start screen, the dialogue and every progress row, once each and in order.
  std::vector<std::string> expected{"Enjoy!",
                                    "Please enter the file name (without extension): DATA",
                                    "Please enter the file extension: TXT"};
  for (int n = 1; n <= pieces; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "DATA.%03d", n);
    expected.push_back(progressRow(name, 245 * n, 24500));
  }
  auto next = everything.begin();
  for (const std::string& row : expected) {
    // A part of the line is enough, because "Enjoy!" is centred behind blanks. The search starts
    // after the previous match, so a row in the wrong place counts as missing.
    const auto found = std::find_if(next, everything.end(), [&](const std::string& line) {
      return line.find(row) != std::string::npos;
    });
    ASSERT_NE(found, everything.end()) << "missing or out of order: " << row << "\nhistory:\n"
                                       << [&] {
                                            // Built only when the assertion fails, as the message
                                            // is not evaluated otherwise.
                                            std::string text;
                                            for (const auto& line : everything) {
                                              text += line + '\n';
                                            }
                                            return text;
                                          }();
    // Counts whole lines over the entire sequence, also before the match, so a row that was put
    // into the history twice is found wherever its copy stands.
    EXPECT_EQ(std::count(everything.begin(), everything.end(), *found), 1) << row;
    next = found + 1;
  }
  screen.sendKeys({"C-c"});
  ASSERT_TRUE(run.waitForEnd()) << screen.screenText();
}

INSTANTIATE_TEST_SUITE_P(Rows, HistoryOfASplit, ::testing::Values(24, 12),
                         [](const auto& param) { return "80x" + std::to_string(param.param); });

}  // namespace
}  // namespace kvelit::e2e
