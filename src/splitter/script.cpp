/*
 * Builds the script as a list of numbered lines whose steps are closures over this object, and
 * gives the list to the frame that runs them. Each group of lines has its own method, and small
 * factories make the steps they share. Errors in a step go from the frame to run control.
 */
#include "splitter/script.h"

#include <utility>

namespace kvelit::splitter {

// The steps hold `this`, so the script has to stay at the address where it was built.
Script::Script(const platform::Platform& platform, console::Console& console,
               files::TextFiles& files, runctl::RunControl& runControl)
    : platform_(platform),
      console_(console),
      files_(files),
      runControl_(runControl),
      frame_(lines(), [this](runctl::ErrorCode code, ScriptPosition errorPosition) {
        return runControl_.deliverError(code, errorPosition);
      }) {}

std::vector<ScriptLine> Script::lines() {
  // Groups are added in ascending line order, the order in which control falls from one line into
  // the next.
  std::vector<ScriptLine> all;
  addDialogueLines(all);
  addSplitLoopLines(all);
  addErrorPolicyLines(all);
  addPieceNumberingLines(all);
  addEndLine(all);
  return all;
}

void Script::addEndLine(std::vector<ScriptLine>& lines) {
  lines.push_back({999,
                   {
                       {[this](Frame& frame) {
                         // The error position just past this step belongs to line 999.
                         runControl_.endOfScript(
                             static_cast<ScriptPosition>(frame.position() + 1U));
                       }},
                   }});
}

Step Script::setColor(std::int16_t foreground, std::int16_t background) {
  return {
      [this, foreground, background](Frame&) { console_.screen.setColor(foreground, background); }};
}

// The step keeps only a view, so the text must outlive it, as a literal does.
Step Script::print(std::string_view text) {
  return {[this, text](Frame&) { console_.screen.printText(text); }};
}

Step Script::endLine() {
  return {[this](Frame&) { console_.screen.endLine(); }};
}

Step Script::beep() {
  return {[this](Frame&) { console_.tones.beep(); }};
}

Step Script::continueAt(LineNumber line) {
  return Step::transfer(line);
}

Step Script::callSubroutine(LineNumber line) {
  return {[line](Frame& frame) { frame.callSubroutine(line); }};
}

Step Script::returnFromSubroutine() {
  return {[](Frame& frame) { frame.returnFromSubroutine(); }};
}

// The raw reading is kept because `waitForClockChange` works out its wait from it; a reading has
// to come first.
TextString Script::readClock() {
  lastClockReading_ = platform_.system.getTime();
  return clockText(lastClockReading_);
}

Step Script::waitForClockChange() {
  return {[this](Frame&) {
    platform_.bios.wait(microsecondsUntilClockTextChanges(lastClockReading_));
  }};
}

}  // namespace kvelit::splitter
