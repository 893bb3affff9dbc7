// Taking the display over at start-up, giving it back, and the shapes of the hardware cursor.

#include <gtest/gtest.h>

#include <ostream>

#include "console_fixture.h"

namespace kvelit::console {
namespace {

using platform::sim::Cell;
using testing::SimulatedConsole;

// Each test builds a simulated machine, lets the console start on it, then compares what the
// screen object recorded with what the simulated hardware holds. The parameterised test covers the
// choice of text mode, and the plain tests cover the starting colours, the handing back of the
// display and the cursor shapes. Start-up leaves the cursor hidden, so tests of a visible one must
// first call showCursor or restoreConsole.
struct ModeCase {
  std::uint8_t found;
  std::uint8_t used;
  std::uint8_t width;
  std::uint8_t cursorStart;
  std::uint8_t cursorStop;
};

// Lets a failing case print its mode as a number; without int{}, the std::uint8_t would stream as
// a raw character.
std::ostream& operator<<(std::ostream& out, const ModeCase& mode) {
  return out << "mode " << int{mode.found};
}

class InitConsole : public ::testing::TestWithParam<ModeCase> {};

TEST_P(InitConsole, SetsTheTextModeForTheModeFound) {
  const auto& mode = GetParam();
  SimulatedConsole sim(platform::sim::Config{.initialVideoMode = mode.found});
  const auto& state = sim.screen().state();
  // Stops the test here if no mode was set, because back() on an empty container is undefined.
  ASSERT_FALSE(sim.pc.modesSet().empty());
  EXPECT_EQ(sim.pc.modesSet().back(), mode.used);
  EXPECT_EQ(state.videoMode, mode.used);
  EXPECT_EQ(state.screenWidth, mode.width);
  EXPECT_EQ(sim.pc.columns(), mode.width);
  EXPECT_EQ(state.cursorStartLine, mode.cursorStart);
  EXPECT_EQ(state.cursorStopLine, mode.cursorStop);
  EXPECT_FALSE(sim.pc.cursorVisible());
  EXPECT_EQ(sim.pc.cursorStartLine(), mode.cursorStart | platform::cursorHiddenBit);
  EXPECT_EQ(sim.pc.cursorStopLine(), mode.cursorStop);
}

// Graphics modes fall back to text of the same width: 4 and 5 become 0 at 40 columns, 6 becomes 2
// at 80.
INSTANTIATE_TEST_SUITE_P(ModeMap, InitConsole,
                         ::testing::Values(ModeCase{0, 0, 40, 6, 7}, ModeCase{1, 1, 40, 6, 7},
                                           ModeCase{2, 2, 80, 6, 7}, ModeCase{3, 3, 80, 6, 7},
                                           ModeCase{4, 0, 40, 6, 7}, ModeCase{5, 0, 40, 6, 7},
                                           ModeCase{6, 2, 80, 6, 7}, ModeCase{7, 7, 80, 11, 12},
                                           // beyond the map: colour text at 80 columns
                                           ModeCase{8, 3, 80, 6, 7}, ModeCase{0x13, 3, 80, 6, 7}));

TEST(InitConsole, StartsLightGreyOnBlackOnAClearedScreen) {
  SimulatedConsole sim;
  const auto& state = sim.screen().state();
  EXPECT_EQ(state.foreground, 7);
  EXPECT_EQ(state.background, 0);
  EXPECT_EQ(state.border, 0);
  EXPECT_EQ(state.textAttribute, 0x07);
  EXPECT_EQ(state.cursorRow, 1);
  EXPECT_EQ(state.cursorColumn, 1);
  EXPECT_EQ(sim.pc.cell(24, 80), (Cell{' ', 0x07}));
  // Row 25 holds character 0 where row 24 holds a space, so the two rows must not be expected to
  // match.
  EXPECT_EQ(sim.pc.cell(25, 80), (Cell{0, 0x07}));
}

TEST(RestoreConsole, ShowsTheStandardCursorAndStopsTheTone) {
  SimulatedConsole sim;
  sim.console.tones.beep();
  // Proves the tone is sounding first, or the later speaker check would pass without
  // restoreConsole doing anything.
  ASSERT_TRUE(sim.pc.speakerOn());
  sim.screen().printText("kept");
  sim.screen().restoreConsole();
  EXPECT_FALSE(sim.pc.speakerOn());
  EXPECT_EQ(sim.pc.channel0Divisor(), 65536U);
  EXPECT_TRUE(sim.pc.cursorVisible());
  EXPECT_EQ(sim.pc.cursorStartLine(), 6);
  EXPECT_EQ(sim.pc.cursorStopLine(), 7);
  // Giving the display back must not clear it.
  EXPECT_EQ(sim.pc.rowTextTrimmed(1), "kept");
}

TEST(RestoreConsole, MonochromeCursorIsScanLines11To12) {
  SimulatedConsole sim(platform::sim::Config{.initialVideoMode = 7});
  sim.screen().restoreConsole();
  EXPECT_TRUE(sim.pc.cursorVisible());
  EXPECT_EQ(sim.pc.cursorStartLine(), 11);
  EXPECT_EQ(sim.pc.cursorStopLine(), 12);
}

TEST(Cursor, InsertShapeStartsAtScanLine4AndHidingSetsBit5) {
  SimulatedConsole sim;
  auto& screen = sim.screen();
  screen.showCursor(false);
  EXPECT_EQ(sim.pc.cursorStartLine(), 6);
  EXPECT_EQ(sim.pc.cursorStopLine(), 7);
  screen.showCursor(true);
  EXPECT_EQ(sim.pc.cursorStartLine(), 4);
  EXPECT_EQ(sim.pc.cursorStopLine(), 7);
  screen.hideCursor();
  EXPECT_FALSE(sim.pc.cursorVisible());
  // Hiding after the insert shape returns the start line to 6, not 4, so the insert shape is not
  // remembered.
  EXPECT_EQ(sim.pc.cursorStartLine() & ~platform::cursorHiddenBit, 6);
}

}  // namespace
}  // namespace kvelit::console
