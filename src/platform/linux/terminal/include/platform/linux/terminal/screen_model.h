#pragma once
// The text screen as the video BIOS keeps it: 25 rows of 40 or 80 cells of character and
// attribute, the hardware cursor with its shape, and the border colour. What the terminal shows
// is drawn from this model.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/video_bios.h"

namespace kvelit::platform::linux_host {

inline constexpr int screenRows = 25;
inline constexpr int lastScrollingRow = 23;  // row 25 stays put when the rows above scroll

using Cell = VideoCell;

class ScreenModel {
 public:
  explicit ScreenModel(std::uint8_t mode = 3) { setMode(mode); }

  static int columnsOf(std::uint8_t mode) { return mode <= 1 ? 40 : 80; }

  std::uint8_t mode() const { return mode_; }
  int columns() const { return columns_; }
  const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
  std::span<const Cell> row(int row) const {
    return std::span<const Cell>(cells_).subspan(index(row, 0), static_cast<std::size_t>(columns_));
  }

  // Sets the mode, blanks every cell in light grey on black, puts the cursor home and gives it
  // the mode's standard shape.
  void setMode(std::uint8_t mode);
  void setCursorShape(std::uint8_t startLine, std::uint8_t stopLine);
  void setCursorPosition(std::uint8_t row, std::uint8_t column);
  // Scrolls the window (inclusive corners, clipped to the screen) up; 0 lines, or at least its
  // height, blanks it.
  void scrollUp(int lines, std::uint8_t fillAttribute, int top, int left, int bottom, int right);
  // Writes `count` cells from the cursor on, running on into the following rows and stopping at
  // the end of the screen. The cursor stays.
  void write(std::uint8_t character, std::uint8_t attribute, int count);
  void setBorder(std::uint8_t value) { border_ = value; }
  // The cells and the cursor as a text page that the program writes itself; valid until the
  // next `setMode`, and `changed` is the caller's mark.
  TextPage textPage(bool& changed) {
    return TextPage{cells_.data(), static_cast<std::size_t>(columns_), &cursorRow_, &cursorColumn_,
                    &changed};
  }

  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  std::uint8_t cursorStart() const { return cursorStart_; }
  std::uint8_t cursorStop() const { return cursorStop_; }
  std::uint8_t border() const { return border_; }

 private:
  std::size_t index(int row, int column) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
           static_cast<std::size_t>(column);
  }
  Cell& at(int row, int column) { return cells_[index(row, column)]; }

  std::uint8_t mode_ = 3;
  int columns_ = 80;
  std::vector<Cell> cells_;
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  std::uint8_t cursorStart_ = 6;
  std::uint8_t cursorStop_ = 7;
  std::uint8_t border_ = 0;
};

}  // namespace kvelit::platform::linux_host
