// The simulated PC's text screen: page 0 of the video BIOS.

#include <algorithm>
#include <stdexcept>

#include "platform/sim/simulated_pc.h"

namespace kvelit::platform::sim {

namespace {
// Holds the screen as one array of cells with 80 to a row, even in 40-column modes, so a row and
// column map to the same cell in each mode. The BIOS-style calls count rows and columns from 0 and
// change cells and cursor; the reading methods count from 1. textPage hands out pointers to the
// same cells and cursor, so writes through it and through the calls meet in one place.
constexpr int maxColumns = 80;
}  // namespace

int SimulatedPc::columns() const {
  return videoMode_ <= 1 ? 40 : maxColumns;
}

std::size_t SimulatedPc::cellIndex(int row, int column) const {
  return static_cast<std::size_t>(row) * maxColumns + static_cast<std::size_t>(column);
}

void SimulatedPc::clearScreen() {
  // Filled in place: the text page that the program writes points here.
  cells_.resize(static_cast<std::size_t>(rows) * maxColumns);
  std::fill(cells_.begin(), cells_.end(), Cell{});
}

Cell SimulatedPc::cell(int row, int column) const {
  if (row < 1 || row > rows || column < 1 || column > columns()) {
    throw std::out_of_range("no such cell on the screen");
  }
  return cells_[cellIndex(row - 1, column - 1)];
}

std::string SimulatedPc::rowText(int row) const {
  std::string text;
  for (int column = 1; column <= columns(); ++column) {
    const auto code = cell(row, column).character;
    // A cell holding code 0 reads as a blank, so rowTextTrimmed can strip it too.
    text.push_back(static_cast<char>(code == 0 ? 0x20 : code));
  }
  return text;
}

std::string SimulatedPc::rowTextTrimmed(int row) const {
  std::string text = rowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::uint8_t SimulatedPc::getVideoMode() {
  programCall();
  return videoMode_;
}

void SimulatedPc::setVideoMode(std::uint8_t mode) {
  programCall();
  videoMode_ = mode;
  modesSet_.push_back(mode);
  clearScreen();
  cursorRow_ = 0;
  cursorColumn_ = 0;
  // The BIOS gives each mode its own underline cursor.
  cursorStart_ = mode == 7 ? 11 : 6;
  cursorStop_ = mode == 7 ? 12 : 7;
}

void SimulatedPc::setCursorShape(std::uint8_t startLine, std::uint8_t stopLine) {
  programCall();
  cursorStart_ = startLine;
  cursorStop_ = stopLine;
}

void SimulatedPc::setCursorPosition(std::uint8_t row, std::uint8_t column) {
  programCall();
  cursorRow_ = row;
  cursorColumn_ = column;
}

void SimulatedPc::scrollUp(std::uint8_t lines, std::uint8_t fillAttribute, std::uint8_t topRow,
                           std::uint8_t leftColumn, std::uint8_t bottomRow,
                           std::uint8_t rightColumn) {
  programCall();
  const int top = topRow;
  const int left = leftColumn;
  const int bottom = std::min<int>(bottomRow, rows - 1);
  const int right = std::min(static_cast<int>(rightColumn), columns() - 1);
  if (top > bottom || left > right) {
    return;
  }
  const int height = bottom - top + 1;
  // Zero lines, or at least as many as the window is high, blanks the whole window.
  const int shift = (lines == 0 || lines >= height) ? height : lines;
  const Cell blank{0x20, fillAttribute};
  for (int row = top; row <= bottom; ++row) {
    // Going down from the top reads each row before it is overwritten. With rows 2 to 5 and one
    // line, rows 2 to 4 take 3 to 5 and row 5 becomes blank.
    const int from = row + shift;
    for (int column = left; column <= right; ++column) {
      cells_[cellIndex(row, column)] = from <= bottom ? cells_[cellIndex(from, column)] : blank;
    }
  }
}

void SimulatedPc::writeCharacter(std::uint8_t code, std::uint8_t attribute, std::uint16_t count) {
  programCall();
  const int width = columns();
  const int end = rows * width;
  // A linear position over the visible columns lets a run wrap: at width 80, row 1, column 78,
  // four characters fill columns 78 and 79, then 0 and 1 of row 2. The run stops at the screen's
  // end and leaves the cursor where it was.
  int position = cursorRow_ * width + cursorColumn_;
  for (int i = 0; i < count && position < end; ++i, ++position) {
    cells_[cellIndex(position / width, position % width)] = Cell{code, attribute};
  }
}

TextPage& SimulatedPc::textPage() {
  // Every row has room for 80 columns, whatever the mode.
  page_ = TextPage{cells_.data(), maxColumns, &cursorRow_, &cursorColumn_, &pageChanged_};
  return page_;
}

void SimulatedPc::setBorder(std::uint8_t value) {
  programCall();
  border_ = value;
}

}  // namespace kvelit::platform::sim
