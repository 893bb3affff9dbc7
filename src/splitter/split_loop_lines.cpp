// Lines 140 to 250: the input is read line by line and copied into pieces of at most
// `pieceBudget` characters (line ends not counted), with one progress line per piece.

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "splitter/script.h"

namespace kvelit::splitter {

void Script::addSplitLoopLines(std::vector<ScriptLine>& lines) {
  using script::inputFile;
  using script::pieceFile;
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
  // Line 180's test is where the loop is entered, and it runs the loop itself; the steps of the
  // lines after it are there for the runner to take when it enters one of them in another way.
  lines.push_back({180,
                   {
                       {[this](Frame& frame) { runSplitLoop(frame); }},
                       continueAt(250),
                   }});
  lines.push_back({190,
                   {
                       {[this](Frame&) { files_.readLine(inputFile, variables_.currentLine); }},
                       {[this](Frame&) { ++variables_.recordsRead; }},
                   }});
  lines.push_back({200, {{[this](Frame&) { addLineToPiece(); }}}});
  lines.push_back({210,
                   {
                       {[this](Frame& frame) { frame.onlyIf(pieceIsFull()); }},
                       callSubroutine(340),
                       callSubroutine(450),
                       {[this](Frame&) {
                         variables_.bytesInPiece = textLength(variables_.currentLine.text());
                       }},
                       endLine(),
                   }});
  lines.push_back({220,
                   {
                       {[this](Frame&) { files_.writeLine(pieceFile, variables_.currentLine); }},
                   }});
  lines.push_back({230, {{[this](Frame&) { showProgress(); }}}});
  lines.push_back({240, {continueAt(180)}});
  lines.push_back({250,
                   {
                       {[this](Frame&) { files_.closeAll(); }},
                       continueAt(90),
                   }});
}

SplitLoopSteps::SplitLoopSteps(const Frame& frame)
    : endTest(frame.firstPosition(180)),
      read(frame.firstPosition(190)),
      budgetTest(frame.firstPosition(210)),
      write(frame.firstPosition(220)),
      progress(frame.firstPosition(230)) {
  // The compiled loop stands for these steps one for one: lines of another shape would leave
  // it placing errors at steps that are not the ones it runs.
  constexpr std::array<std::pair<LineNumber, std::size_t>, 7> shape{
      {{180, 2}, {190, 2}, {200, 1}, {210, 5}, {220, 1}, {230, 1}, {240, 1}}};
  for (const auto& [line, steps] : shape) {
    if (frame.stepCount(line) != steps) {
      throw std::logic_error("the split loop no longer matches line " + std::to_string(line));
    }
  }
}

void Script::runSplitLoop(Frame& frame) {
  // Lines 180 to 240 as the runner would take them, step by step, each step placed where its
  // error belongs: the loop runs for every line read, and a step costs the runner more than
  // most of these steps do themselves. It leaves at the two tests that end a pass, and the
  // runner goes on from there.
  const SplitLoopSteps& at = splitLoopSteps_;
  for (;;) {
    frame.runningAt(at.endTest);
    if (files_.atEndOfFile(script::inputFile) != 0) {
      return;  // on to the transfer to line 250
    }
    frame.runningAt(at.read);
    files_.readLine(script::inputFile, variables_.currentLine);
    // The count, the add and the budget test cannot fail, and nothing runs between them, so
    // they need a place only where the loop leaves.
    ++variables_.recordsRead;
    addLineToPiece();
    if (pieceIsFull()) {
      frame.runningAt(at.budgetTest);
      return;  // on to the rest of line 210, the next piece
    }
    frame.runningAt(at.write);
    files_.writeLine(script::pieceFile, variables_.currentLine);
    frame.runningAt(at.progress);
    showProgress();
    // Line 240 continues at 180.
  }
}

void Script::addLineToPiece() {
  variables_.bytesInPiece =
      wrappingAdd(variables_.bytesInPiece, textLength(variables_.currentLine.text()));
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
