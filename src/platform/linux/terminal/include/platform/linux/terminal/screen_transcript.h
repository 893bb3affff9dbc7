#pragma once
// The screen as lines of text, for output that cannot be drawn on: a pipe, a file, a terminal
// without cursor addressing. Every row is written once, when it has scrolled off the top of
// the screen (so a reader such as `tee` sees the run go on), and at the end the rows of the
// last screen follow, without trailing blanks and without the blank rows at the bottom.
//
// When someone types (input is a terminal), each key wait also writes the rows down to the
// cursor and the cursor's row, so the prompt and the typed text show. A row already written
// with its line end stays written. On a terminal the cursor's row is kept as the screen has
// it: when an edit changed what was written of it (a key typed over, a character deleted,
// the line erased), it is written again after a carriage return, blanks over what was longer,
// and backspaces bring the cursor back to the program's, as line editors do on terminals
// without cursor addressing. Into a file or a pipe only a row's new end is added.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/linux/codeset/cp437_locale.h"
#include "platform/linux/terminal/screen_model.h"

namespace kvelit::platform::linux_host {

class ScreenTranscript {
 public:
  // `interactive`: someone types at a terminal; `onTerminal`: the lines go to a terminal.
  explicit ScreenTranscript(const LocaleCharset& charset = LocaleCharset{},
                            bool interactive = false, bool onTerminal = false)
      : charset_(charset), interactive_(interactive), onTerminal_(onTerminal) {}

  // The top row of the screen scrolled off; `row` is what it held.
  void scrolledOff(std::span<const Cell> row, std::string& sink);
  // The screen was cleared: nothing of it is written any more.
  void cleared(std::string& sink);
  // The program waits for a key.
  void keyWait(const ScreenModel& screen, std::string& sink);
  // The run ends with `screen`.
  void finish(const ScreenModel& screen, std::string& sink);

 private:
  // The row begun (below the rows written) ended as `row` has it, with its line end.
  void endRow(std::span<const Cell> row, std::string& sink);
  // Brings the row begun to `row`'s cells up to `end` (at least its last that is not blank),
  // and the terminal's cursor to `cursor`.
  void showRow(std::span<const Cell> row, int end, int cursor, std::string& sink);

  LocaleCharset charset_;
  bool interactive_;
  bool onTerminal_;
  int writtenRows_ = 0;  // rows at the top of the screen written with their line end
  // What is written of the row below them, without a line end, and where the terminal's cursor
  // stands on it.
  std::vector<std::uint8_t> shown_;
  int shownCursor_ = 0;
};

}  // namespace kvelit::platform::linux_host
