// Lines 140 to 250: the input is read line by line and copied into pieces of at most
// `pieceBudget` characters (line ends not counted), with one progress line per piece.

#include <array>
#include <optional>
#include <string_view>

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
  lines.push_back({180,
                   {
                       {[this](Frame& frame) { frame.onlyIf(files_.atEndOfFile(inputFile) != 0); }},
                       continueAt(250),
                   }});
  lines.push_back({190,
                   {
                       {[this](Frame&) { files_.readLine(inputFile, variables_.currentLine); }},
                       {[this](Frame&) { ++variables_.recordsRead; }},
                   }});
  lines.push_back({200,
                   {
                       {[this](Frame&) {
                         variables_.bytesInPiece = wrappingAdd(variables_.bytesInPiece,
                                                               textLength(variables_.currentLine));
                       }},
                   }});
  lines.push_back(
      {210,
       {
           {[this](Frame& frame) { frame.onlyIf(variables_.bytesInPiece > script::pieceBudget); }},
           callSubroutine(340),
           callSubroutine(450),
           {[this](Frame&) { variables_.bytesInPiece = textLength(variables_.currentLine); }},
           endLine(),
       }});
  lines.push_back({220,
                   {
                       {[this](Frame&) { files_.writeLine(pieceFile, variables_.currentLine); }},
                   }});
  lines.push_back({230,
                   {
                       {[this](Frame&) {
                         console_.screen.locate(std::nullopt, 1);
                         printProgressLine();
                       }},
                   }});
  lines.push_back({240, {continueAt(180)}});
  lines.push_back({250,
                   {
                       {[this](Frame&) { files_.closeAll(); }},
                       continueAt(90),
                   }});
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
