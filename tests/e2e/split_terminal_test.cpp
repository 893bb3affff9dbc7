// A whole split by the real program in a terminal: typed name and extension, the progress
// rows on the screen, the pieces on the disk, then the empty name and the end.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "split_files.h"
#include "tmux_session.h"

namespace kvelit::e2e {
namespace {

int rowOf(const std::vector<std::string>& rows, const std::string& text) {
  const auto found = std::find(rows.begin(), rows.end(), text);
  return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
}

TEST(SplitInATerminal, SplitsAGeneratedFileThenEndsOnTheEmptyName) {
  if (!tmuxAvailable()) {
    GTEST_SKIP() << "tmux is not installed: no end-to-end runs";
  }
  KvelitRun run;
  // 245 lines of 100 characters fill a piece: three pieces, the last of 110 lines.
  const auto lines = numberedLines(600, 100);
  const std::string input = withLineEnds(lines, 0, lines.size()) + '\x1a';
  run.workDirectory().write("DATA.TXT", input);
  run.start();
  auto& screen = run.screen();

  ASSERT_TRUE(screen.waitForText("Please enter the file name (without extension):"))
      << screen.screenText();
  screen.typeText("DATA");
  screen.sendKeys({"Enter"});
  ASSERT_TRUE(screen.waitForText("Please enter the file extension:")) << screen.screenText();
  screen.typeText("TXT");
  screen.sendKeys({"Enter"});

  const std::string lastRow = progressRow("DATA.003", 600, 11000);
  ASSERT_TRUE(screen.waitForText(lastRow)) << screen.screenText();
  // The dialogue comes back below the progress rows, asking for the next name.
  ASSERT_TRUE(waitUntil([&] {
    const auto rows = screen.capture();
    return rows.size() > 22 && rows[22] == "Please enter the file name (without extension):";
  })) << screen.screenText();

  auto rows = screen.capture();
  EXPECT_EQ(rowOf(rows, "Please enter the file name (without extension): DATA"), 15);
  EXPECT_EQ(rowOf(rows, "Please enter the file extension: TXT"), 16);
  EXPECT_EQ(rowOf(rows, progressRow("DATA.001", 245, 24500)), 17);
  EXPECT_EQ(rowOf(rows, progressRow("DATA.002", 490, 24500)), 18);
  EXPECT_EQ(rowOf(rows, lastRow), 19);
  EXPECT_EQ(rows[20], "If no file name is provided, the program will end.");

  EXPECT_EQ(run.workDirectory().read("DATA.001"), piece(lines, 0, 245));
  EXPECT_EQ(run.workDirectory().read("DATA.002"), piece(lines, 245, 245));
  EXPECT_EQ(run.workDirectory().read("DATA.003"), piece(lines, 490, 110));
  EXPECT_EQ(run.workDirectory().read("DATA.TXT"), input);
  EXPECT_EQ(run.workDirectory().fileNames(),
            (std::vector<std::string>{"DATA.001", "DATA.002", "DATA.003", "DATA.TXT"}));

  screen.sendKeys({"Enter"});
  ASSERT_TRUE(screen.waitForText("No file name entered, program ending.")) << screen.screenText();
  ASSERT_TRUE(run.waitForEnd()) << screen.screenText();
  EXPECT_EQ(run.exitStatus(), 0);
  EXPECT_EQ(run.modesAfter(), run.modesBefore());

  // The message on the last scrolling row and the end's line end have scrolled twice; the
  // progress rows stay on the screen after the program has ended.
  rows = screen.capture();
  EXPECT_EQ(rowOf(rows, progressRow("DATA.001", 245, 24500)), 15);
  EXPECT_EQ(rowOf(rows, lastRow), 17);
  EXPECT_EQ(rowOf(rows, "No file name entered, program ending."), 21);
}

}  // namespace
}  // namespace kvelit::e2e
