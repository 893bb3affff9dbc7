// Lines 330 to 460: three subroutines that name the pieces. 340 probes for the first free
// number from the current one up, 390 turns the number into its three-digit extension and
// stops at the 998 limit, 450 creates the piece. No existing file is ever overwritten.

#include <string>

#include "errors/run_error.h"
#include "splitter/script.h"

namespace kvelit::splitter {

namespace {

// `zeros` zero digits, then `digits`.
std::string zeroFilled(std::size_t zeros, const std::string& digits) {
  std::string text(zeros, '0');
  text += digits;
  return text;
}

}  // namespace

void Script::addPieceNumberingLines(std::vector<ScriptLine>& lines) {
  using script::pieceFile;
  // Built afresh whenever a step calls it, so 350 and 450 use whatever extension 390 to 420 left
  // last.
  auto pieceName = [this] { return variables_.baseName + "." + variables_.pieceExtension; };
  // The steps use this reference after the method has returned, which works because it names a
  // member of the script and not a local.
  auto& pieceExtension = variables_.pieceExtension;

  lines.push_back({330, {}, HeadingListing::afterNextLine});
  lines.push_back({340, {{[this](Frame&) { files_.closeFile(pieceFile); }}}});
  lines.push_back({350, {{[this, pieceName](Frame& frame) {
                     if (!files_.openInputIfFound(pieceFile, pieceName())) {
                       frame.failStep(runctl::error::fileNotFound);
                     }
                   }}}});
  // With 001 taken, the number becomes 2, 390 rebuilds the extension as 002 and 350 probes again.
  // The call to 390 also bounds the search, as 430 can leave from there.
  lines.push_back(
      {360,
       {
           {[this](Frame&) { files_.closeFile(pieceFile); }},
           {[this](Frame&) { variables_.pieceNumber = wrappingAdd(variables_.pieceNumber, 1); }},
           callSubroutine(390),
           continueAt(350),
       }});
  lines.push_back({370, {returnFromSubroutine()}});
  lines.push_back({380, {}, HeadingListing::afterNextLine});
  lines.push_back({390,
                   {
                       {[this](Frame& frame) { frame.onlyIf(variables_.pieceNumber < 100); }},
                       {[this, &pieceExtension](Frame&) {
                         pieceExtension = rightPart(numberText(variables_.pieceNumber), 3);
                       }},
                       Step::otherwise(),
                       {[this, &pieceExtension](Frame&) {
                         pieceExtension = numberText(variables_.pieceNumber);
                       }},
                   }});
  lines.push_back(
      {400,
       {
           {[&pieceExtension](Frame& frame) { frame.onlyIf(textLength(pieceExtension) == 2); }},
           {[&pieceExtension](Frame&) {
             pieceExtension = zeroFilled(2, rightPart(pieceExtension, 1));
           }},
       }});
  // " 42" becomes "042". A single digit passes here too, as 400 has already made it three long,
  // but "007" comes out unchanged.
  lines.push_back(
      {410,
       {
           {[&pieceExtension](Frame& frame) { frame.onlyIf(textLength(pieceExtension) == 3); }},
           {[&pieceExtension](Frame&) {
             pieceExtension = zeroFilled(1, rightPart(pieceExtension, 2));
           }},
       }});
  lines.push_back(
      {420,
       {
           {[&pieceExtension](Frame& frame) { frame.onlyIf(textLength(pieceExtension) > 3); }},
           {[&pieceExtension](Frame&) { pieceExtension = rightPart(pieceExtension, 3); }},
       }});
  // Leaves by a transfer instead of a return, so neither 160 nor 360 goes on with a number past
  // the limit.
  lines.push_back({430,
                   {
                       {[this](Frame& frame) {
                         frame.onlyIf(variables_.pieceNumber > script::lastPieceNumber);
                       }},
                       beep(),
                       beep(),
                       setColor(28, 1),
                       print("File "),
                       {[this](Frame&) { console_.screen.printText(variables_.baseName); }},
                       print(" .001 - .998 already exist, cannnot kvel "),
                       {[this](Frame&) { console_.screen.printText(variables_.baseName); }},
                       endLine(),
                       {[this](Frame&) {
                         const std::string& base = variables_.baseName;
                         copyToStandardError("File " + base +
                                             " .001 - .998 already exist, cannnot kvel " + base);
                       }},
                       {[this](Frame&) { variables_.waitSeconds = 5; }},
                       {[this](Frame&) { variables_.returnCode = 1; }},
                       continueAt(290),
                   }});
  lines.push_back({440, {returnFromSubroutine()}});
  // `namePiece` must come first: it sets the `pieceName_` that the open uses. After a call from
  // 210, that line replaces the zero count with the length of the line that did not fit.
  lines.push_back({450,
                   {
                       {[this, pieceName](Frame&) {
                         namePiece(pieceName());
                         files_.openOutput(pieceFile, pieceName_);
                       }},
                       {[this](Frame&) { variables_.bytesInPiece = 0; }},
                   }});
  lines.push_back({460, {returnFromSubroutine()}});
}

}  // namespace kvelit::splitter
