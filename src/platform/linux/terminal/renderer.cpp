#include "platform/linux/terminal/renderer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "glyph_run.h"
#include "renderer_colours.h"

namespace kvelit::platform::linux_host {

namespace {

constexpr std::uint8_t cursorHidden = 0x20;  // bit 5 of the start scan line
constexpr std::uint8_t blankGrey = 0x07;
constexpr std::string_view defaultColourSequence = "\x1b[0m";
constexpr std::string_view autowrapOff = "\x1b[?7l";
constexpr std::string_view autowrapOn = "\x1b[?7h";
// xterm's metaSendsEscape (DECSET 1036), saved and restored with XTSAVE and XTRESTORE. It takes
// precedence over eight-bit input, so the user's own choice of that is left alone.
constexpr std::string_view saveAltMode = "\x1b[?1036s";
constexpr std::string_view altAsEscape = "\x1b[?1036h";
constexpr std::string_view restoreAltMode = "\x1b[?1036r";
// The note on a terminal too small, from the longest form down to the one that fits.
constexpr std::array<std::string_view, 4> tooSmallNotes = {
    "Terminal too small: 40x2 needed", "Too small: 40x2 needed", "40x2 needed", "40x2"};
static_assert(minimumColumns == 40 && minimumRows == 2, "the notes name the smallest size");

std::string_view tooSmallNoteFor(int columns) {
  const auto width = static_cast<std::size_t>(std::max(columns, 0));
  for (const std::string_view note : tooSmallNotes) {
    if (note.size() <= width) {
      return note;
    }
  }
  return tooSmallNotes.back().substr(0, width);
}

bool isBlank(std::uint8_t code) {
  return code == 0x20 || code == 0x00;
}

}  // namespace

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

Window Renderer::windowFor(const ScreenModel& screen) const {
  Window window;
  window.rows = std::min(screenRows, terminalRows_);
  window.columns = std::min(screen.columns(), terminalColumns_);
  window.top = std::clamp(screen.cursorRow() - window.rows + 1, 0, screenRows - window.rows);
  // Sideways the window follows only a cursor that shows: output with the cursor hidden (the
  // progress line) does not shift the screen back and forth.
  const int lastLeft = screen.columns() - window.columns;
  window.left = (screen.cursorStart() & cursorHidden) == 0
                    ? std::clamp(screen.cursorColumn() - window.columns + 1, 0, lastLeft)
                    : std::min(window_.left, lastLeft);
  return window;
}

void Renderer::draw(const ScreenModel& screen, std::span<const Cell> scrolledOff,
                    std::string& sink) {
  if (tooSmall()) {
    drawTooSmall(sink);
    // What scrolled off meanwhile cannot be shown: it is lost to the scrollback.
    const auto scrolled =
        static_cast<int>(scrolledOff.size() / static_cast<std::size_t>(screen.columns()));
    pushedRows_ = std::max(0, pushedRows_ - scrolled);
    return;
  }
  const Window window = windowFor(screen);
  if (!known_ || shownScreenColumns_ != screen.columns() || window.rows != window_.rows ||
      window.columns != window_.columns) {
    repaint(screen, window, sink);
  }
  window_.top = window.top;
  window_.left = window.left;
  pushIntoScrollback(screen, window, scrolledOff, sink);
  drawChangedCells(screen, window, sink);
  drawCursor(screen, window, sink);
}

// --- the full repaint ---

void Renderer::repaint(const ScreenModel& screen, const Window& window, std::string& sink) {
  // Default colours first, so that the clear leaves the terminal's own background.
  sink += defaultColourSequence;
  sink += autowrapOff;
  sink += capabilities_.hideCursor;
  sink += capabilities_.clear;
  colours_ = defaultColours;
  row_ = 0;
  column_ = 0;
  cursorShown_ = false;
  window_ = window;
  shown_.assign(static_cast<std::size_t>(window.rows) * static_cast<std::size_t>(window.columns),
                Shown{0x20, defaultColours});
  drawnFrom_.assign(shown_.size(), Cell{});
  forgetDrawnRows();
  shownScreenColumns_ = screen.columns();
  known_ = true;
}

void Renderer::drawTooSmall(std::string& sink) {
  if (known_) {
    return;
  }
  sink += defaultColourSequence;
  sink += capabilities_.hideCursor;
  sink += capabilities_.clear;
  sink += tooSmallNoteFor(terminalColumns_);
  colours_ = defaultColours;
  row_.reset();
  column_.reset();
  cursorShown_ = false;
  shownScreenColumns_ = 0;  // the next draw that fits repaints
  known_ = true;
}

// --- the rows that scrolled off ---

void Renderer::pushIntoScrollback(const ScreenModel& screen, const Window& window,
                                  std::span<const Cell> scrolledOff, std::string& sink) {
  // The rows from `first` up to the window's top have left it since the last draw: those of
  // them that scrolled off the screen (negative rows, in `scrolledOff`) and those now above
  // the window.
  const auto width = static_cast<std::size_t>(screen.columns());
  const auto scrolled = static_cast<int>(scrolledOff.size() / width);
  const int first = pushedRows_ - scrolled;
  pushedRows_ = std::max(first, window.top);
  if (first >= window.top) {
    return;
  }
  // The terminal rows that move with the screen's scrolling rows, row 25 staying put: from the
  // top down to the one that shows row 24, or the window's last.
  int bottom = std::min(lastScrollingRow - window.top, window.rows - 1);
  bool region = bottom != terminalRows_ - 1;
  if (region && capabilities_.scrollRegion.empty()) {
    bottom = terminalRows_ - 1;  // the whole terminal scrolls; what moved is drawn again
    region = false;
  }
  if (region) {
    sink += capabilities_.setScrollRegion(0, bottom);
    row_.reset();  // setting the region homes the cursor
    column_.reset();
  }
  for (int row = first; row < window.top; ++row) {
    const auto cells =
        row < 0 ? scrolledOff.subspan(static_cast<std::size_t>(scrolled + row) * width, width)
                : screen.row(row);
    drawRow(0,
            cells.subspan(static_cast<std::size_t>(window.left),
                          static_cast<std::size_t>(window.columns)),
            sink);
    scrollTerminal(bottom, sink);
  }
  if (region) {
    sink += capabilities_.setScrollRegion(0, terminalRows_ - 1);
    row_.reset();
    column_.reset();
  }
}

void Renderer::scrollTerminal(int bottom, std::string& sink) {
  // The row that comes in at the bottom is blank in the terminal's own colours.
  setColours(defaultColours, sink);
  jumpTo(bottom, 0, sink);
  sink += '\n';
  const int last = std::min(bottom, window_.rows - 1);
  const auto width = static_cast<std::ptrdiff_t>(window_.columns);
  std::copy(shown_.begin() + width, shown_.begin() + (last + 1) * width, shown_.begin());
  std::fill(shown_.begin() + last * width, shown_.begin() + (last + 1) * width,
            Shown{0x20, defaultColours});
  std::copy(drawnFrom_.begin() + width, drawnFrom_.begin() + (last + 1) * width,
            drawnFrom_.begin());
  // Rows 1 to `last` move up one; `last` comes in blank, drawn from no screen row.
  const std::uint32_t moving = (2U << static_cast<unsigned>(last)) - 1U;
  drawnRows_ = (drawnRows_ & ~moving) | ((drawnRows_ & moving) >> 1U);
}

// --- the changed cells ---

void Renderer::drawChangedCells(const ScreenModel& screen, const Window& window,
                                std::string& sink) {
  for (int row = 0; row < window.rows; ++row) {
    const auto cells = screen.row(window.top + row)
                           .subspan(static_cast<std::size_t>(window.left),
                                    static_cast<std::size_t>(window.columns));
    if (!rowIsDrawn(row, cells)) {
      drawRow(row, cells, sink);
    }
  }
}

bool Renderer::rowIsDrawn(int row, std::span<const Cell> cells) const {
  if (((drawnRows_ >> static_cast<unsigned>(row)) & 1U) == 0) {
    return false;
  }
  // Cells are two bytes without padding: compared as bytes, a row is a few wide comparisons.
  static_assert(sizeof(Cell) == 2 && std::has_unique_object_representations_v<Cell>);
  const Cell* first = drawnFrom_.data() + static_cast<std::ptrdiff_t>(row) * window_.columns;
  return std::memcmp(cells.data(), first, cells.size_bytes()) == 0;
}

Renderer::Shown Renderer::wanted(const Cell& cell) const {
  if (tidy_ && cell.attribute == blankGrey && isBlank(cell.character)) {
    return Shown{0x20, defaultColours};
  }
  return Shown{cell.character, cell.attribute};
}

void Renderer::drawRow(int row, std::span<const Cell> cells, std::string& sink) {
  const int columns = static_cast<int>(cells.size());
  int column = 0;
  while (column < columns) {
    Shown cell = wanted(cells[static_cast<std::size_t>(column)]);
    if (cell == shownAt(row, column)) {
      ++column;
      continue;
    }
    hideCursor(sink);  // no cursor flickering across the rows being drawn
    moveTo(row, column, cells, sink);
    setColours(cell.colours, sink);
    // The changed cells that follow in the same colours go out as they are, in one run: the
    // cursor stands after each one and the colours are in force.
    const int first = column;
    for (;;) {
      shownAt(row, column) = cell;
      ++column;
      if (column == columns) {
        break;
      }
      const Shown next = wanted(cells[static_cast<std::size_t>(column)]);
      if (next.colours != cell.colours || next == shownAt(row, column)) {
        break;
      }
      cell = next;
    }
    appendGlyphs(
        charset_,
        std::span<const Shown>(&shownAt(row, first), static_cast<std::size_t>(column - first)),
        [](const Shown& shown) { return shown.character; }, sink);
    if (column < terminalColumns_) {
      column_ = column;
    } else {
      row_.reset();  // at the right margin terminals differ in where the cursor stays
      column_.reset();
    }
  }
  std::copy(cells.begin(), cells.end(),
            drawnFrom_.begin() + static_cast<std::ptrdiff_t>(row) * window_.columns);
  drawnRows_ |= 1U << static_cast<unsigned>(row);
}

void Renderer::moveTo(int row, int column, std::span<const Cell> cells, std::string& sink) {
  if (row_ == row && column_ == column) {
    return;
  }
  // A few unchanged cells in the colours in force cost less to rewrite than a cursor move.
  constexpr int shortGap = 4;
  if (row_ == row && column_ && *column_ < column && column - *column_ <= shortGap) {
    bool sameColours = true;
    for (int c = *column_; c < column; ++c) {
      sameColours = sameColours && colours_ == wanted(cells[static_cast<std::size_t>(c)]).colours;
    }
    if (sameColours) {
      for (int c = *column_; c < column; ++c) {
        sink += charset_.bytesOf(wanted(cells[static_cast<std::size_t>(c)]).character);
      }
      column_ = column;
      return;
    }
  }
  jumpTo(row, column, sink);
}

void Renderer::jumpTo(int row, int column, std::string& sink) {
  capabilities_.appendMoveTo(sink, row, column);
  row_ = row;
  column_ = column;
}

void Renderer::setColours(std::uint16_t colours, std::string& sink) {
  if (colours_ == colours) {
    return;
  }
  if (colours == defaultColours) {
    sink += defaultColourSequence;
  } else {
    appendColours(capabilities_.colours, static_cast<std::uint8_t>(colours), sink);
  }
  colours_ = colours;
}

// --- the cursor ---

void Renderer::hideCursor(std::string& sink) {
  if (cursorShown_ != false) {
    sink += capabilities_.hideCursor;
    cursorShown_ = false;
  }
}

void Renderer::drawCursor(const ScreenModel& screen, const Window& window, std::string& sink) {
  const int row = screen.cursorRow() - window.top;
  const int column = screen.cursorColumn() - window.left;
  const bool visible = (screen.cursorStart() & cursorHidden) == 0 && row >= 0 &&
                       row < window.rows && column >= 0 && column < window.columns;
  if (!visible) {
    hideCursor(sink);
    return;
  }
  const bool block = cursorIsBlock(screen.cursorStart(), screen.cursorStop());
  if (cursorBlock_ != block && capabilities_.dialect != CursorDialect::none) {
    if (capabilities_.dialect == CursorDialect::xterm) {
      sink += block ? "\x1b[1 q" : "\x1b[3 q";  // blinking, as the PC's cursor blinks
    } else {
      sink += block ? "\x1b[?6c" : "\x1b[?2c";
    }
    cursorBlock_ = block;
  }
  if (row_ != row || column_ != column) {
    jumpTo(row, column, sink);
  }
  if (cursorShown_ != true) {
    sink += capabilities_.showCursor;
    cursorShown_ = true;
  }
}

// --- giving the terminal back ---

std::string Renderer::takeModes() const {
  std::string modes;
  if (capabilities_.metaMode) {
    modes += saveAltMode;
    modes += altAsEscape;
  }
  return modes;
}

std::string Renderer::releaseModes() const {
  std::string modes(defaultColourSequence);
  modes += autowrapOn;
  if (capabilities_.metaMode) {
    modes += restoreAltMode;
  }
  if (capabilities_.dialect == CursorDialect::xterm) {
    modes += "\x1b[0 q";
  } else if (capabilities_.dialect == CursorDialect::linuxConsole) {
    modes += "\x1b[?0c";
  }
  modes += capabilities_.showCursor;
  return modes;
}

int Renderer::parkingRow(const ScreenModel& screen) const {
  if (tooSmall()) {
    return std::min(1, terminalRows_ - 1);  // below the message
  }
  const Window window = windowFor(screen);
  const int row = std::clamp(screen.cursorRow() - window.top, 0, window.rows - 1) +
                  (screen.cursorColumn() != 0 ? 1 : 0);
  return std::min(row, terminalRows_ - 1);
}

void Renderer::release(const ScreenModel& screen, std::string& sink) {
  sink += defaultColourSequence;
  if (tooSmall()) {
    sink += "\r\n";
  } else {
    const Window window = windowFor(screen);
    int row = screen.cursorRow() - window.top;
    bool below = screen.cursorColumn() != 0;
    if (row > window.rows - 1) {
      row = window.rows - 1;
      below = true;
    }
    capabilities_.appendMoveTo(sink, std::max(row, 0), 0);
    if (below) {
      sink += "\r\n";
    }
  }
  // The rows below are blank, but in the screen's colours: the shell's lines that follow would
  // stand on blue beside their text.
  sink += capabilities_.clearToEnd;
  sink += releaseModes();
  colours_.reset();
  row_.reset();
  column_.reset();
  cursorShown_ = true;
  cursorBlock_.reset();
}

}  // namespace kvelit::platform::linux_host
