// Lines 260 to 320: the script's one error handler and the closing pause every end passes
// through. The handler knows two errors: a missing input file, answered with a new name
// prompt, and a missing piece during the probe, which is how the probe finds a free number.
// Every other error ends the program after the pause, without a message.

#include "splitter/script.h"

namespace kvelit::splitter {

namespace {
constexpr runctl::ErrorCode fileNotFound = runctl::error::fileNotFound;
}  // namespace

void Script::addErrorPolicyLines(std::vector<ScriptLine>& lines) {
  lines.push_back({260,
                   {
                       {[this](Frame& frame) {
                         frame.onlyIf(runControl_.lastErrorCode() == fileNotFound &&
                                      runControl_.lastErrorLine() == 150);
                       }},
                       beep(),
                       setColor(28, 1),
                       print("File not found"),
                       endLine(),
                       setColor(15, 1),
                       {[this](Frame& frame) {
                         runControl_.resumeAt();
                         frame.continueAt(100);
                       }},
                   }});
  lines.push_back({270,
                   {
                       {[this](Frame& frame) {
                         frame.onlyIf(runControl_.lastErrorCode() == fileNotFound &&
                                      runControl_.lastErrorLine() == 350);
                       }},
                       {[this](Frame& frame) {
                         runControl_.resumeAt();
                         frame.continueAt(370);
                       }},
                   }});
  lines.push_back({280, {{[this](Frame&) { variables_.waitSeconds = 3; }}}});
  lines.push_back({290, {{[this](Frame&) { variables_.timeSnapshot = readClock(); }}}});
  // The loop reads the clock as fast as the host gives it; a host may make each reading wait
  // until the clock can next change, so this costs little processor time.
  lines.push_back(
      {300,
       {
           {[this](Frame& frame) { frame.onlyIf(readClock() == variables_.timeSnapshot); }},
           continueAt(300),
       }});
  lines.push_back(
      {310,
       {
           {[this](Frame&) { variables_.waitSeconds = wrappingAdd(variables_.waitSeconds, -1); }},
           {[this](Frame& frame) { frame.onlyIf(variables_.waitSeconds > 0); }},
           continueAt(290),
       }});
  lines.push_back({320,
                   {
                       setColor(7, 0),
                       {[this](Frame&) { runControl_.endProgram(); }},
                   }});
}

}  // namespace kvelit::splitter
