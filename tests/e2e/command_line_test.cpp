// The real program's command line: --help and --version answer on standard output without
// taking the terminal, a refused command line says why on standard error with status 2, and
// FILE arguments are split one after another as if their names were typed.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "split_files.h"
#include "tmux_session.h"

namespace kvelit::e2e {
namespace {

// The binary's path quoted as one shell word, ready to stand in front of the options. The tests
// that use it run a shell command and read its status and captured output; the terminal tests go
// through KvelitRun instead and skip themselves when tmux is not installed.
const std::string kvelit = shellWord(KVELIT_BINARY);

TEST(CommandLine, VersionIsTheProjectsOnStandardOutput) {
  TemporaryDirectory folder;
  // Standard input is empty, so a run that began to read would meet the end at once instead of
  // waiting for keys.
  const auto result = runShell(folder.path(), kvelit + " --version </dev/null");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, std::string("kvelit ") + KVELIT_VERSION + "\n");
}

// The keys paragraph says what becomes of the keys it does not list: Ctrl letters are typed,
// not refused.
TEST(CommandLine, HelpTellsThatCtrlLettersGoIntoTheLine) {
  TemporaryDirectory folder;
  const auto result = runShell(folder.path(), kvelit + " --help </dev/null");
  EXPECT_EQ(result.status, 0);
  std::string text = result.output;
  // The help text is broken into lines, so the line feeds become blanks and a phrase is found even
  // across a line end. The untouched output stays in the result for the failure message.
  std::replace(text.begin(), text.end(), '\n', ' ');
  EXPECT_NE(text.find("Most Ctrl letters go into the line"), std::string::npos) << result.output;
  EXPECT_EQ(text.find("Other keys are refused"), std::string::npos) << result.output;
}

TEST(CommandLine, AnUnknownOptionIsAnErrorOnStandardErrorWithStatus2) {
  TemporaryDirectory folder;
  // The order of the redirections matters: standard error is first joined to the captured output,
  // then standard output alone is thrown away. The other way round both would be lost.
  const auto errors = runShell(folder.path(), kvelit + " --frobnicate 2>&1 >/dev/null");
  EXPECT_EQ(errors.status, 2);
  EXPECT_NE(errors.output.find("unknown option '--frobnicate'"), std::string::npos)
      << errors.output;
  const auto output = runShell(folder.path(), kvelit + " --frobnicate 2>/dev/null");
  EXPECT_EQ(output.status, 2);
  EXPECT_EQ(output.output, "");
}

// Names that are no DOS name of the current directory, refused before anything is done.
class RefusedFile : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(RefusedFile, IsNamedOnStandardErrorWithStatus2) {
  TemporaryDirectory folder;
  folder.write("DATA.TXT", "one line\r\n\x1a");
  const auto [argument, why] = GetParam();
  // The good name stands first, so a program that split files while still checking names would
  // leave a DATA.001 behind. Quoting keeps the blanks in "MY DATA.TXT" and "DATA.TXT " inside one
  // argument.
  const auto result =
      runShell(folder.path(), kvelit + " DATA.TXT " + shellWord(argument) + " 2>&1 </dev/null");
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.output.find(why), std::string::npos) << result.output;
  EXPECT_EQ(folder.fileNames(), std::vector<std::string>{"DATA.TXT"}) << "nothing split";
}

// Some names could be refused on two grounds, and the expected words fix which one is told.
// "DATA.TXT " has four characters after the dot, yet the blank is named; "LONGNAME.TX " fits 8 and
// 3 exactly, so only its blank refuses it. In "KYBD:X" the colon follows more than one letter, so
// it is a forbidden character and not a drive.
INSTANTIATE_TEST_SUITE_P(
    Names, RefusedFile,
    ::testing::Values(
        std::pair{"../DATA.TXT", "is a path"}, std::pair{"./DATA.TXT", "is a path"},
        std::pair{"LONGNAME1.TXT", "more than 8 characters"},
        std::pair{"DATA.TEXT", "more than 3 characters"}, std::pair{".TXT", "no name"},
        std::pair{"A.B.C", "more than one dot"}, std::pair{"C:DATA.TXT", "names a drive letter"},
        std::pair{"a:DATA", "names a drive letter"}, std::pair{"KYBD:X", "DOS does not allow"},
        std::pair{"A,B.TXT", "DOS does not allow"}, std::pair{"MY DATA.TXT", "holds a blank"},
        std::pair{"DATA.TXT ", "holds a blank"}, std::pair{"LONGNAME.TX ", "holds a blank"}));

