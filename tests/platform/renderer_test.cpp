// Drawing the screen model on a terminal: the exact bytes for small terminals, in each colour
// mode, and the plain text left when output is not a terminal.

#include "renderer.h"

#include <gtest/gtest.h>

#include <string>

namespace kvelit::platform::linux_host {
namespace {

constexpr std::string_view fullRepaint = "\x1b[0m\x1b[?7l\x1b[?25l\x1b[H\x1b[2J";

void put(ScreenModel& screen, int row, int column, std::string_view text, std::uint8_t attribute) {
  for (const char c : text) {
    screen.setCursorPosition(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column++));
    screen.write(static_cast<std::uint8_t>(c), attribute, 1);
  }
}

void hideCursor(ScreenModel& screen) {
  screen.setCursorShape(0x26, 0x07);
}

// A terminal of `rows` by `columns` that shows the top-left part of the screen.
struct Terminal {
  Terminal(int rows, int columns, ColourMode colours = ColourMode::ansi16,
           CursorDialect dialect = CursorDialect::xterm)
      : renderer(colours, dialect) {
    renderer.setTerminalSize(rows, columns);
  }
  std::string draw() {
    std::string sink;
    renderer.draw(screen, sink);
    return sink;
  }
  ScreenModel screen;
  Renderer renderer;
};

TEST(Renderer, FirstDrawClearsAndPaintsEveryVisibleCellThenShowsTheCursor) {
  Terminal terminal(2, 3);
  EXPECT_EQ(terminal.draw(), std::string(fullRepaint) +
                                 "\x1b[0;37;40m   "
                                 "\x1b[2;1H   "
                                 "\x1b[3 q\x1b[1;1H\x1b[?25h");
}

struct ColourCase {
  ColourMode mode;
  std::string expected;
};

class RendererColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(RendererColours, YellowOnBlueThenBlinkingLightRedOnBlue) {
  Terminal terminal(1, 2, GetParam().mode);
  hideCursor(terminal.screen);
  put(terminal.screen, 0, 0, "A", 0x1E);
  put(terminal.screen, 0, 1, "B", 0x9C);
  EXPECT_EQ(terminal.draw(), std::string(fullRepaint) + GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    EachMode, RendererColours,
    ::testing::Values(ColourCase{ColourMode::ansi16, "\x1b[0;93;44mA\x1b[0;91;44;5mB"},
                      ColourCase{ColourMode::cube256,
                                 "\x1b[0;38;5;227;48;5;19mA\x1b[0;38;5;203;48;5;19;5mB"},
                      ColourCase{ColourMode::trueColour,
                                 "\x1b[0;38;2;255;255;85;48;2;0;0;170mA"
                                 "\x1b[0;38;2;255;85;85;48;2;0;0;170;5mB"}));

TEST(Renderer, AnsiColoursArePcColoursOneByOne) {
  // PC order: black, blue, green, cyan, red, magenta, brown, light grey, then the bright ones.
  const int foregrounds[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  const int backgrounds[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  for (int colour = 0; colour < 16; ++colour) {
    Terminal terminal(1, 1);
    hideCursor(terminal.screen);
    const int background = colour % 8;
    put(terminal.screen, 0, 0, "x", static_cast<std::uint8_t>(colour | (background << 4)));
    EXPECT_EQ(terminal.draw(), std::string(fullRepaint) + "\x1b[0;" +
                                   std::to_string(foregrounds[colour]) + ";" +
                                   std::to_string(backgrounds[background]) + "mx")
        << "PC colour " << colour;
  }
}

TEST(Renderer, VgaPaletteInTrueColourAndTheCube) {
  // Brown on light grey: the VGA's dark yellow AA5500 on AAAAAA.
  Terminal exact(1, 1, ColourMode::trueColour);
  hideCursor(exact.screen);
  put(exact.screen, 0, 0, "x", 0x76);
  EXPECT_EQ(exact.draw(), std::string(fullRepaint) + "\x1b[0;38;2;170;85;0;48;2;170;170;170mx");
  Terminal cube(1, 1, ColourMode::cube256);
  hideCursor(cube.screen);
  put(cube.screen, 0, 0, "x", 0x76);
  EXPECT_EQ(cube.draw(), std::string(fullRepaint) + "\x1b[0;38;5;130;48;5;145mx");
}

TEST(Renderer, LaterDrawsWriteOnlyWhatChanged) {
  Terminal terminal(3, 10);
  hideCursor(terminal.screen);
  terminal.draw();
  EXPECT_EQ(terminal.draw(), "");  // nothing changed, nothing written

  put(terminal.screen, 1, 6, "Hi", 0x1F);
  EXPECT_EQ(terminal.draw(), "\x1b[2;7H\x1b[0;97;44mHi");
}

TEST(Renderer, ACellRewrittenManyTimesCostsOneUpdate) {
  Terminal terminal(1, 10);
  hideCursor(terminal.screen);
  terminal.draw();
  for (int i = 0; i < 1000; ++i) {
    put(terminal.screen, 0, 2, std::to_string(i % 10), 0x07);
  }
  EXPECT_EQ(terminal.draw(), "\x1b[1;3H9");
}

TEST(Renderer, ShortGapsAreRewrittenLongOnesSkipped) {
  Terminal terminal(1, 20);
  hideCursor(terminal.screen);
  terminal.draw();
  put(terminal.screen, 0, 0, "a", 0x07);
  put(terminal.screen, 0, 3, "b", 0x07);   // two unchanged cells between: rewritten
  put(terminal.screen, 0, 15, "c", 0x07);  // far away: moved to
  EXPECT_EQ(terminal.draw(), "\x1b[1;1Ha  b\x1b[1;16Hc");
}

TEST(Renderer, PcGlyphsAsUnicodeAndCodeZeroAsBlank) {
  Terminal terminal(1, 4);
  hideCursor(terminal.screen);
  terminal.draw();
  put(terminal.screen, 0, 0, std::string("\x01\xc9\x00\xdb", 4), 0x07);
  EXPECT_EQ(terminal.draw(), "\x1b[1;1H\xe2\x98\xba\xe2\x95\x94 \xe2\x96\x88");
}

TEST(Renderer, CursorIsHiddenWhileCellsAreDrawnAndShownWhereTheProgramPutIt) {
  Terminal terminal(2, 10);
  terminal.draw();  // cursor shown as an underline at the top left
  put(terminal.screen, 0, 0, "ab", 0x07);
  terminal.screen.setCursorPosition(1, 4);
  // The terminal's cursor already stands at the top left: no move needed before "ab".
  EXPECT_EQ(terminal.draw(), "\x1b[?25lab\x1b[2;5H\x1b[?25h");
}

TEST(Renderer, InsertModeShapeIsABlockAndStandardShapesUnderlines) {
  Terminal terminal(1, 5);
  terminal.draw();
  terminal.screen.setCursorShape(4, 7);
  EXPECT_EQ(terminal.draw(), "\x1b[1 q");
  terminal.screen.setCursorShape(11, 12);
  EXPECT_EQ(terminal.draw(), "\x1b[3 q");
  terminal.screen.setCursorShape(0x26, 7);
  EXPECT_EQ(terminal.draw(), "\x1b[?25l");
  EXPECT_TRUE(cursorIsBlock(4, 12));
  EXPECT_FALSE(cursorIsBlock(6, 7));
}

TEST(Renderer, LinuxConsoleGetsItsOwnCursorShapes) {
  Terminal terminal(1, 5, ColourMode::ansi16, CursorDialect::linuxConsole);
  terminal.draw();
  terminal.screen.setCursorShape(4, 7);
  EXPECT_EQ(terminal.draw(), "\x1b[?6c");
  EXPECT_EQ(terminal.renderer.releaseModes(), "\x1b[0m\x1b[?7h\x1b[?0c\x1b[?25h");
}

TEST(Renderer, CursorOutsideASmallTerminalIsHidden) {
  Terminal terminal(2, 5);
  terminal.draw();
  terminal.screen.setCursorPosition(10, 0);
  EXPECT_EQ(terminal.draw(), "\x1b[?25l");
}

TEST(Renderer, ResizeAndModeChangeRepaintInFull) {
  Terminal terminal(1, 2);
  hideCursor(terminal.screen);
  terminal.draw();
  terminal.renderer.setTerminalSize(1, 3);
  EXPECT_EQ(terminal.draw(), std::string(fullRepaint) + "\x1b[0;37;40m   ");

  terminal.screen.setMode(1);  // 40 columns: what was right of them must go
  hideCursor(terminal.screen);
  EXPECT_EQ(terminal.draw(), std::string(fullRepaint) + "\x1b[0;37;40m   ");
  terminal.renderer.invalidate();
  EXPECT_EQ(terminal.draw(), std::string(fullRepaint) + "\x1b[0;37;40m   ");
}

TEST(Renderer, ReleaseLeavesTheShellAtTheProgramsCursor) {
  Terminal terminal(25, 80);
  terminal.draw();
  terminal.screen.setCursorPosition(7, 0);
  std::string sink;
  terminal.renderer.release(terminal.screen, sink);
  EXPECT_EQ(sink, "\x1b[0m\x1b[8;1H\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h");

  terminal.screen.setCursorPosition(7, 12);  // mid-row: the shell starts on the row below
  sink.clear();
  terminal.renderer.release(terminal.screen, sink);
  EXPECT_EQ(sink, "\x1b[0m\x1b[8;1H\r\n\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h");
}

TEST(Renderer, ReleaseOnATerminalShorterThanTheCursorRowGoesBelowItsLastRow) {
  Terminal terminal(10, 80);
  terminal.draw();
  terminal.screen.setCursorPosition(20, 0);
  std::string sink;
  terminal.renderer.release(terminal.screen, sink);
  EXPECT_EQ(sink, "\x1b[0m\x1b[10;1H\r\n\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h");
}

TEST(ColourMode, ChosenFromTheEnvironment) {
  EXPECT_EQ(colourModeFor("truecolor", nullptr, "xterm"), ColourMode::trueColour);
  EXPECT_EQ(colourModeFor("24bit", nullptr, "xterm-256color"), ColourMode::trueColour);
  EXPECT_EQ(colourModeFor(nullptr, "/tmp/tmux-0/default,1,0", "screen"), ColourMode::trueColour);
  EXPECT_EQ(colourModeFor(nullptr, nullptr, "xterm-256color"), ColourMode::cube256);
  EXPECT_EQ(colourModeFor("", "", "rxvt-unicode-256color"), ColourMode::cube256);
  EXPECT_EQ(colourModeFor(nullptr, nullptr, "xterm"), ColourMode::ansi16);
  EXPECT_EQ(colourModeFor(nullptr, nullptr, "linux"), ColourMode::ansi16);
  EXPECT_EQ(colourModeFor(nullptr, nullptr, nullptr), ColourMode::ansi16);
  EXPECT_EQ(cursorDialectFor("linux"), CursorDialect::linuxConsole);
  EXPECT_EQ(cursorDialectFor("xterm-kitty"), CursorDialect::xterm);
}

TEST(PlainText, RowsWithoutTrailingBlanksAndWithoutTheBlankRowsAtTheEnd) {
  ScreenModel screen;
  put(screen, 0, 0, "Title   ", 0x1F);
  put(screen, 2, 3,
      std::string("a\x00"
                  "b",
                  3),
      0x1F);
  put(screen, 3, 0, "\x01\xc4", 0x07);
  screen.setCursorPosition(24, 0);
  screen.write(0, 0x1F, 80);  // row 25 of code 0, as the program's clear leaves it
  EXPECT_EQ(plainText(screen), "Title\n\n   a b\n\xe2\x98\xba\xe2\x94\x80\n");
}

TEST(PlainText, BlankScreenGivesNothing) {
  EXPECT_EQ(plainText(ScreenModel{}), "");
}

}  // namespace
}  // namespace kvelit::platform::linux_host
