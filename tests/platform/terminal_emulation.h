#pragma once
// A small model of an ANSI terminal for the renderer's tests: it takes the bytes the renderer
// writes and keeps what a terminal would show, cell by cell with the colours each was drawn
// in, the cursor, the scroll region and the scrollback that rows scrolled off the top of a
// region starting at the first row go into (as xterm and tmux keep it). Only the sequences
// the renderer uses are understood; anything else fails the test.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kvelit::platform::linux_host {

class TerminalEmulation {
 public:
  TerminalEmulation(int rows, int columns) : rows_(rows), columns_(columns) { clear(); }

  void feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '\x1b') {
        i = escape(bytes, i);
      } else if (c == '\n') {
        lineFeed();  // with the output's usual ONLCR, a line feed returns the carriage too
        column_ = 0;
      } else if (c == '\r') {
        column_ = 0;
      } else {
        // One cell per character: the lead byte and its continuation bytes.
        std::string glyph(1, c);
        while (i + 1 < bytes.size() &&
               (static_cast<unsigned char>(bytes[i + 1]) & 0xC0U) == 0x80U &&
               (static_cast<unsigned char>(c) & 0x80U) != 0) {
          glyph += bytes[++i];
        }
        put(glyph);
      }
    }
  }

  // The text of a row, without trailing blanks.
  std::string row(int row) const {
    std::string text;
    for (const Cell& cell : cells_[static_cast<std::size_t>(row)]) {
      text += cell.glyph;
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  // The colours (the parameters of the last SGR sequence) a cell was drawn in.
  const std::string& colours(int row, int column) const {
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)].colours;
  }
  const std::vector<std::string>& history() const { return history_; }
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  bool cursorVisible() const { return cursorVisible_; }

 private:
  struct Cell {
    std::string glyph = " ";
    std::string colours = "0";
  };

  void clear() {
    cells_.assign(static_cast<std::size_t>(rows_),
                  std::vector<Cell>(static_cast<std::size_t>(columns_), Cell{" ", "0"}));
  }

  void put(const std::string& glyph) {
    if (column_ >= columns_) {
      return;  // autowrap is off: the last column is overwritten
    }
    cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_)] = Cell{glyph, sgr_};
    if (column_ < columns_ - 1) {
      ++column_;
    }
  }

  void lineFeed() {
    if (row_ != bottom_) {
      row_ = std::min(row_ + 1, rows_ - 1);
      return;
    }
    if (top_ == 0) {
      history_.push_back(row(0));
    }
    for (int r = top_; r < bottom_; ++r) {
      cells_[static_cast<std::size_t>(r)] = cells_[static_cast<std::size_t>(r + 1)];
    }
    cells_[static_cast<std::size_t>(bottom_)].assign(static_cast<std::size_t>(columns_),
                                                     Cell{" ", sgr_});
  }

  std::size_t escape(std::string_view bytes, std::size_t at) {
    EXPECT_LT(at + 1, bytes.size());
    EXPECT_EQ(bytes[at + 1], '[') << "only CSI sequences";
    std::size_t end = at + 2;
    while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) {
      ++end;
    }
    const std::string parameters(bytes.substr(at + 2, end - at - 2));
    const char final = end < bytes.size() ? bytes[end] : '?';
    std::vector<int> numbers;
    for (std::size_t from = 0; from <= parameters.size();) {
      const std::size_t to = std::min(parameters.find(';', from), parameters.size());
      const std::string number = parameters.substr(from, to - from);
      numbers.push_back(number.empty() || number[0] == '?' ? 0 : std::stoi(number));
      from = to + 1;
    }
    switch (final) {
      case 'H':
        row_ = std::min((numbers.size() > 0 && numbers[0] > 0 ? numbers[0] : 1) - 1, rows_ - 1);
        column_ =
            std::min((numbers.size() > 1 && numbers[1] > 0 ? numbers[1] : 1) - 1, columns_ - 1);
        break;
      case 'J':
        EXPECT_EQ(parameters, "2");
        clear();
        break;
      case 'm':
        sgr_ = parameters.empty() ? "0" : parameters;
        break;
      case 'r':
        top_ = parameters.empty() ? 0 : numbers[0] - 1;
        bottom_ = parameters.empty() ? rows_ - 1 : numbers[1] - 1;
        row_ = 0;
        column_ = 0;
        break;
      case 'h':
      case 'l':
        if (parameters == "?25") {
          cursorVisible_ = final == 'h';
        } else {
          EXPECT_EQ(parameters, "?7") << "a mode the renderer does not use";
        }
        break;
      case 'q':  // the cursor's shape
        break;
      default:
        ADD_FAILURE() << "unexpected sequence ESC [" << parameters << final;
    }
    return end;
  }

  int rows_;
  int columns_;
  std::vector<std::vector<Cell>> cells_;
  std::vector<std::string> history_;
  std::string sgr_ = "0";
  int row_ = 0;
  int column_ = 0;
  int top_ = 0;
  int bottom_ = rows_ - 1;
  bool cursorVisible_ = true;
};

}  // namespace kvelit::platform::linux_host
