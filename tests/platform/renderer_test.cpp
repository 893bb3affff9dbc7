// Drawing the screen model on a terminal: the exact bytes for small terminals, in each colour
// mode; the window a short terminal shows; the rows scrolled off in the terminal's scrollback;
// the tidy end; the locale's character set.

#include "platform/linux/terminal/renderer.h"

#include <gtest/gtest.h>

#include <string>

#include "terminal_emulation.h"

namespace kvelit::platform::linux_host {
namespace {

// The order matters: colours are reset before the screen is erased, so that a terminal which
// erases in the current background leaves its own. Automatic wrap goes off so that a character in
// the last column cannot push the cursor to the next row or scroll the terminal, and the cursor is
// hidden before anything is painted.
constexpr std::string_view fullRepaint = "\x1b[0m\x1b[?7l\x1b[?25l\x1b[H\x1b[2J";

// Puts one character per cell, going right from `column`, and sets the model's cursor before each
// write because the write goes where the cursor is. There is no wrap, so the text has to fit in
// the row. The model's cursor is moved on the way: a test that checks the cursor places it again
// afterwards.
void put(ScreenModel& screen, int row, int column, std::string_view text, std::uint8_t attribute) {
  for (const char c : text) {
    screen.setCursorPosition(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column++));
    screen.write(static_cast<std::uint8_t>(c), attribute, 1);
  }
}

// Bit 5 of the start line (0x20) is the PC's way of turning the cursor off; 6 and 7 are the lines
// of an ordinary underline. With the cursor off, the expected bytes of a test hold only cells,
// with no hide, move or show around them.
void hideCursor(ScreenModel& screen) {
  screen.setCursorShape(0x26, 0x07);
}

// A terminal of `rows` by `columns` that shows the top-left part of the screen.
struct Terminal {
  Terminal(int rows, int columns, ColourMode colours = ColourMode::ansi16,
           CursorDialect dialect = CursorDialect::xterm)
      : renderer(capabilities(colours, dialect)) {
    renderer.setTerminalSize(rows, columns);
  }
  Terminal(int rows, int columns, const TerminalCapabilities& capabilities,
           const LocaleCharset& charset = LocaleCharset{})
      : renderer(capabilities, charset) {
    renderer.setTerminalSize(rows, columns);
  }
  // Static because the constructor calls it in its initialiser list, before the members exist.
  // What is not set here keeps the defaults of TerminalCapabilities, whose sequences the expected
  // strings below rely on.
  static TerminalCapabilities capabilities(ColourMode colours, CursorDialect dialect) {
    TerminalCapabilities capabilities;
    capabilities.colours = colours;
    capabilities.dialect = dialect;
    return capabilities;
  }
  // The sink is new for each call, so the result is what this draw alone wrote. The renderer lives
  // on between calls and remembers what the terminal shows, which is why a second call can give an
  // empty string.
  std::string draw() {
    std::string sink;
    renderer.draw(screen, sink);
    return sink;
  }
  ScreenModel screen;
  Renderer renderer;
};

// What a full repaint of a blank screen in light grey on black draws after the clear.
std::string greyRows(int rows, int columns) {
  // The colours are sent once, since the whole screen has the same attribute; this helper fits
  // only a screen that is blank in 0x07.
  std::string text = "\x1b[0;37;40m";
  for (int row = 0; row < rows; ++row) {
    // The first row needs no move, as the repaint's clear left the cursor at the top left. With
    // automatic wrap off the others must be addressed, counted from one: row 1 gives "\x1b[2;1H".
    if (row > 0) {
      text += "\x1b[" + std::to_string(row + 1) + ";1H";
    }
    text += std::string(static_cast<std::size_t>(columns), ' ');
  }
  return text;
}

// After the cells come the shape, the position and only then the showing of the cursor, so it
// never appears at a place or in a shape it is about to leave.
TEST(Renderer, FirstDrawClearsAndPaintsEveryVisibleCellThenShowsTheCursor) {
  // Two rows of 40 columns are the smallest size the renderer draws on, which keeps the expected
  // strings short. Mode 1 has 40 columns, so here the terminal holds the full width of the screen.
  Terminal terminal(2, 40);
  terminal.screen.setMode(1);
  EXPECT_EQ(terminal.draw(),
            std::string(fullRepaint) + greyRows(2, 40) + "\x1b[3 q\x1b[1;1H\x1b[?25h");
}

struct ColourCase {
  ColourMode mode;
  // What follows the move to the first cell: the colours and letter of "A", then those of "B".
  std::string expected;
};

class RendererColours : public ::testing::TestWithParam<ColourCase> {};

// The attribute's low four bits are the foreground, the next three the background, the top bit
// blinking. 0x1E is 14 (yellow) on 1 (blue). 0x9C is 1001 1100 in binary: blinking, background 1,
// foreground 12 (light red).
TEST_P(RendererColours, YellowOnBlueThenBlinkingLightRedOnBlue) {
  Terminal terminal(2, 40, GetParam().mode);
  hideCursor(terminal.screen);
  terminal.draw();
  put(terminal.screen, 0, 0, "A", 0x1E);
  put(terminal.screen, 0, 1, "B", 0x9C);
  EXPECT_EQ(terminal.draw(), "\x1b[1;1H" + GetParam().expected);
}

// Each colour sequence starts with 0, so nothing of the cell before carries over. With eight
// colours a bright foreground becomes bold plus the dark colour (1;33), and monochrome keeps only
// bold and blinking. In the 256-colour cube an index is 16 + 36r + 6g + b with levels from 0 to 5:
// yellow FFFF55 takes 5,5,1 and gives 16 + 180 + 30 + 1 = 227, blue 0000AA takes 0,0,3 and gives
// 19.
INSTANTIATE_TEST_SUITE_P(
    EachMode, RendererColours,
    ::testing::Values(ColourCase{ColourMode::monochrome, "\x1b[0;1mA\x1b[0;1;5mB"},
                      ColourCase{ColourMode::ansi8, "\x1b[0;1;33;44mA\x1b[0;1;31;44;5mB"},
                      ColourCase{ColourMode::ansi16, "\x1b[0;93;44mA\x1b[0;91;44;5mB"},
                      ColourCase{ColourMode::cube256,
                                 "\x1b[0;38;5;227;48;5;19mA\x1b[0;38;5;203;48;5;19;5mB"},
                      ColourCase{ColourMode::trueColour,
                                 "\x1b[0;38;2;255;255;85;48;2;0;0;170mA"
                                 "\x1b[0;38;2;255;85;85;48;2;0;0;170;5mB"}));

TEST(Renderer, AnsiColoursArePcColoursOneByOne) {
  // PC order: black, blue, green, cyan, red, magenta, brown, light grey, then the bright ones.
  const int foregrounds[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  // Eight backgrounds only, because the attribute's top bit means blinking. PC colours have blue
  // in bit 0 and red in bit 2, ANSI has them the other way round, so PC 1 is 34 and PC 4 is 31,
  // while green and the colours with both or neither keep their number.
  const int backgrounds[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  for (int colour = 0; colour < 16; ++colour) {
    // A new terminal for each colour, so that the colours in force before the "x" are those of the
    // blank screen, 0x07.
    Terminal terminal(2, 40);
    hideCursor(terminal.screen);
    terminal.draw();
    // Pairs each foreground with the background of the same low three bits: colour 9 gives
    // attribute 0x19 and "94;44". No pair is 0x07, the attribute already in force, so each draw
    // has to send its colours.
    const int background = colour % 8;
    put(terminal.screen, 0, 0, "x", static_cast<std::uint8_t>(colour | (background << 4)));
    EXPECT_EQ(terminal.draw(), "\x1b[1;1H\x1b[0;" + std::to_string(foregrounds[colour]) + ";" +
                                   std::to_string(backgrounds[background]) + "mx")
        << "PC colour " << colour;
  }
}

TEST(Renderer, VgaPaletteInTrueColourAndTheCube) {
  // Brown on light grey: the VGA's dark yellow AA5500 on AAAAAA.
  Terminal exact(2, 40, ColourMode::trueColour);
  hideCursor(exact.screen);
  exact.draw();
  // 0x76 is foreground 6 on background 7. Brown is the odd one of the palette: its green is 55
  // where the regular pattern would have AA.
  put(exact.screen, 0, 0, "x", 0x76);
  EXPECT_EQ(exact.draw(), "\x1b[1;1H\x1b[0;38;2;170;85;0;48;2;170;170;170mx");
  Terminal cube(2, 40, ColourMode::cube256);
  hideCursor(cube.screen);
  cube.draw();
  put(cube.screen, 0, 0, "x", 0x76);
  // The nearest cube levels of AA5500 are 3,1,0, so 16 + 108 + 6 = 130; those of AAAAAA are 3,3,3,
  // so 16 + 108 + 18 + 3 = 145.
  EXPECT_EQ(cube.draw(), "\x1b[1;1H\x1b[0;38;5;130;48;5;145mx");
}

TEST(Renderer, LaterDrawsWriteOnlyWhatChanged) {
  Terminal terminal(3, 40);
  hideCursor(terminal.screen);
  terminal.draw();
  EXPECT_EQ(terminal.draw(), "");  // nothing changed, nothing written

  // Model positions count from zero and the terminal's from one, so row 1, column 6 becomes "2;7".
  // The colours are sent once for both letters, as they share an attribute.
  put(terminal.screen, 1, 6, "Hi", 0x1F);
  EXPECT_EQ(terminal.draw(), "\x1b[2;7H\x1b[0;97;44mHi");
}

TEST(Renderer, ACellRewrittenManyTimesCostsOneUpdate) {
  Terminal terminal(2, 40);
  hideCursor(terminal.screen);
  terminal.draw();
  // The draw compares the final state of the screen with what the terminal shows, so the writes in
  // between cost nothing. The last one is 999 % 10, a "9", and no colours are sent because 0x07 is
  // still in force from the first draw.
  for (int i = 0; i < 1000; ++i) {
    put(terminal.screen, 0, 2, std::to_string(i % 10), 0x07);
  }
  EXPECT_EQ(terminal.draw(), "\x1b[1;3H9");
}

// Rewriting two cells costs two bytes where a move to column 4, "\x1b[1;4H", costs six. Between
// "b" and "c" lie eleven cells, more than the seven bytes of "\x1b[1;16H".
TEST(Renderer, ShortGapsAreRewrittenLongOnesSkipped) {
  Terminal terminal(2, 40);
  hideCursor(terminal.screen);
  terminal.draw();
  put(terminal.screen, 0, 0, "a", 0x07);
  put(terminal.screen, 0, 3, "b", 0x07);   // two unchanged cells between: rewritten
  put(terminal.screen, 0, 15, "c", 0x07);  // far away: moved to
  EXPECT_EQ(terminal.draw(), "\x1b[1;1Ha  b\x1b[1;16Hc");
}

TEST(Renderer, PcGlyphsAsUnicodeAndCodeZeroAsBlank) {
  Terminal terminal(2, 40);
  hideCursor(terminal.screen);
  terminal.draw();
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  // Code zero must come out as a space: a real zero byte takes up no column on a terminal, and the
  // block after it would land one cell too far left.
  put(terminal.screen, 0, 0, std::string("\x01\xc9\x00\xdb", 4), 0x07);
  EXPECT_EQ(terminal.draw(), "\x1b[1;1H\xe2\x98\xba\xe2\x95\x94 \xe2\x96\x88");
}

TEST(Renderer, CursorIsHiddenWhileCellsAreDrawnAndShownWhereTheProgramPutIt) {
  Terminal terminal(2, 40);
  terminal.draw();  // cursor shown as an underline at the top left
  // Leaves the model's cursor on "b"; the next line puts it where the program wants it, and only
  // that last position reaches the terminal.
  put(terminal.screen, 0, 0, "ab", 0x07);
  terminal.screen.setCursorPosition(1, 4);
  // The terminal's cursor already stands at the top left: no move needed before "ab".
  EXPECT_EQ(terminal.draw(), "\x1b[?25lab\x1b[2;5H\x1b[?25h");
}

TEST(Renderer, InsertModeShapeIsABlockAndStandardShapesUnderlines) {
  Terminal terminal(2, 40);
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

// The Linux console sets its cursor's shape with "\x1b[?...c" instead of "\x1b[... q". The release
// has to use the same dialect, and goes back to the console's default with "?0c".
TEST(Renderer, LinuxConsoleGetsItsOwnCursorShapes) {
  Terminal terminal(2, 40, ColourMode::ansi16, CursorDialect::linuxConsole);
  terminal.draw();
  terminal.screen.setCursorShape(4, 7);
  EXPECT_EQ(terminal.draw(), "\x1b[?6c");
  EXPECT_EQ(terminal.renderer.releaseModes(), "\x1b[0m\x1b[?7h\x1b[?0c\x1b[?25h");
}

TEST(Renderer, CursorBeyondTheScreenIsHidden) {
  Terminal terminal(25, 80);
  terminal.draw();
  // Row 30 is below the 25 rows of the screen. Programs use this as a second way to hide the
  // cursor, so the draw writes just the hiding and does not move the window after it.
  terminal.screen.setCursorPosition(30, 0);
  EXPECT_EQ(terminal.draw(), "\x1b[?25l");
}

TEST(Renderer, ResizeAndModeChangeRepaintInFull) {
  Terminal terminal(2, 50);
  hideCursor(terminal.screen);
  terminal.draw();
  // The terminal's contents after a resize are unknown, so the next draw starts from a clear
  // although no cell of the model has changed.
  terminal.renderer.setTerminalSize(3, 50);
  EXPECT_EQ(terminal.draw(), std::string(fullRepaint) + greyRows(3, 50));

  terminal.screen.setMode(1);  // 40 columns: what was right of them must go
  // Hidden again after the mode set, to keep cursor sequences out of the bytes compared below. The
  // terminal is still 50 columns wide, but only 40 cells a row are painted; the rest is left as
  // the clear made it.
  hideCursor(terminal.screen);
  EXPECT_EQ(terminal.draw(), std::string(fullRepaint) + greyRows(3, 40));
  // Makes the renderer forget what it has drawn: without this, a draw of an unchanged screen would
  // write nothing.
  terminal.renderer.invalidate();
  EXPECT_EQ(terminal.draw(), std::string(fullRepaint) + greyRows(3, 40));
}

// The shell's lines start at the program's cursor, on a terminal erased from there on in its
// own colours.
TEST(Renderer, ReleaseLeavesTheShellAtTheProgramsCursor) {
  Terminal terminal(25, 80);
  terminal.draw();
  // At column 0 the cursor's own row is free for the shell, so the release moves there and erases
  // from it: row 7 is the terminal's row 8. The colours are reset before "\x1b[J" so that the
  // erased part takes the terminal's own, and the modes are given back last.
  terminal.screen.setCursorPosition(7, 0);
  std::string sink;
  terminal.renderer.release(terminal.screen, sink);
  EXPECT_EQ(sink, "\x1b[0m\x1b[8;1H\x1b[J\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h");

  terminal.screen.setCursorPosition(7, 12);  // mid-row: the shell starts on the row below
  sink.clear();
  // "\r\n" goes down from the cursor's row before the erase, so the text on that row stays. A line
  // feed is used instead of a move to the row below because it also works on the bottom row, where
  // it scrolls.
  terminal.renderer.release(terminal.screen, sink);
  EXPECT_EQ(sink, "\x1b[0m\x1b[8;1H\r\n\x1b[J\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h");
}

TEST(Renderer, ReleaseOnAShortTerminalLeavesTheShellOnTheCursorsRowOfTheWindow) {
  Terminal terminal(10, 80);
  terminal.draw();
  // There is no draw between this move and the release, so the release has to place the cursor in
  // the window itself: 20 - 11 = 9, the tenth and last row of the terminal.
  terminal.screen.setCursorPosition(20, 0);  // the window shows rows 11 to 20
  std::string sink;
  terminal.renderer.release(terminal.screen, sink);
  EXPECT_EQ(sink, "\x1b[0m\x1b[10;1H\x1b[J\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h");
  terminal.screen.setCursorPosition(20, 5);
  sink.clear();
  terminal.renderer.release(terminal.screen, sink);
  EXPECT_EQ(sink, "\x1b[0m\x1b[10;1H\r\n\x1b[J\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h");
}

// A terminal with a meta mode is asked for Alt as an escape before its key while the program
// runs, its own setting saved first and given back with the rest; any other is asked nothing.
TEST(Renderer, AltAsAnEscapeIsAskedForAndGivenBackWhereTheTerminalHasAMetaMode) {
  TerminalCapabilities meta;
  meta.metaMode = true;
  Terminal withMeta(25, 80, meta);
  // The save ("s") has to come before the set ("h"); the other way round, the value saved would be
  // the one just set, and the restore ("r") at the end would give back the wrong one.
  EXPECT_EQ(withMeta.renderer.takeModes(), "\x1b[?1036s\x1b[?1036h");
  EXPECT_EQ(withMeta.renderer.releaseModes(), "\x1b[0m\x1b[?7h\x1b[?1036r\x1b[0 q\x1b[?25h");
  withMeta.draw();
  std::string sink;
  withMeta.renderer.release(withMeta.screen, sink);
  // The release ends with the same bytes as releaseModes(), so nothing that was taken stays behind
  // whichever of the two is called.
  EXPECT_TRUE(sink.ends_with(withMeta.renderer.releaseModes())) << sink;

  Terminal without(25, 80);
  EXPECT_EQ(without.renderer.takeModes(), "");
  EXPECT_EQ(without.renderer.releaseModes().find("1036"), std::string::npos);
}

// The arguments are COLORTERM, TMUX and the number of colours. The first two win over the number:
// "truecolor" gives 24-bit colours even with 8. An empty string counts like an unset variable, 88
// colours fall short of 256 and are used as 16, and -1, terminfo's answer for a missing number,
// means no colours.
TEST(ColourMode, ChosenFromTheEnvironmentAndTheNumberOfColours) {
  EXPECT_EQ(colourModeFor("truecolor", nullptr, 8), ColourMode::trueColour);
  EXPECT_EQ(colourModeFor("24bit", nullptr, 256), ColourMode::trueColour);
  EXPECT_EQ(colourModeFor(nullptr, "/tmp/tmux-0/default,1,0", 8), ColourMode::trueColour);
  EXPECT_EQ(colourModeFor(nullptr, nullptr, 256), ColourMode::cube256);
  EXPECT_EQ(colourModeFor("", "", 88), ColourMode::ansi16);
  EXPECT_EQ(colourModeFor(nullptr, nullptr, 16), ColourMode::ansi16);
  EXPECT_EQ(colourModeFor(nullptr, nullptr, 8), ColourMode::ansi8);
  EXPECT_EQ(colourModeFor(nullptr, nullptr, -1), ColourMode::monochrome);
}

// The terminfo entries of Debian's ncurses-base, as every Debian system has them.
struct CapabilityCase {
  const char* term;
  const char* tmux;
  // False for a terminal whose cursor cannot be moved to a given cell; the fields after this one
  // are then not compared.
  bool addressable;
  ColourMode colours;
  CursorDialect dialect;
  const char* hide;
  const char* show;
  // Whether the description has a scroll region at all, not its text.
  bool scrollRegion;
};

class TerminalCapabilitiesFromTerminfo : public ::testing::TestWithParam<CapabilityCase> {};

TEST_P(TerminalCapabilitiesFromTerminfo, AsTheDescriptionSays) {
  const CapabilityCase& expected = GetParam();
  const TerminalCapabilities found =
      capabilitiesFor(TerminalEnvironment{"", expected.tmux, expected.term, "UTF-8"});
  EXPECT_EQ(found.addressable, expected.addressable);
  if (!expected.addressable) {
    return;
  }
  EXPECT_EQ(found.colours, expected.colours);
  EXPECT_EQ(found.dialect, expected.dialect);
  EXPECT_EQ(found.hideCursor, expected.hide);
  EXPECT_EQ(found.showCursor, expected.show);
  EXPECT_EQ(!found.scrollRegion.empty(), expected.scrollRegion);
  // Row 4, column 9, counted from zero, come out as 5 and 10. The vt100's description has a
  // padding delay such as "$<5>" after the move; it is an instruction to the sender and would show
  // up as text if it were written out.
  std::string move;
  found.appendMoveTo(move, 4, 9);
  EXPECT_EQ(move, "\x1b[5;10H") << "padding dropped";
  if (expected.scrollRegion) {
    // Both rows are counted from zero and included in the region, so 0 to 23 is "1;24".
    EXPECT_EQ(found.setScrollRegion(0, 23), "\x1b[1;24r");
  }
}

// "screen" is there twice on purpose: tmux uses that name too, and only the TMUX variable tells
// that 24-bit colours and the xterm cursor shapes can be used.
INSTANTIATE_TEST_SUITE_P(
    DebianEntries, TerminalCapabilitiesFromTerminfo,
    ::testing::Values(
        CapabilityCase{"xterm", "", true, ColourMode::ansi8, CursorDialect::xterm, "\x1b[?25l",
                       "\x1b[?12l\x1b[?25h", true},
        CapabilityCase{"xterm-256color", "", true, ColourMode::cube256, CursorDialect::xterm,
                       "\x1b[?25l", "\x1b[?12l\x1b[?25h", true},
        CapabilityCase{"screen", "/tmp/tmux-0/default,1,0", true, ColourMode::trueColour,
                       CursorDialect::xterm, "\x1b[?25l", "\x1b[34h\x1b[?25h", true},
        CapabilityCase{"screen", "", true, ColourMode::ansi8, CursorDialect::none, "\x1b[?25l",
                       "\x1b[34h\x1b[?25h", true},
        // The console's own cursor codes: its civis and cnorm would also reset the shape.
        CapabilityCase{"linux", "", true, ColourMode::ansi8, CursorDialect::linuxConsole,
                       "\x1b[?25l", "\x1b[?25h", true},
        CapabilityCase{"vt100", "", true, ColourMode::monochrome, CursorDialect::none, "", "",
                       true},
        // No description here: what nearly every terminal understands.
        CapabilityCase{"no-such-terminal-256color", "", true, ColourMode::cube256,
                       CursorDialect::xterm, "\x1b[?25l", "\x1b[?25h", true},
        CapabilityCase{"dumb", "", false, ColourMode::monochrome, CursorDialect::none, "", "",
                       false},
        CapabilityCase{"", "", false, ColourMode::monochrome, CursorDialect::none, "", "", false}));

// GNU screen drops 24-bit colours: an inherited COLORTERM is not believed inside it, which
// TERM or STY tells, unless TMUX says the terminal is tmux's (which is also called "screen").
TEST(TerminalCapabilities, InsideGnuScreenTheColoursComeFromTerminfo) {
  struct Case {
    const char* term;
    const char* tmux;
    const char* sty;
    ColourMode colours;
  };
  // COLORTERM says "truecolor" in every case, so the result shows whether it was believed. The
  // third and fourth have STY set, which marks GNU screen even when TERM is an ordinary xterm. The
  // last has no sign of it and gets the 24-bit colours.
  for (const Case& c : {Case{"screen", "", "", ColourMode::ansi8},
                        Case{"screen-256color", "", "", ColourMode::cube256},
                        Case{"screen", "", "12345.pts-0.host", ColourMode::ansi8},
                        Case{"xterm-256color", "", "12345.pts-0.host", ColourMode::cube256},
                        Case{"screen", "/tmp/tmux-0/default,1,0", "", ColourMode::trueColour},
                        Case{"xterm-256color", "", "", ColourMode::trueColour}}) {
    const auto found =
        capabilitiesFor(TerminalEnvironment{"truecolor", c.tmux, c.term, "UTF-8", c.sty});
    EXPECT_EQ(found.colours, c.colours)
        << "TERM=" << c.term << " TMUX=" << c.tmux << " STY=" << c.sty;
  }
}

TEST(TerminalCapabilities, MetaModeAndEraseToTheEndFromTerminfo) {
  for (const char* term : {"xterm", "xterm-256color"}) {
    const auto found = capabilitiesFor(TerminalEnvironment{"", "", term});
    EXPECT_TRUE(found.metaMode) << term;
    EXPECT_EQ(found.clearToEnd, "\x1b[J") << term;
  }
  for (const char* term : {"screen", "tmux-256color", "linux", "vt100"}) {
    EXPECT_FALSE(capabilitiesFor(TerminalEnvironment{"", "", term}).metaMode) << term;
  }
}

// ----- the window of a short terminal -----

// Rows 0 to `count` - 1 hold "row 0", "row 1", ...; the cursor after the last.
void numberRows(ScreenModel& screen, int count) {
  for (int row = 0; row < count; ++row) {
    put(screen, row, 0, "row " + std::to_string(row), 0x1F);
  }
  // Column 6 is right after a two-digit number such as "row 19". `count` must be at least 1, as
  // zero would turn into row 255.
  screen.setCursorPosition(static_cast<std::uint8_t>(count - 1), 6);
}

// Feeds the renderer's bytes to an emulated terminal, so that a test can check what is shown and
// what went into the history, whatever sequences were chosen to get there. Both halves need the
// same size: after a resize the emulation has to be replaced along with the renderer's size.
struct Emulated {
  Emulated(int rows, int columns, const TerminalCapabilities& capabilities = {},
           const LocaleCharset& charset = LocaleCharset{})
      : terminal(rows, columns, capabilities, charset), emulation(rows, columns) {}
  // `scrolledOff` holds whole rows of cells, the oldest first, that left the top of the screen
  // since the last draw. Each row is to be passed once only, or it would be in the history twice.
  void draw(std::span<const Cell> scrolledOff = {}) {
    std::string sink;
    terminal.renderer.draw(terminal.screen, scrolledOff, sink);
    emulation.feed(sink);
    written += sink;
  }
  Terminal terminal;
  TerminalEmulation emulation;
  std::string written;
};

TEST(RendererWindow, AShortTerminalShowsTheCursorsRowAndTheRowsAboveIt) {
  struct SizeCase {
    int rows;
    int columns;
    std::uint8_t mode;
  };
  for (const SizeCase size :
       {SizeCase{24, 80, 3}, SizeCase{12, 80, 3}, SizeCase{20, 60, 1}, SizeCase{2, 40, 1}}) {
    Emulated terminal(size.rows, size.columns);
    ScreenModel& screen = terminal.terminal.screen;
    screen.setMode(size.mode);
    numberRows(screen, 20);  // the cursor on row 20, after "row 19"
    terminal.draw();
    const auto& shown = terminal.emulation;
    // The cursor keeps its row if the terminal is tall enough, else it is on the bottom row. With
    // 24 rows that is row 19 and the window starts at "row 0"; with 12 it is row 11 and the window
    // starts at 19 - 11 = 8.
    const int cursorRow = std::min(19, size.rows - 1);
    EXPECT_EQ(shown.row(cursorRow), "row 19") << size.rows << " rows";
    EXPECT_EQ(shown.row(0), "row " + std::to_string(19 - cursorRow));
    EXPECT_EQ(shown.cursorRow(), cursorRow);
    EXPECT_EQ(shown.cursorColumn(), 6);
    EXPECT_TRUE(shown.cursorVisible());
  }
}

TEST(RendererWindow, FollowsTheCursorAndStaysRightAcrossResizes) {
  Emulated terminal(12, 80);
  ScreenModel& screen = terminal.terminal.screen;
  numberRows(screen, 8);
  terminal.draw();
  EXPECT_EQ(terminal.emulation.row(0), "row 0") << "the whole screen fits so far";
  // Now the cursor is on row 14, and the window of 12 rows starts at 14 - 11 = 3.
  numberRows(screen, 15);
  terminal.draw();
  EXPECT_EQ(terminal.emulation.row(0), "row 3");
  EXPECT_EQ(terminal.emulation.row(11), "row 14");
  EXPECT_EQ(terminal.emulation.cursorRow(), 11);

  terminal.terminal.renderer.setTerminalSize(6, 80);  // after SIGWINCH
  // A blank emulation of the new size: all it shows afterwards must come from the next draw, which
  // proves that the draw is a full repaint. The window then starts at 14 - 5 = 9.
  terminal.emulation = TerminalEmulation(6, 80);
  terminal.draw();
  EXPECT_EQ(terminal.emulation.row(0), "row 9");
  EXPECT_EQ(terminal.emulation.row(5), "row 14");
  EXPECT_EQ(terminal.emulation.cursorRow(), 5);
}

TEST(RendererWindow, SidewaysItFollowsOnlyACursorThatShows) {
  Emulated terminal(25, 60);
  ScreenModel& screen = terminal.terminal.screen;  // 80 columns on 60
  put(screen, 0, 0, "left", 0x07);
  put(screen, 0, 70, "right", 0x07);
  // For column 75 to be the last of 60, the window has to start at column 16, so "right" at column
  // 70 appears after 54 blanks.
  screen.setCursorPosition(0, 75);
  terminal.draw();
  EXPECT_EQ(terminal.emulation.row(0), std::string(54, ' ') + "right");
  EXPECT_EQ(terminal.emulation.cursorColumn(), 59);
  screen.setCursorShape(0x26, 7);  // hidden: the window stays
  screen.setCursorPosition(0, 5);
  terminal.draw();
  EXPECT_EQ(terminal.emulation.row(0), std::string(54, ' ') + "right");
  // The cursor, still at column 5, shows again, and only now does the window go back to the left
  // edge.
  screen.setCursorShape(6, 7);
  terminal.draw();
  EXPECT_EQ(terminal.emulation.row(0), "left");
}

// The note says so in the longest of its forms that the terminal's width holds.
TEST(RendererWindow, ATerminalTooSmallSaysSoOnceAndWaitsForAResize) {
  struct Case {
    int rows;
    int columns;
    std::string note;
  };
  // The four forms are 31, 22, 11 and 4 characters long, so the cases stand at the limits: 31
  // columns hold the longest and 30 do not. Below 4 columns the shortest is cut off. The first
  // case is wide enough but has too few rows.
  for (const auto& [rows, columns, note] :
       {Case{1, 80, "Terminal too small: 40x2 needed"},
        Case{10, 39, "Terminal too small: 40x2 needed"},
        Case{10, 31, "Terminal too small: 40x2 needed"}, Case{10, 30, "Too small: 40x2 needed"},
        Case{10, 22, "Too small: 40x2 needed"}, Case{10, 21, "40x2 needed"}, Case{10, 10, "40x2"},
        Case{10, 3, "40x"}}) {
    Terminal terminal(rows, columns);
    numberRows(terminal.screen, 3);
    const std::string message = terminal.draw();
    EXPECT_EQ(message, "\x1b[0m\x1b[?25l\x1b[H\x1b[2J" + note) << columns << " columns";
    put(terminal.screen, 1, 0, "more", 0x1F);
    EXPECT_EQ(terminal.draw(), "") << "nothing drawn while it is too small";
    terminal.renderer.setTerminalSize(25, 80);
    EXPECT_TRUE(terminal.draw().starts_with(fullRepaint)) << "repainted once it fits";
  }
}

// ----- the scrollback -----

// The screen's own scroll (rows 1 to 24 up by one), and the row that left, as the terminal
// host passes it on.
std::vector<Cell> scroll(ScreenModel& screen) {
  const auto top = screen.row(0);
  // Copied before the scroll, which puts the next row's cells in its place.
  std::vector<Cell> left(top.begin(), top.end());
  // The region ends at lastScrollingRow, so the 25th row, a program's status row, does not move.
  // The row that comes in at the bottom is blank in 0x1F.
  screen.scrollUp(1, 0x1F, 0, 0, lastScrollingRow, screen.columns() - 1);
  return left;
}

struct ScrollbackCase {
  int rows;
  bool scrollRegion;
};

class RendererScrollback : public ::testing::TestWithParam<ScrollbackCase> {};

TEST_P(RendererScrollback, RowsScrolledOffGoIntoTheTerminalsHistoryInOrder) {
  TerminalCapabilities capabilities;
  if (!GetParam().scrollRegion) {
    // An empty sequence stands for a terminal that cannot scroll a part of its screen, so the rows
    // must get into the history in another way while row 25 stays in place.
    capabilities.scrollRegion.clear();
  }
  Emulated terminal(GetParam().rows, 80, capabilities);
  ScreenModel& screen = terminal.terminal.screen;
  put(screen, 24, 0, "status row", 0x70);
  // Done after the status row is written, so the cursor ends on row 23 and a terminal of 24 rows
  // shows rows 0 to 23.
  numberRows(screen, 24);
  terminal.draw();
  std::vector<Cell> left = scroll(screen);  // one scroll between two draws
  put(screen, 23, 0, "row 24", 0x1F);
  terminal.draw(left);
  left.clear();
  for (int n = 25; n < 28; ++n) {  // three scrolls between two draws
    const auto more = scroll(screen);
    left.insert(left.end(), more.begin(), more.end());
    put(screen, 23, 0, "row " + std::to_string(n), 0x1F);
  }
  // Four scrolls in all: "row 0" to "row 3" have left, and screen row r holds "row r+4", down to
  // "row 27" on row 23.
  terminal.draw(left);

  const auto& history = terminal.emulation.history();
  // At least four, not exactly: a terminal may also push rows it was showing into its history, and
  // these may stand before the four.
  ASSERT_GE(history.size(), 4U);
  // Rows that were shown and pushed out by a full-screen scroll come before them, in order.
  const std::vector<std::string> last(history.end() - 4, history.end());
  EXPECT_EQ(last, (std::vector<std::string>{"row 0", "row 1", "row 2", "row 3"}));
  for (int row = 0; row < std::min(GetParam().rows, 24); ++row) {
    const int top = GetParam().rows >= 25 ? 0 : 24 - GetParam().rows;
    const int shown = top + row;
    EXPECT_EQ(terminal.emulation.row(row),
              shown == 24 ? "status row" : "row " + std::to_string(shown + 4))
        << "terminal row " << row;
  }
  if (GetParam().rows >= 25) {
    EXPECT_EQ(terminal.emulation.row(24), "status row") << "row 25 stays put";
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RendererScrollback,
                         ::testing::Values(ScrollbackCase{25, true}, ScrollbackCase{24, true},
                                           ScrollbackCase{40, true}, ScrollbackCase{25, false},
                                           ScrollbackCase{40, false}));

// What the terminal holds from the top of its history to the bottom of the window.
std::vector<std::string> logAndWindow(const TerminalEmulation& emulation, int rows) {
  std::vector<std::string> lines = emulation.history();
  for (int row = 0; row < rows; ++row) {
    lines.push_back(emulation.row(row));
  }
  return lines;
}

TEST(RendererScrollback, OnAShortTerminalRowsGoIntoItAsTheyLeaveTheWindowEachOnce) {
  // With a draw every 40 lines there is a single draw, at the end: 16 rows come in as scrolled
  // off, rows 16 to 27 are still in the model above the window, and 28 to 39 are in the window.
  // History and window together must give the same 40 lines as when each line is drawn.
  for (const int drawEvery : {1, 3, 40}) {
    Emulated terminal(12, 80);
    ScreenModel& screen = terminal.terminal.screen;
    std::vector<Cell> left;
    std::vector<std::string> expected;
    for (int n = 0; n < 40; ++n) {
      const int row = std::min(n, lastScrollingRow);
      if (n > lastScrollingRow) {
        const auto more = scroll(screen);
        left.insert(left.end(), more.begin(), more.end());
      }
      put(screen, row, 0, "row " + std::to_string(n), 0x1F);
      screen.setCursorPosition(static_cast<std::uint8_t>(row), 6);
      expected.push_back("row " + std::to_string(n));
      // The second condition draws what is left over: with a draw every 3 lines the last regular
      // one comes at n = 38.
      if (n % drawEvery == drawEvery - 1 || n == 39) {
        terminal.draw(left);
        left.clear();
      }
    }
    EXPECT_EQ(logAndWindow(terminal.emulation, 12), expected) << "a draw every " << drawEvery;
  }
}

TEST(RendererScrollback, ACursorThatGoesBackUpBringsNoRowTwice) {
  Emulated terminal(12, 80);
  ScreenModel& screen = terminal.terminal.screen;
  numberRows(screen, 20);
  terminal.draw();  // rows 0 to 7 above the window: in the scrollback
  screen.setCursorPosition(0, 0);
  terminal.draw();  // the window back at the top
  EXPECT_EQ(terminal.emulation.row(0), "row 0");
  screen.setCursorPosition(19, 6);
  // The window is back on rows 8 to 19. Rows 0 to 7 leave it a second time, but the renderer knows
  // that they are in the history already: 8 lines there and 12 in the window make the 20 expected.
  terminal.draw();
  std::vector<std::string> expected;
  expected.reserve(20);
  for (int n = 0; n < 20; ++n) {
    expected.push_back("row " + std::to_string(n));
  }
  EXPECT_EQ(logAndWindow(terminal.emulation, 12), expected);

  // A clear: what follows is new, and goes in after what is there.
  screen.scrollUp(0, 0x1F, 0, 0, 24, 79);
  // The cleared model says nothing by itself about its rows being new. Without this call, the new
  // "row 0" and "row 1" would count as rows the history already has.
  terminal.terminal.renderer.screenCleared();
  numberRows(screen, 14);
  terminal.draw();
  // 14 rows on 12 leave two above the window, so the history ends with "row 0" and "row 1". The
  // entry before them is "row 7" from the first part, so rows 8 to 19, which were in the window at
  // the clear, did not go in.
  EXPECT_EQ(terminal.emulation.history().back(), "row 1");
  EXPECT_EQ(terminal.emulation.history()[terminal.emulation.history().size() - 3], "row 7");
}

TEST(RendererScrollback, OneScrollCostsAScrollNotARepaint) {
  Terminal terminal(25, 80);
  hideCursor(terminal.screen);
  numberRows(terminal.screen, 24);
  hideCursor(terminal.screen);
  std::string sink;
  terminal.renderer.draw(terminal.screen, sink);
  const auto left = scroll(terminal.screen);
  put(terminal.screen, 23, 0, "row 24", 0x1F);
  sink.clear();
  terminal.renderer.draw(terminal.screen, left, sink);
  // A line feed on the bottom row of the region 1 to 24 scrolls it without touching row 25, and
  // the region is then opened to the full screen again. The colours are reset first so that the
  // row scrolled in is not filled with an old background. Only the new row is written: 6
  // characters and 74 blanks, 80 cells.
  EXPECT_EQ(sink,
            "\x1b[1;24r\x1b[0m\x1b[24;1H\n\x1b[1;25r"  // the top row into the scrollback
            "\x1b[24;1H\x1b[0;97;44mrow 24" +
                std::string(74, ' '));
}

// ----- the end -----

TEST(Renderer, AtTheEndBlankGreyCellsTakeTheTerminalsOwnColoursAndTextKeepsItsOwn) {
  Emulated terminal(25, 80);
  ScreenModel& screen = terminal.terminal.screen;
  // Scrolling by 0 lines clears the whole region, as in the PC's BIOS; here all 25 rows become
  // blank in 0x1F.
  screen.scrollUp(0, 0x1F, 0, 0, 24, 79);
  put(screen, 0, 0, "Blue", 0x1F);
  screen.scrollUp(0, 0x07, 20, 0, 24, 79);  // the end's rows in light grey on black
  put(screen, 20, 0, "Ending", 0x07);
  terminal.draw();
  EXPECT_EQ(terminal.emulation.colours(21, 0), "0;37;40");
  // Changes how cells are drawn, not the cells themselves, so the next draw has to send the grey
  // blanks again although the model is the same. Only blanks in 0x07 change: the terminal's
  // default may be dark on light, and these would otherwise stay as a black block around the
  // shell.
  terminal.terminal.renderer.drawBlankGreyAsDefault();
  terminal.draw();
  EXPECT_EQ(terminal.emulation.colours(20, 0), "0;37;40") << "text keeps its colours";
  EXPECT_EQ(terminal.emulation.colours(20, 6), "0") << "a blank after it does not";
  EXPECT_EQ(terminal.emulation.colours(21, 0), "0");
  EXPECT_EQ(terminal.emulation.colours(24, 79), "0");
  EXPECT_EQ(terminal.emulation.colours(1, 0), "0;97;44") << "blue blanks stay blue";
}

// ----- the locale's character set -----

TEST(RendererCharset, OutsideUtf8NoByteAbove7FhButTheSetsOwnLetters) {
  // Code page: e acute, a box corner, a full block, a smiley, sharp s, the middle dot.
  const std::string codes("\x82\xc9\xdb\x01\xe1\xfa", 6);
  struct CharsetCase {
    const char* codeset;
    std::string expected;
  };
  // The names are those the C library gives for a locale's character set; "ANSI_X3.4-1968" is
  // plain ASCII. Latin-1 has e acute, sharp s and the middle dot as single bytes, so these stay,
  // while the box corner, block and smiley become "+", "#" and "o" as in ASCII.
  for (const CharsetCase& set :
       {CharsetCase{"UTF-8", "\xc3\xa9\xe2\x95\x94\xe2\x96\x88\xe2\x98\xba\xc3\x9f\xc2\xb7"},
        CharsetCase{"ANSI_X3.4-1968", "e+#oB."}, CharsetCase{"ISO-8859-1", "\xe9+#o\xdf\xb7"}}) {
    Terminal terminal(2, 40, TerminalCapabilities{}, LocaleCharset(set.codeset));
    hideCursor(terminal.screen);
    terminal.draw();
    put(terminal.screen, 0, 0, codes, 0x07);
    EXPECT_EQ(terminal.draw(), "\x1b[1;1H" + set.expected) << set.codeset;
  }
}

TEST(RendererCharset, EveryGlyphIsOnePrintableCharacterOfTheSet) {
  const LocaleCharset ascii("ANSI_X3.4-1968");
  const LocaleCharset latin1("ISO-8859-1");
  for (int code = 0; code < 256; ++code) {
    const auto pc = static_cast<std::uint8_t>(code);
    // One byte is one column in these sets. A glyph of two or none would shift the rest of its row
    // against the model's cells.
    ASSERT_EQ(ascii.bytesOf(pc).size(), 1U) << code;
    const auto a = static_cast<unsigned char>(ascii.bytesOf(pc)[0]);
    // Leaves out the control codes below 0x20 and DEL (0x7F), which a terminal would act on or
    // drop instead of showing.
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << "code " << code;
    ASSERT_EQ(latin1.bytesOf(pc).size(), 1U) << code;
    const auto l = static_cast<unsigned char>(latin1.bytesOf(pc)[0]);
    // In ISO-8859-1 the bytes 0x80 to 0x9F are control codes too, 0x9B for one starting a sequence
    // like "\x1b[", so the set's own characters are allowed from 0xA0 on.
    EXPECT_TRUE((l >= 0x20 && l < 0x7F) || l >= 0xA0) << "code " << code;
  }
}

}  // namespace
}  // namespace kvelit::platform::linux_host
