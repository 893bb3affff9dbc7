#pragma once
// What the terminal can do, read from its terminfo description with the low-level calls of
// libtinfo (setupterm, tigetnum, tigetstr, tiparm): the number of colours, cursor addressing,
// cursor visibility and scroll regions. The screen is drawn with these; curses' own screen
// management is not used, as it cannot leave the program's screen in place at the end.

#include <cstdint>
#include <string>

namespace kvelit::platform::linux_host {

// What the process environment says about the terminal. An empty `term` is an unset TERM.
struct TerminalEnvironment {
  std::string colorterm;
  std::string tmux;
  std::string term;
  std::string codeset = "UTF-8";  // the locale's character set
  std::string sty{};              // set by GNU screen in the shells it runs
  static TerminalEnvironment fromProcess();
  // GNU screen drops 24-bit colour sequences, whatever COLORTERM the shell inherited from the
  // terminal that runs screen. (tmux, which also names its terminals "screen", passes them on.)
  bool insideGnuScreen() const {
    return tmux.empty() && (term.starts_with("screen") || !sty.empty());
  }
};

// How the 16 PC colours reach the terminal.
enum class ColourMode : std::uint8_t {
  monochrome,  // no colours: bright as bold, blinking as blinking
  ansi8,       // the 8 ANSI colours, bright foregrounds as bold
  ansi16,      // the 16 ANSI colours, PC colour by PC colour
  cube256,     // the 256-colour cube, nearest to the VGA palette
  trueColour,  // the VGA palette exactly, in 24-bit colour
};

// How the cursor's shape is set: DECSCUSR, the Linux console's own sequence, or not at all.
enum class CursorDialect : std::uint8_t { xterm, linuxConsole, none };

struct TerminalCapabilities {
  // Without cursor addressing the screen cannot be drawn: the output is lines, as into a pipe.
  bool addressable = true;
  ColourMode colours = ColourMode::ansi16;
  CursorDialect dialect = CursorDialect::xterm;
  std::string cursorAddress = "\x1b[%i%p1%d;%p2%dH";  // terminfo's cup, with its parameters
  std::string scrollRegion = "\x1b[%i%p1%d;%p2%dr";   // csr; empty: the terminal has none
  std::string hideCursor = "\x1b[?25l";               // civis; empty: the cursor stays
  std::string showCursor = "\x1b[?25h";               // cnorm
  std::string clear = "\x1b[H\x1b[2J";
  std::string clearToEnd = "\x1b[J";  // ed: from the cursor to the end of the screen
  // The terminal has a meta mode (terminfo's smm and rmm, xterm's eight-bit input): Alt with a
  // key can arrive as the key's byte with its eighth bit set, a letter of Latin-1, unless the
  // terminal is asked to send Alt as an escape before the key.
  bool metaMode = false;

  // Appends the sequence that puts the cursor at `row`, `column` (from 0).
  void appendMoveTo(std::string& sink, int row, int column) const;
  // The sequence that makes rows `top` to `bottom` (from 0) the scroll region.
  std::string setScrollRegion(int top, int bottom) const;
};

// The colours for the environment and terminfo's number of colours (-1 when unknown).
// COLORTERM=truecolor or 24bit, or running inside tmux, which passes 24-bit colour on, gives
// the VGA palette exactly. Inside GNU screen COLORTERM is not passed in.
ColourMode colourModeFor(const char* colorterm, const char* tmux, int colours);

// The capabilities of the terminal the environment names, from its terminfo entry. An unset
// TERM, or one whose entry has no cursor addressing (dumb), is not addressable. A TERM without
// a terminfo entry on this system gets the ANSI sequences nearly every terminal knows.
TerminalCapabilities capabilitiesFor(const TerminalEnvironment& environment);

}  // namespace kvelit::platform::linux_host
