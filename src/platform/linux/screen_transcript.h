#pragma once
// The screen as lines of text, for output that cannot be drawn on: a pipe, a file, a terminal
// without cursor addressing. Every row is written once, as it scrolls off the top of the
// screen (so a reader such as `tee` sees the run go on), and at the end the rows of the last
// screen follow, without trailing blanks and without the blank rows at the bottom.
//
// When someone types (input is a terminal), each key wait also writes the rows down to the
// cursor and the cursor's row up to the cursor, so the prompt shows; what is written stays
// written, and a row that changes afterwards only has its new end added.

#include <span>
#include <string>

#include "cp437_locale.h"
#include "screen_model.h"

namespace kvelit::platform::linux_host {

class ScreenTranscript {
 public:
  explicit ScreenTranscript(const LocaleCharset& charset = LocaleCharset{},
                            bool interactive = false)
      : charset_(charset), interactive_(interactive) {}

  // The top row of the screen scrolled off; `row` is what it held.
  void scrolledOff(std::span<const Cell> row, std::string& sink);
  // The screen was cleared: nothing of it is written any more.
  void cleared(std::string& sink);
  // The program waits for a key.
  void keyWait(const ScreenModel& screen, std::string& sink);
  // The run ends with `screen`.
  void finish(const ScreenModel& screen, std::string& sink);

 private:
  // The cells from `from` to the last that is not blank, and the line end.
  void writeRest(std::span<const Cell> row, int from, std::string& sink) const;

  LocaleCharset charset_;
  bool interactive_;
  int writtenRows_ = 0;     // rows at the top of the screen written with their line end
  int writtenColumns_ = 0;  // cells of the row below them written, without a line end
};

}  // namespace kvelit::platform::linux_host
