#include "platform/linux/terminal/screen_transcript.h"

#include <algorithm>

#include "glyph_run.h"

namespace kvelit::platform::linux_host {

namespace {

bool isBlank(const Cell& cell) {
  return cell.character == 0x20 || cell.character == 0x00;
}

int textEnd(std::span<const Cell> row) {
  auto end = static_cast<int>(row.size());
  while (end > 0 && isBlank(row[static_cast<std::size_t>(end - 1)])) {
    --end;
  }
  return end;
}

}  // namespace

void ScreenTranscript::endRow(std::span<const Cell> row, std::string& sink) {
  // The line end may follow wherever the terminal's cursor stands past the text.
  const int end = textEnd(row);
  showRow(row, end, std::max(end, onTerminal_ ? shownCursor_ : 0), sink);
  sink += '\n';
  shown_.clear();
  shownCursor_ = 0;
}

void ScreenTranscript::showRow(std::span<const Cell> row, int end, int cursor, std::string& sink) {
  const auto shownCount = static_cast<int>(shown_.size());
  // What column `column` is to show: blanks past the end, over what was longer.
  const auto wanted = [&row, end](int column) -> std::uint8_t {
    if (column >= end) {
      return 0x20;
    }
    const Cell& cell = row[static_cast<std::size_t>(column)];
    return isBlank(cell) ? 0x20 : cell.character;
  };
  const auto differs = [&](int column) {
    return column < shownCount ? shown_[static_cast<std::size_t>(column)] != wanted(column)
                               : column < end;
  };
  int at = shownCursor_;  // where the terminal's cursor stands
  int writeEnd = end;
  if (!onTerminal_) {
    at = std::max(at, shownCount);  // nothing written goes back: only what follows is added
  } else {
    int firstChanged = 0;
    while (firstChanged < shownCount && !differs(firstChanged)) {
      ++firstChanged;
    }
    if (firstChanged < at) {
      sink += '\r';  // the change lies behind the cursor: the row again from its start
      at = 0;
    }
    // Up to the last cell that differs, and on to the cursor; unchanged cells are written over
    // with themselves, as moving right needs no sequence.
    writeEnd = cursor;
    for (int column = std::max(end, shownCount) - 1; column >= std::max(at, writeEnd); --column) {
      if (differs(column)) {
        writeEnd = column + 1;
        break;
      }
    }
  }
  if (at < writeEnd) {
    // The cells are kept as they are written, and written from there in one go.
    if (static_cast<int>(shown_.size()) < writeEnd) {
      shown_.resize(static_cast<std::size_t>(writeEnd));
    }
    for (int column = at; column < writeEnd; ++column) {
      shown_[static_cast<std::size_t>(column)] = wanted(column);
    }
    appendGlyphs(charset_,
                 std::span(shown_).subspan(static_cast<std::size_t>(at),
                                           static_cast<std::size_t>(writeEnd - at)),
                 sink);
    at = writeEnd;
  }
  if (onTerminal_) {
    for (; at > cursor; --at) {
      sink += '\b';
    }
  }
  shownCursor_ = at;
}

void ScreenTranscript::scrolledOff(std::span<const Cell> row, std::string& sink) {
  if (writtenRows_ > 0) {
    --writtenRows_;  // written at a key wait already
    return;
  }
  endRow(row, sink);
}

void ScreenTranscript::cleared(std::string& sink) {
  if (!shown_.empty()) {
    sink += '\n';
  }
  writtenRows_ = 0;
  shown_.clear();
  shownCursor_ = 0;
}

void ScreenTranscript::keyWait(const ScreenModel& screen, std::string& sink) {
  if (!interactive_) {
    return;
  }
  const int cursorRow = std::min(screen.cursorRow(), screenRows - 1);
  for (; writtenRows_ < cursorRow; ++writtenRows_) {
    endRow(screen.row(writtenRows_), sink);
  }
  if (writtenRows_ != cursorRow) {
    return;  // the cursor went back up into what is written
  }
  const auto row = screen.row(cursorRow);
  const int cursor = std::min(screen.cursorColumn(), static_cast<int>(row.size()));
  if (onTerminal_) {
    showRow(row, std::max(cursor, textEnd(row)), cursor, sink);
    return;
  }
  // Into a file: the row up to the cursor, what follows it when the row ends.
  const std::size_t written = shown_.size();
  for (auto at = static_cast<int>(written); at < cursor; ++at) {
    shown_.push_back(row[static_cast<std::size_t>(at)].character);
  }
  appendGlyphs(charset_, std::span(shown_).subspan(written), sink);
  shownCursor_ = static_cast<int>(shown_.size());
}

void ScreenTranscript::finish(const ScreenModel& screen, std::string& sink) {
  int last = screenRows;  // the rows after the last with text are left out
  while (last > writtenRows_ && textEnd(screen.row(last - 1)) == 0) {
    --last;
  }
  if (!shown_.empty()) {
    last = std::max(last, writtenRows_ + 1);  // the row begun is ended in any case
  }
  for (int row = writtenRows_; row < last; ++row) {
    endRow(screen.row(row), sink);
  }
  writtenRows_ = 0;
}

}  // namespace kvelit::platform::linux_host
