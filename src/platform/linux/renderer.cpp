/*
 * Turns the PC text screen in a ScreenModel into terminal escape sequences, appended to the
 * caller's string. `draw` sends the cells that differ from its copy of what it last sent, then
 * sets the cursor's shape, place and visibility. Between calls the renderer tracks the colours and
 * cursor state in force on the terminal; an unset value means unknown, so the next use sends it
 * again. `release` gives the terminal its normal modes back.
 */
#include "renderer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "cp437.h"

namespace kvelit::platform::linux_host {

namespace {

struct Rgb {
  int red;
  int green;
  int blue;
};

// The VGA text palette, by PC colour number.
constexpr std::array<Rgb, 16> vgaPalette{{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// ANSI numbers the colours red, green, blue where the PC numbers them blue, green, red.
constexpr std::array<int, 8> ansiOf{0, 4, 2, 6, 1, 5, 3, 7};

// The level of the 256-colour cube (0, 95, 135, 175, 215, 255) nearest to an intensity.
int cubeLevel(int intensity) {
  constexpr std::array<int, 6> levels{0, 95, 135, 175, 215, 255};
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    // Strictly less, so a tie keeps the lower level. AAh is 170: 35 away from 135 but 5 from 175,
    // which gives index 3.
    if (std::abs(levels[static_cast<std::size_t>(i)] - intensity) <
        std::abs(levels[static_cast<std::size_t>(best)] - intensity)) {
      best = i;
    }
  }
  return best;
}

int cubeIndex(int colour) {
  // The cube starts at colour 16, with red the slowest index: colour 6 has levels 3, 1 and 0, so
  // 16 + 108 + 6 + 0 = 130.
  const Rgb& c = vgaPalette[static_cast<std::size_t>(colour)];
  return 16 + 36 * cubeLevel(c.red) + 6 * cubeLevel(c.green) + cubeLevel(c.blue);
}

void appendNumber(std::string& sink, int value) {
  sink += std::to_string(value);
}

void appendRgb(std::string& sink, int colour) {
  const Rgb& c = vgaPalette[static_cast<std::size_t>(colour)];
  appendNumber(sink, c.red);
  sink += ';';
  appendNumber(sink, c.green);
  sink += ';';
  appendNumber(sink, c.blue);
}

bool contains(const char* text, std::string_view part) {
  return text != nullptr && std::string_view(text).find(part) != std::string_view::npos;
}

constexpr std::string_view hideCursor = "\x1b[?25l";
constexpr std::string_view showCursor = "\x1b[?25h";

}  // namespace

ColourMode colourModeFor(const char* colorterm, const char* tmux, const char* term) {
  // A null string matches nothing. A non-empty `tmux` is enough for true colour, since tmux
  // converts colours to what the terminal outside it can show.
  if (contains(colorterm, "truecolor") || contains(colorterm, "24bit") ||
      (tmux != nullptr && *tmux != '\0')) {
    return ColourMode::trueColour;
  }
  if (contains(term, "256color")) {
    return ColourMode::cube256;
  }
  return ColourMode::ansi16;
}

CursorDialect cursorDialectFor(const char* term) {
  return term != nullptr && std::string_view(term).starts_with("linux")
             ? CursorDialect::linuxConsole
             : CursorDialect::xterm;
}

bool cursorIsBlock(std::uint8_t startLine, std::uint8_t stopLine) {
  return startLine > stopLine || stopLine - startLine > 2;
}

void Renderer::setTerminalSize(int rows, int columns) {
  if (rows != terminalRows_ || columns != terminalColumns_) {
    terminalRows_ = rows;
    terminalColumns_ = columns;
    known_ = false;
  }
}

void Renderer::setAttribute(std::uint8_t attribute, std::string& sink) {
  if (attribute_ == attribute) {
    return;
  }
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4U) & 0x07;
  // The leading 0 ends blinking left from the attribute before, so both colours must follow it. In
  // 16 colours, attribute 1Eh is foreground 14 (90 + 3) on background 1 (40 + 4): "0;93;44".
  sink += "\x1b[0;";
  switch (colours_) {
    case ColourMode::ansi16:
      appendNumber(sink,
                   (foreground < 8 ? 30 : 90) + ansiOf[static_cast<std::size_t>(foreground & 7)]);
      sink += ';';
      appendNumber(sink, 40 + ansiOf[static_cast<std::size_t>(background)]);
      break;
    case ColourMode::cube256:
      sink += "38;5;";
      appendNumber(sink, cubeIndex(foreground));
      sink += ";48;5;";
      appendNumber(sink, cubeIndex(background));
      break;
    case ColourMode::trueColour:
      sink += "38;2;";
      appendRgb(sink, foreground);
      sink += ";48;2;";
      appendRgb(sink, background);
      break;
  }
  if ((attribute & 0x80U) != 0) {
    sink += ";5";
  }
  sink += 'm';
  attribute_ = attribute;
}

void Renderer::moveTo(const ScreenModel& screen, int row, int column, std::string& sink) {
  if (row_ == row && column_ == column) {
    return;
  }
  // A few unchanged cells in the colours in force cost less to rewrite than a cursor move.
  constexpr int shortGap = 4;
  // `draw` goes from left to right, so the cells in the gap already show what the model holds, and
  // writing them again moves just the cursor. An unset `attribute_` equals no cell's and leads to
  // the full move.
  if (row_ == row && column_ && *column_ < column && column - *column_ <= shortGap) {
    bool sameColours = true;
    for (int c = *column_; c < column; ++c) {
      sameColours = sameColours && attribute_ == screen.cell(row, c).attribute;
    }
    if (sameColours) {
      for (int c = *column_; c < column; ++c) {
        appendUtf8(sink, glyphOf(screen.cell(row, c).character));
      }
      column_ = column;
      return;
    }
  }
  sink += "\x1b[";
  appendNumber(sink, row + 1);
  sink += ';';
  appendNumber(sink, column + 1);
  sink += 'H';
  row_ = row;
  column_ = column;
}

void Renderer::draw(const ScreenModel& screen, std::string& sink) {
  const int columns = screen.columns();
  const bool full = !known_ || shownColumns_ != columns;
  // Line wrap goes off with the clear (?7l), so that a character in the last column cannot push
  // the cursor to a new line; `releaseModes` turns it on again.
  if (full) {
    // Default colours first, so that the clear leaves the terminal's own background.
    sink += "\x1b[0m\x1b[?7l";
    sink += hideCursor;
    sink += "\x1b[H\x1b[2J";
    attribute_.reset();
    row_ = 0;
    column_ = 0;
    cursorShown_ = false;
    shown_.assign(static_cast<std::size_t>(screenRows) * static_cast<std::size_t>(columns), Cell{});
    shownColumns_ = columns;
    known_ = true;
  }
  // Cells outside the terminal are neither written nor marked as shown; a larger size brings them
  // in by a full repaint.
  const int rows = std::min(screenRows, terminalRows_);
  const int visibleColumns = std::min(columns, terminalColumns_);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < visibleColumns; ++column) {
      const Cell& wanted = screen.cell(row, column);
      Cell& shown = shown_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                           static_cast<std::size_t>(column)];
      // After a clear the copy holds default cells, which are not what the terminal really shows,
      // so a full draw skips the comparison and writes each visible cell.
      if (!full && wanted == shown) {
        continue;
      }
      if (cursorShown_ != false) {  // no cursor flickering across the rows being drawn
        sink += hideCursor;
        cursorShown_ = false;
      }
      moveTo(screen, row, column, sink);
      setAttribute(wanted.attribute, sink);
      appendUtf8(sink, glyphOf(wanted.character));
      shown = wanted;
      if (column + 1 < terminalColumns_) {
        column_ = column + 1;
      } else {
        row_.reset();  // at the right margin terminals differ in where the cursor stays
        column_.reset();
      }
    }
  }

  const int row = screen.cursorRow();
  const int column = screen.cursorColumn();
  // Bit 20h of the start line is the PC's way to switch the cursor off; a cursor outside the
  // visible part is hidden as well.
  const bool visible = (screen.cursorStart() & 0x20U) == 0 && row < rows && column < visibleColumns;
  if (!visible) {
    if (cursorShown_ != false) {
      sink += hideCursor;
      cursorShown_ = false;
    }
    return;
  }
  const bool block = cursorIsBlock(screen.cursorStart(), screen.cursorStop());
  if (cursorBlock_ != block) {
    if (dialect_ == CursorDialect::xterm) {
      sink += block ? "\x1b[1 q" : "\x1b[3 q";  // blinking, as the PC's cursor blinks
    } else {
      sink += block ? "\x1b[?6c" : "\x1b[?2c";
    }
    cursorBlock_ = block;
  }
  if (row_ != row || column_ != column) {
    sink += "\x1b[";
    appendNumber(sink, row + 1);
    sink += ';';
    appendNumber(sink, column + 1);
    sink += 'H';
    row_ = row;
    column_ = column;
  }
  if (cursorShown_ != true) {
    sink += showCursor;
    cursorShown_ = true;
  }
}