TEST(CommandLineInATerminal, HelpIsPrintedWithoutTakingTheTerminal) {
  if (!tmuxAvailable()) {
    GTEST_SKIP() << "tmux is not installed: no end-to-end runs";
  }
  KvelitRun run(80, 60);
  run.setArguments({"--help"});
  run.start();
  ASSERT_TRUE(run.waitForEnd()) << run.screen().screenText();
  EXPECT_EQ(run.exitStatus(), 0);
  EXPECT_EQ(run.modesAfter(), run.modesBefore());
  const std::string text = run.screen().screenText();
  // Nothing is joined here, so each part must be found unbroken on the screen. The doubled
  // backslash is C++ escaping: the screen shows a single one.
  for (const char* part : {"Usage: kvelit [FILE...]", "Exit status:", "128+N",
                           "COPY /A DATA.001+DATA.002+DATA.003 ALLOFIT.FIL",
                           "perl -0777 -pe 's/\\x1a.*//s' DATA.[0-9][0-9][0-9] > ALLOFIT.FIL"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
  EXPECT_EQ(text.find("Please enter the file name"), std::string::npos) << "no dialogue";
}

TEST(CommandLineInATerminal, ARefusedFileLeavesTheTerminalUntouched) {
  if (!tmuxAvailable()) {
    GTEST_SKIP() << "tmux is not installed: no end-to-end runs";
  }
  KvelitRun run;
  // No such file is made: the form of the name is enough for the refusal.
  run.setArguments({"../DATA.TXT"});
  run.start();
  ASSERT_TRUE(run.waitForEnd()) << run.screen().screenText();
  EXPECT_EQ(run.exitStatus(), 2);
  EXPECT_EQ(run.modesAfter(), run.modesBefore());
  // The message stands on the pane's first row: the screen was never cleared or drawn.
  const auto rows = run.screen().capture();
  // Stops the test before the first row is read from an empty capture.
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], "kvelit: '../DATA.TXT' is a path: name a file of the current directory");
  EXPECT_TRUE(run.screen().cursorVisible());
}

TEST(CommandLineInATerminal, EachFileIsSplitAsIfTypedAndTheRunEnds) {
  if (!tmuxAvailable()) {
    GTEST_SKIP() << "tmux is not installed: no end-to-end runs";
  }
  KvelitRun run;
  // 245 lines of 100 characters fill a piece: DATA.TXT gives two pieces, small.txt one.
  const auto lines = numberedLines(300, 100);
  const std::string input = withLineEnds(lines, 0, lines.size()) + '\x1a';
  run.workDirectory().write("DATA.TXT", input);
  run.workDirectory().write("small.txt", "one line\r\n\x1a");
  run.setArguments({"DATA.TXT", "small.txt"});
  run.start();
  auto& screen = run.screen();
  ASSERT_TRUE(run.waitForEnd()) << screen.screenText();
  EXPECT_EQ(run.exitStatus(), 0);
  EXPECT_EQ(run.modesAfter(), run.modesBefore());
  EXPECT_EQ(run.workDirectory().read("DATA.001"), piece(lines, 0, 245));
  EXPECT_EQ(run.workDirectory().read("DATA.002"), piece(lines, 245, 55));
  // The order counts in this comparison: capitals sort before small letters. The piece small.001
  // keeps the case of the name as given.
  EXPECT_EQ(
      run.workDirectory().fileNames(),
      (std::vector<std::string>{"DATA.001", "DATA.002", "DATA.TXT", "small.001", "small.txt"}));
  const std::string text = screen.screenText();
  // The line count runs on through pieces and files: 245 + 55 = 300, then 301 for small.txt. The
  // character count starts again with each piece and leaves out line ends: 55 * 100 = 5500, and 8
  // for "one line". After the last file the dialogue ends as it does when no name is entered.
  for (const std::string& part :
       {std::string("Please enter the file name (without extension): small"),
        progressRow("DATA.002", 300, 5500), progressRow("small.001", 301, 8),
        std::string("No file name entered, program ending.")}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
}

TEST(CommandLineInATerminal, AFileNotFoundMakesTheStatus1AndTheOthersAreSplit) {
  if (!tmuxAvailable()) {
    GTEST_SKIP() << "tmux is not installed: no end-to-end runs";
  }
  KvelitRun run;
  run.workDirectory().write("DATA.TXT", "one line\r\n\x1a");
  // The missing file comes first, so the piece checked at the end shows that the run went on after
  // the error.
  run.setArguments({"NOPE.TXT", "DATA.TXT"});
  run.start();
  ASSERT_TRUE(run.waitForEnd()) << run.screen().screenText();
  // A well-formed name that is not found gives 1, while a refused name gives 2 and nothing is
  // split.
  EXPECT_EQ(run.exitStatus(), 1);
  EXPECT_TRUE(run.screen().screenContains("File not found")) << run.screen().screenText();
  EXPECT_TRUE(run.workDirectory().read("DATA.001").has_value());
}

TEST(CommandLineInATerminal, AFileIsLookedUpWhenTheDialogueComesToIt) {
  if (!tmuxAvailable()) {
    GTEST_SKIP() << "tmux is not installed: no end-to-end runs";
  }
  KvelitRun run;
  run.workDirectory().write("DATA.TXT", "one line\r\n\x1a");
  // DATA.001 is not there at the start: the split of DATA.TXT makes it, and then it is split.
  run.setArguments({"DATA.TXT", "DATA.001"});
  run.start();
  ASSERT_TRUE(run.waitForEnd()) << run.screen().screenText();
  EXPECT_EQ(run.exitStatus(), 0);
  EXPECT_FALSE(run.screen().screenContains("File not found")) << run.screen().screenText();
  // The single line of DATA.TXT fills only DATA.001, so DATA.002 can come only from splitting the
  // second argument.
  EXPECT_EQ(run.workDirectory().fileNames(),
            (std::vector<std::string>{"DATA.001", "DATA.002", "DATA.TXT"}));
}

}  // namespace
}  // namespace kvelit::e2e
