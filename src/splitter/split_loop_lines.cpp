// Lines 140 to 250: the input is read line by line and copied into pieces of at most
// `pieceBudget` characters (line ends not counted), with one progress line per piece.
//
// Lines 180 to 240, the loop over the input's lines, are described once, as a table of their
// steps. The table makes the steps the runner takes, and the same table, unrolled at compile
// time, makes the loop that line 180's test runs in their place: a pass through the runner
// costs more than most of these steps do themselves, and the loop runs for every line read.
// What a step does is written once, in `performSplitLoopStep`, for both.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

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
bool Script::runSplitLoopRow(Frame& frame) {
  constexpr LoopRow here = splitLoop[row];
  const auto position = static_cast<ScriptPosition>(splitLoopStart_ + row);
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
void Script::runSplitLoopRows(Frame& frame, std::index_sequence<rows...>) {
  // Each pass runs the rows in order until a test ends it.
  while ((runSplitLoopRow<rows>(frame) && ...)) {
  }
}

void Script::runSplitLoop(Frame& frame) {
  runSplitLoopRows(frame, std::make_index_sequence<splitLoop.size()>{});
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

void Script::showProgress() {
  console_.screen.locate(std::nullopt, 1);
  printProgressLine();
}

void Script::printProgressLine() {
  // The seven items of one print statement, handed over together so that the screen can write
  // the row as one run when it fits, as it does on a screen of 80 columns.
  console_.screen.printItems(
      console::GlyphText("Creating "), std::string_view(pieceName_), console::GlyphText("    "),
      console::PrintedInteger{variables_.recordsRead}, console::GlyphText("Records read, "),
      console::PrintedInteger{variables_.bytesInPiece}, console::GlyphText(" Bytes written   "));
}

}  // namespace kvelit::splitter
