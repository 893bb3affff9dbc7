#include "platform/linux/terminal/screen_model.h"

#include <algorithm>

namespace kvelit::platform::linux_host {

void ScreenModel::setMode(std::uint8_t mode) {
  mode_ = mode;
  columns_ = columnsOf(mode);
  cells_.assign(index(screenRows, 0), Cell{});
  cursorRow_ = 0;
  cursorColumn_ = 0;
  cursorStart_ = mode == 7 ? 11 : 6;
  cursorStop_ = mode == 7 ? 12 : 7;
}

void ScreenModel::setCursorShape(std::uint8_t startLine, std::uint8_t stopLine) {
  cursorStart_ = startLine;
  cursorStop_ = stopLine;
}

void ScreenModel::setCursorPosition(std::uint8_t row, std::uint8_t column) {
  cursorRow_ = row;
  cursorColumn_ = column;
}

void ScreenModel::scrollUp(int lines, std::uint8_t fillAttribute, int top, int left, int bottom,
                           int right) {
  bottom = std::min(bottom, screenRows - 1);
  right = std::min(right, columns_ - 1);
  if (top > bottom || left > right) {
    return;
  }
  const int height = bottom - top + 1;
  if (lines == 0 || lines >= height) {
    lines = height;
  }
  // The split scrolls the whole screen once for every piece. Rows of the full width lie one
  // after the other: those that stay move as one run of cells, and those that come in are
  // blanked as one.
  if (left == 0 && right == columns_ - 1) {
    const auto first = cells_.begin() + static_cast<std::ptrdiff_t>(index(top, 0));
    const auto end = cells_.begin() + static_cast<std::ptrdiff_t>(index(bottom + 1, 0));
    const auto kept = first + std::ptrdiff_t{lines} * columns_;
    const auto blanks = std::copy(kept, end, first);
    std::fill(blanks, end, Cell{0x20, fillAttribute});
    return;
  }
  // A window narrower than the screen: row by row, each a run of cells moved or blanked at
  // once.
  const std::ptrdiff_t width = std::ptrdiff_t{right} - left + 1;
  for (int row = top; row <= bottom; ++row) {
    const auto target = cells_.begin() + static_cast<std::ptrdiff_t>(index(row, left));
    const int from = row + lines;
    if (from <= bottom) {
      const auto source = cells_.begin() + static_cast<std::ptrdiff_t>(index(from, left));
      std::copy(source, source + width, target);
    } else {
      std::fill(target, target + width, Cell{0x20, fillAttribute});
    }
  }
}

void ScreenModel::write(std::uint8_t character, std::uint8_t attribute, int count) {
  if (cursorColumn_ >= columns_ || cursorRow_ >= screenRows) {
    return;  // a cursor parked beyond the screen writes nothing
  }
  const std::size_t first = index(cursorRow_, cursorColumn_);
  if (count == 1) {
    cells_[first] = Cell{character, attribute};  // the usual case: one character echoed
    return;
  }
  const std::size_t end = std::min(first + static_cast<std::size_t>(count), cells_.size());
  std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(first),
            cells_.begin() + static_cast<std::ptrdiff_t>(end), Cell{character, attribute});
}

}  // namespace kvelit::platform::linux_host
