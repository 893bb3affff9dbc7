#pragma once
// The program's own script: statement lines 10 to 460 and 999 in the frame, on the console,
// the text files and the run control.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "files/text_files.h"
#include "platform/platform.h"
#include "runctl/run_control.h"
#include "splitter/frame.h"
#include "splitter/script_text.h"

namespace kvelit::splitter {

// The script's ten variables, global to it; all start at 0 or the empty text. (In an order
// that leaves no padding between them.)
struct ScriptVariables {
  files::LineBlock currentLine;
  TextString baseName;
  TextString extension;
  TextString pieceExtension;
  TextString timeSnapshot;
  // The lines read over the whole run. Unlike the other integers it does not wrap at 32767: a
  // run reads millions of lines (a 24 MB file of empty lines), and the count must stay true.
  std::int64_t recordsRead = 0;
  std::int16_t pieceNumber = 0;
  std::int16_t bytesInPiece = 0;
  std::int16_t waitSeconds = 0;
  // How the run ends for DOS: 0 when it did what was asked, 1 after an error the handler did
  // not resume from or the limit message.
  std::int16_t returnCode = 0;
};

namespace script {
inline constexpr std::int16_t pieceBudget = 24574;  // 12 * 2048 - 2 characters per piece
inline constexpr std::int16_t lastPieceNumber = 998;
inline constexpr files::FileNumber inputFile = 1;
inline constexpr files::FileNumber pieceFile = 2;

// Line 200 adds a line's length before line 210 compares with the budget, so `bytesInPiece`
// reaches the budget plus the longest line read; the two together must fit its 16 bits.
static_assert(pieceBudget + files::longestLine <=
                  std::numeric_limits<decltype(ScriptVariables::bytesInPiece)>::max(),
              "the piece budget leaves room in bytesInPiece for one more line");
}  // namespace script

class Script {
 public:
  Script(const platform::Platform& platform, console::Console& console, files::TextFiles& files,
         runctl::RunControl& runControl);
  // The steps hold on to this object.
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

  std::vector<runctl::StatementLine> statementLineTable() const {
    return frame_.statementLineTable();
  }
  // From line 10 until one of the ways out ends the program.
  [[noreturn]] void run() { frame_.run(10); }

  const ScriptVariables& variables() const { return variables_; }
  const Frame& frame() const { return frame_; }

 private:
  std::vector<ScriptLine> lines();
  void addDialogueLines(std::vector<ScriptLine>& lines);        // 10 to 131
  void addSplitLoopLines(std::vector<ScriptLine>& lines);       // 140 to 250
  void addErrorPolicyLines(std::vector<ScriptLine>& lines);     // 260 to 320
  void addPieceNumberingLines(std::vector<ScriptLine>& lines);  // 330 to 460
  void addEndLine(std::vector<ScriptLine>& lines);              // 999

  // The common steps of the lines.
  Step setColor(std::int16_t foreground, std::int16_t background);
  // `text` is one of the script's constant texts, which outlive it.
  Step print(std::string_view text);
  Step endLine();
  Step beep();
  Step continueAt(LineNumber line);
  Step callSubroutine(LineNumber line);
  Step returnFromSubroutine();
  Step lastErrorOnItsOwnRow();
  // A copy of what the screen tells of a failed run, as "kvelit: " and `message` on a line of
  // standard error, for a run whose screen nobody watches.
  void copyToStandardError(std::string_view message);
  TextString readClock();
  // Line 300 when the clock text has not changed: idles until it can next change, so that
  // the pause wakes about twice a second instead of at every tick of the clock.
  Step waitForClockChange();
  // Lines 180 to 240, made from one table of their steps (split_loop_lines.cpp): the steps the
  // runner takes, and the loop that line 180's test runs in their place for as long as neither
  // of the loop's tests ends a pass.
  template <std::size_t... rows>
  void addSplitLoopRows(std::vector<ScriptLine>& lines, std::index_sequence<rows...>);
  template <std::size_t row>
  Step splitLoopStep();
  template <std::size_t row>
  auto performSplitLoopStep(Frame& frame);
  void runSplitLoop(Frame& frame);
  template <std::size_t... rows>
  void runSplitLoopRows(Frame& frame, ScriptPosition start, std::index_sequence<rows...>);
  template <std::size_t row>
  bool runSplitLoopRow(Frame& frame, ScriptPosition start);
  static ScriptPosition splitLoopStart(const Frame& frame);
  // Plain passes of the loop, one for each line copied at once from the input to the piece
  // while nothing of the pass but the lines' counts needs to be kept; none when the next line
  // needs more. An error leaves the variables as the pass that met it would have.
  void copyPlainPasses(Frame& frame, ScriptPosition start);
  // The counts and the held progress line after the copied lines' passes; when `lastWritten`
  // is false, the last line's write failed and its pass ended there.
  void countCopiedLines(const files::LineRun& run, bool lastWritten);
  // Line 230: the progress line, held back while no one can tell (see `drawHeldProgress`).
  void showProgress();
  // The progress line that line 230 last held back, if it did, written where line 230 would
  // have written it. Every way the loop hands back (to line 250 at the input's end, to line
  // 210's subroutines for a full piece, or with an error) runs this first.
  void drawHeldProgress();
  // Line 230's print statement, after its `locate`, for the counts given.
  void printProgressLine(std::int64_t recordsRead, std::int16_t bytesInPiece);
  // The piece's name as line 450 creates it, which settles `recordsHeldBelow_`.
  void namePiece(TextString name);

  platform::Platform platform_;
  console::Console& console_;
  files::TextFiles& files_;
  runctl::RunControl& runControl_;
  ScriptVariables variables_;
  // `baseName` + "." + `pieceExtension` as line 450 last used them to create the piece, which
  // the progress line of line 230 prints: neither changes between the two, so the name is
  // joined once per piece instead of once per input line.
  TextString pieceName_;
  // Line 230 holds its line back while `recordsRead` is below this count (0: never), for the
  // piece `pieceName_` names on this screen; the counts of the line held back, if one is.
  std::int64_t recordsHeldBelow_ = 0;
  struct HeldProgress {
    std::int64_t recordsRead = 0;
    std::int16_t bytesInPiece = 0;
    bool held = false;
  } heldProgress_;
  // The time of day the last clock text was made from.
  platform::TimeOfDay lastClockReading_;
  Frame frame_;
  ScriptPosition splitLoopStart_ = splitLoopStart(frame_);
};

}  // namespace kvelit::splitter
