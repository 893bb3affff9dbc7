// Lines 140 to 250: the input is read line by line and copied into pieces of at most
// `pieceBudget` characters (line ends not counted), with one progress line per piece.
//
// Lines 180 to 240, the loop over the input's lines, are described once, as a table of their
// steps. The table makes the steps the runner takes, and the same table, unrolled at compile
// time, makes the loop that line 180's test runs in their place: a pass through the runner
// costs more than most of these steps do themselves, and the loop runs for every line read.
// What a step does is written once, in `performSplitLoopStep`, for both. Most passes need
// nothing of their steps but the usual outcome (see `plainPass`): those are made a run of lines
// at a time by the files' `copyLines`, with only the counts kept, and the unrolled loop makes
// the others.
//
// Line 230 stores its counts and writes its row only when the loop hands back, whenever that
// leaves the screen as the host shows it the same (`namePiece` says when): formatting the row
// for every line read cost more than the rest of the pass.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "errors/run_error.h"
#include "platform/text_bytes.h"
#include "splitter/script.h"

namespace kvelit::splitter {

namespace {

enum class LoopStep : std::uint8_t {
  endTest,       // if the input is at its end: (the rest of the line)
  read,          // the next line of the input
  count,         // one more record read
  addLength,     // the line's length added to the piece's
  budgetTest,    // if the piece is over its budget: (the rest of the line)
  call,          // a subroutine at `target`
  restartPiece,  // the piece's length is the line's alone
  endRow,        // the line end that keeps the progress line of the closed piece
  write,         // the line written to the piece
  progress,      // the progress line rewritten
  transfer,      // continue at `target`
};

struct LoopRow {
  LineNumber line;
  LoopStep step;
  LineNumber target = 0;  // of a call or a transfer
};

constexpr LineNumber loopHead = 180;

constexpr std::array<LoopRow, 13> splitLoop{{
    {180, LoopStep::endTest},
    {180, LoopStep::transfer, 250},
    {190, LoopStep::read},
    {190, LoopStep::count},
    {200, LoopStep::addLength},
    {210, LoopStep::budgetTest},
    {210, LoopStep::call, 340},
    {210, LoopStep::call, 450},
    {210, LoopStep::restartPiece},
    {210, LoopStep::endRow},
    {220, LoopStep::write},
    {230, LoopStep::progress},
    {240, LoopStep::transfer, loopHead},
}};

constexpr bool isTest(LoopStep step) {
  return step == LoopStep::endTest || step == LoopStep::budgetTest;
}

// Steps that can raise an error, which the loop places at their step before running them.
// The others cannot fail, and the loop places them only where it leaves.
constexpr bool canFail(LoopStep step) {
  return step == LoopStep::endTest || step == LoopStep::read || step == LoopStep::write ||
         step == LoopStep::progress;
}

// The rest of a line after its test, which the loop leaves to the runner: when the test holds,
// the loop ends a pass there; when it does not, the rest of the line is skipped.
constexpr bool afterTest(std::size_t row) {
  for (std::size_t earlier = 0; earlier < row; ++earlier) {
    if (splitLoop[earlier].line == splitLoop[row].line && isTest(splitLoop[earlier].step)) {
      return true;
    }
  }
  return false;
}

// The shape the unrolled loop relies on: whole lines in ascending order, entered at a test of
// line 180 and closed by a transfer back to it, with calls and other transfers only where a
// test has handed the line to the runner.
constexpr bool loopIsWellFormed() {
  if (splitLoop.front().line != loopHead || splitLoop.front().step != LoopStep::endTest) {
    return false;
  }
  const LoopRow& last = splitLoop.back();
  if (last.step != LoopStep::transfer || last.target != loopHead ||
      afterTest(splitLoop.size() - 1)) {
    return false;
  }
  for (std::size_t row = 1; row < splitLoop.size(); ++row) {
    if (splitLoop[row].line < splitLoop[row - 1].line) {
      return false;
    }
    const bool handsOn = splitLoop[row].step == LoopStep::call ||
                         (splitLoop[row].step == LoopStep::transfer && row + 1 < splitLoop.size());
    if (handsOn && !afterTest(row)) {
      return false;
    }
  }
  return true;
}
static_assert(loopIsWellFormed(), "the split loop's table has a shape its loop cannot run");

// A plain pass: one in which neither test holds, so the rows after the tests are skipped and
// the pass ends at its transfer back to the loop's head. For most lines a pass is plain and
// needs nothing of its steps but their usual outcome, which `TextFiles::copyLines` gives for a
// run of lines at once (see `copyPlainPasses`). These are the steps it stands for, in order.
constexpr std::array plainPass{LoopStep::endTest,   LoopStep::read,       LoopStep::count,
                               LoopStep::addLength, LoopStep::budgetTest, LoopStep::write,
                               LoopStep::progress};

constexpr bool plainPassIsTheTables() {
  std::size_t next = 0;
  for (std::size_t row = 0; row < splitLoop.size(); ++row) {
    if (afterTest(row) || splitLoop[row].step == LoopStep::transfer) {
      continue;
    }
    if (next == plainPass.size() || splitLoop[row].step != plainPass[next]) {
      return false;
    }
    ++next;
  }
  return next == plainPass.size();
}
static_assert(plainPassIsTheTables(), "copied lines would skip or add a step of the loop");

constexpr std::size_t rowOf(LoopStep step) {
  std::size_t row = 0;
  while (splitLoop[row].step != step) {
    ++row;
  }
  return row;
}

}  // namespace

template <std::size_t row>
auto Script::performSplitLoopStep(Frame& frame) {
  constexpr LoopRow here = splitLoop[row];
  if constexpr (here.step == LoopStep::endTest) {
    return files_.atEndOfFile(script::inputFile) != 0;
  } else if constexpr (here.step == LoopStep::read) {
    files_.readLine(script::inputFile, variables_.currentLine);
  } else if constexpr (here.step == LoopStep::count) {
    ++variables_.recordsRead;
  } else if constexpr (here.step == LoopStep::addLength) {
    variables_.bytesInPiece =
        wrappingAdd(variables_.bytesInPiece, textLength(variables_.currentLine.text()));
  } else if constexpr (here.step == LoopStep::budgetTest) {
    return variables_.bytesInPiece > script::pieceBudget;
  } else if constexpr (here.step == LoopStep::call) {
    frame.callSubroutine(here.target);
  } else if constexpr (here.step == LoopStep::restartPiece) {
    variables_.bytesInPiece = textLength(variables_.currentLine.text());
  } else if constexpr (here.step == LoopStep::endRow) {
    console_.screen.endLine();
  } else if constexpr (here.step == LoopStep::write) {
    files_.writeLine(script::pieceFile, variables_.currentLine);
  } else if constexpr (here.step == LoopStep::progress) {
    showProgress();
  } else {
    static_assert(here.step != LoopStep::transfer, "a transfer is the runner's, not an action");
  }
}

template <std::size_t row>
Step Script::splitLoopStep() {
  constexpr LoopRow here = splitLoop[row];
  if constexpr (row == 0) {
    // The loop's entry: its test is the loop's first, so the loop runs in its place.
    return {[this](Frame& frame) { runSplitLoop(frame); }};
  } else if constexpr (here.step == LoopStep::transfer) {
    return Step::transfer(here.target);
  } else if constexpr (isTest(here.step)) {
    return {[this](Frame& frame) { frame.onlyIf(performSplitLoopStep<row>(frame)); }};
  } else {
    return {[this](Frame& frame) { performSplitLoopStep<row>(frame); }};
  }
}

template <std::size_t row>
bool Script::runSplitLoopRow(Frame& frame, ScriptPosition start) {
  constexpr LoopRow here = splitLoop[row];
  const auto position = static_cast<ScriptPosition>(start + row);
  if constexpr (afterTest(row) || here.step == LoopStep::transfer) {
    // Left to the runner, or the transfer back to the loop's head, which is the next pass.
    return true;
  } else if constexpr (isTest(here.step)) {
    if constexpr (canFail(here.step)) {
      frame.runningAt(position);
    }
    if (performSplitLoopStep<row>(frame)) {
      frame.runningAt(position);
      return false;  // the runner goes on with the rest of the line
    }
    return true;
  } else {
    if constexpr (canFail(here.step)) {
      frame.runningAt(position);
    }
    performSplitLoopStep<row>(frame);
    return true;
  }
}

template <std::size_t... rows>
void Script::addSplitLoopRows(std::vector<ScriptLine>& lines, std::index_sequence<rows...>) {
  (
      [&] {
        if (lines.back().number != splitLoop[rows].line) {
          lines.push_back({splitLoop[rows].line, {}});
        }
        lines.back().steps.push_back(splitLoopStep<rows>());
      }(),
      ...);
}

template <std::size_t... rows>
void Script::runSplitLoopRows(Frame& frame, ScriptPosition start, std::index_sequence<rows...>) {
  // Each pass runs the rows in order until a test ends it. (The loop's place is passed in, so
  // that it stays at hand across the calls of a pass rather than being read again after each.)
  while (true) {
    copyPlainPasses(frame, start);
    if (!(runSplitLoopRow<rows>(frame, start) && ...)) {
      return;
    }
  }
}

void Script::copyPlainPasses(Frame& frame, ScriptPosition start) {
  // Only lines whose progress line stays held back, within the piece's budget: the line that
  // draws the row, or takes the piece over its budget, is left to the table's pass.
  const std::int64_t recordsRead = variables_.recordsRead;
  if (recordsRead + 1 >= recordsHeldBelow_ || variables_.bytesInPiece > script::pieceBudget) {
    return;
  }
  const auto mostLines = static_cast<std::size_t>(recordsHeldBelow_ - 1 - recordsRead);
  const auto mostBytes = static_cast<std::size_t>(script::pieceBudget - variables_.bytesInPiece);
  // The lines copied lie among the records read, so of a plain pass's steps only the write can
  // fail: an error is the write's, at the line being written.
  frame.runningAt(static_cast<ScriptPosition>(start + rowOf(LoopStep::write)));
  files::LineRun run;
  try {
    files_.copyLines(script::inputFile, script::pieceFile, mostLines, mostBytes,
                     variables_.currentLine, run);
  } catch (...) {
    countCopiedLines(run, false);
    throw;
  }
  countCopiedLines(run, true);
}

void Script::countCopiedLines(const files::LineRun& run, bool lastWritten) {
  if (run.lines == 0) {
    return;
  }
  // Read and counted, each line: the last one too, whether or not its write failed.
  variables_.recordsRead += static_cast<std::int64_t>(run.lines);
  variables_.bytesInPiece =
      static_cast<std::int16_t>(variables_.bytesInPiece + static_cast<std::int16_t>(run.bytes));
  if (lastWritten) {
    heldProgress_ = {variables_.recordsRead, variables_.bytesInPiece, true};
  } else if (run.lines > 1) {
    // The progress line held back is the line's before, whose pass was complete.
    heldProgress_ = {variables_.recordsRead - 1,
                     static_cast<std::int16_t>(variables_.bytesInPiece -
                                               textLength(variables_.currentLine.text())),
                     true};
  }
}

void Script::runSplitLoop(Frame& frame) {
  try {
    runSplitLoopRows(frame, splitLoopStart_, std::make_index_sequence<splitLoop.size()>{});
  } catch (const runctl::RunError&) {
    drawHeldProgress();  // the screen at the error is the one the last pass left
    throw;
  } catch (const std::bad_alloc&) {
    drawHeldProgress();
    throw;
  }
  drawHeldProgress();
}

void Script::addSplitLoopLines(std::vector<ScriptLine>& lines) {
  using script::inputFile;
  lines.push_back({140, {{[this](Frame&) { runControl_.setErrorHandler(260); }}}});
  lines.push_back({150,
                   {
                       {[this](Frame&) {
                         files_.openInput(inputFile,
                                          variables_.baseName + "." + variables_.extension);
                       }},
                   }});
  lines.push_back({160,
                   {
                       {[this](Frame&) { variables_.pieceNumber = 1; }},
                       callSubroutine(390),
                   }});
  lines.push_back({170, {callSubroutine(340), callSubroutine(450)}});
  addSplitLoopRows(lines, std::make_index_sequence<splitLoop.size()>{});
  lines.push_back({250,
                   {
                       {[this](Frame&) { files_.closeAll(); }},
                       continueAt(90),
                   }});
}

ScriptPosition Script::splitLoopStart(const Frame& frame) {
  // The frame numbers steps one after another in line order, so a row's position is its place
  // in the table counted from the loop's head.
  return frame.firstPosition(loopHead);
}

namespace {

// Line 230's print statement, and what its line takes besides the piece's name and the digits
// of its two counts: those four texts and a sign position and a blank for each count.
constexpr console::GlyphText creating("Creating ");
constexpr console::GlyphText gap("    ");
constexpr console::GlyphText recordsLabel("Records read, ");
constexpr console::GlyphText bytesLabel(" Bytes written   ");
constexpr std::size_t signAndBlank = 2;
constexpr std::size_t progressTexts = creating.text().size() + gap.text().size() +
                                      recordsLabel.text().size() + bytesLabel.text().size() +
                                      2 * signAndBlank;
// The most digits `bytesInPiece` has: the budget and one more line.
constexpr std::size_t mostBytesDigits = 5;
static_assert(script::pieceBudget + files::longestLine < 100'000);

}  // namespace

void Script::namePiece(TextString name) {
  pieceName_ = std::move(name);
  // Line 230's line is held back while it is glyphs only that, from column 1, end before the
  // row does: then it changes nothing but cells and the cursor in the text page, which
  // nobody sees before the host draws at a BIOS call or a wait, none of which the loop makes
  // between its hand-backs; and each rewrite of a piece's row covers the one before, as the
  // name stays and both counts only grow. So the row drawn when the loop hands back is the one
  // every rewrite would have left. A name with codes the screen acts on, or a row too narrow
  // for the whole line, is drawn at every line, as the fit rule and those codes may call the
  // BIOS.
  recordsHeldBelow_ = 0;
  const std::size_t width = console_.screen.state().screenWidth;
  const std::size_t others = progressTexts + pieceName_.size() + mostBytesDigits;
  if (platform::allFrom20h(pieceName_.data(), pieceName_.size()) && others + 1 < width) {
    constexpr std::size_t mostDigits = 18;  // of a count that the type holds as a power of ten
    const std::size_t digits = std::min(width - 1 - others, mostDigits);
    recordsHeldBelow_ = 1;
    for (std::size_t digit = 0; digit < digits; ++digit) {
      recordsHeldBelow_ *= 10;
    }
  }
}

void Script::showProgress() {
  heldProgress_ = {variables_.recordsRead, variables_.bytesInPiece, true};
  if (variables_.recordsRead >= recordsHeldBelow_) {
    drawHeldProgress();
  }
}

void Script::drawHeldProgress() {
  if (!heldProgress_.held) {
    return;
  }
  heldProgress_.held = false;
  console_.screen.locate(std::nullopt, 1);
  printProgressLine(heldProgress_.recordsRead, heldProgress_.bytesInPiece);
}

void Script::printProgressLine(std::int64_t recordsRead, std::int16_t bytesInPiece) {
  // The seven items of one print statement.
  console_.screen.printItems(creating, std::string_view(pieceName_), gap,
                             console::PrintedInteger{recordsRead}, recordsLabel,
                             console::PrintedInteger{bytesInPiece}, bytesLabel);
}

}  // namespace kvelit::splitter
