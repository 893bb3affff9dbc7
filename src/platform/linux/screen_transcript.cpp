/*
 * Writes the screen out as plain text, carrying two counts from call to call: the top rows already
 * ended with a line end, and the cells written of the row after them. Key waits move the counts
 * forward, and rows scrolling off move them back. Each row that leaves the top must therefore be
 * reported once, or the counts no longer match the screen.
 */
#include "screen_transcript.h"

#include <algorithm>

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

// When the text ends before the starting column, only the line end is added.
void ScreenTranscript::writeRest(std::span<const Cell> row, int from, std::string& sink) const {
  const int end = textEnd(row);
  for (int column = from; column < end; ++column) {
    sink += charset_.bytesOf(row[static_cast<std::size_t>(column)].character);
  }
  sink += '\n';
}

void ScreenTranscript::scrolledOff(std::span<const Cell> row, std::string& sink) {
  if (writtenRows_ > 0) {
    // The rows have moved up by one, so the count drops with them; a row begun below keeps its
    // written cells.
    --writtenRows_;  // written at a key wait already
    return;
  }
  writeRest(row, writtenColumns_, sink);
  writtenColumns_ = 0;
}

void ScreenTranscript::cleared(std::string& sink) {
  // Ends a prompt left open, so that later text starts on its own line.
  if (writtenColumns_ > 0) {
    sink += '\n';
  }
  writtenRows_ = 0;
  writtenColumns_ = 0;
}

void ScreenTranscript::keyWait(const ScreenModel& screen, std::string& sink) {
  if (!interactive_) {
    return;
  }
  const int cursorRow = std::min(screen.cursorRow(), screenRows - 1);
  for (; writtenRows_ < cursorRow; ++writtenRows_) {
    writeRest(screen.row(writtenRows_), writtenColumns_, sink);
    writtenColumns_ = 0;
  }
  if (writtenRows_ != cursorRow) {
    return;  // the cursor went back up into what is written
  }
  const auto row = screen.row(cursorRow);
  const int end = std::min(screen.cursorColumn(), static_cast<int>(row.size()));
  for (; writtenColumns_ < end; ++writtenColumns_) {
    sink += charset_.bytesOf(row[static_cast<std::size_t>(writtenColumns_)].character);
  }
}

void ScreenTranscript::finish(const ScreenModel& screen, std::string& sink) {
  int last = screenRows;  // the rows after the last with text are left out
  while (last > writtenRows_ && textEnd(screen.row(last - 1)) == 0) {
    --last;
  }
  // With 3 rows and 5 cells written and only blanks from row 3 down, `last` falls to 3 and is
  // raised to 4, so row 3 gets its line end.
  if (writtenColumns_ > 0) {
    last = std::max(last, writtenRows_ + 1);  // the row begun is ended in any case
  }
  for (int row = writtenRows_; row < last; ++row) {
    writeRest(screen.row(row), row == writtenRows_ ? writtenColumns_ : 0, sink);
  }
  writtenRows_ = 0;
  writtenColumns_ = 0;
}

}  // namespace kvelit::platform::linux_host