// Changes no tracked state and needs no screen: it undoes what `draw` may have set, namely
// colours, line wrap, cursor shape and a hidden cursor.
std::string Renderer::releaseModes() const {
  std::string modes = "\x1b[0m\x1b[?7h";
  modes += dialect_ == CursorDialect::xterm ? "\x1b[0 q" : "\x1b[?0c";
  modes += showCursor;
  return modes;
}

void Renderer::release(const ScreenModel& screen, std::string& sink) {
  sink += "\x1b[0m";
  const int lastRow = std::min(screenRows, terminalRows_) - 1;
  // The cursor ends at the start of a line: from row 10, column 5 the line feed takes it to row
  // 11, from column 0 it stays in row 10.
  int row = screen.cursorRow();
  bool below = screen.cursorColumn() != 0;
  if (row > lastRow) {
    row = lastRow;
    below = true;
  }
  sink += "\x1b[";
  appendNumber(sink, row + 1);
  sink += ";1H";
  if (below) {
    sink += "\r\n";
  }
  sink += releaseModes();
  attribute_.reset();
  row_.reset();
  column_.reset();
  cursorShown_ = true;
  cursorBlock_.reset();
}

std::string plainText(const ScreenModel& screen) {
  std::string text;
  std::string pendingRows;  // blank rows, kept only if a row with text follows
  for (int row = 0; row < screenRows; ++row) {
    int end = screen.columns();
    while (end > 0 && (screen.cell(row, end - 1).character == 0x20 ||
                       screen.cell(row, end - 1).character == 0x00)) {
      --end;
    }
    if (end == 0) {
      // Text in rows 0 and 2 gives one empty line between them; blank rows at the end are never
      // added, so a blank screen gives an empty string.
      pendingRows += '\n';
      continue;
    }
    text += pendingRows;
    pendingRows.clear();
    for (int column = 0; column < end; ++column) {
      appendUtf8(text, glyphOf(screen.cell(row, column).character));
    }
    text += '\n';
  }
  return text;
}

}  // namespace kvelit::platform::linux_host
