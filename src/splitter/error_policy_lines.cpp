// Lines 260 to 320: the script's one error handler and the closing pause every end passes
// through. The handler knows two errors: a missing input file, answered with a new name
// prompt, and a missing piece during the probe, which is how the probe finds a free number.
// Every other error is told (a beep and its message, as "File not found" is told) and ends the
// program after the pause with a return code that says the run failed: a full disk or a name
// that cannot be used is never reported as success.

#include <span>
#include <string>

#include "runctl/error_messages.h"
#include "splitter/script.h"

namespace kvelit::splitter {

namespace {
constexpr runctl::ErrorCode fileNotFound = runctl::error::fileNotFound;
}  // namespace

// The message of the error being handled on a row of its own, below whatever the cursor
// follows (the progress line, a prompt's answer); a copy goes to standard error, for a run
// whose screen nobody watches.
Step Script::lastErrorOnItsOwnRow() {
  return {[this](Frame&) {
    auto& screen = console_.screen;
    if (screen.state().cursorColumn != 1) {
      screen.endLine();
    }
    const auto message = runctl::errorMessage(runControl_.lastErrorCode());
    screen.printText(message);
    screen.endLine();
    copyToStandardError(message);
  }};
}

void Script::copyToStandardError(std::string_view message) {
  std::string copy = "kvelit: ";
  copy += message;
  copy += '\n';
  platform_.system.writeStandardError(
      std::span(reinterpret_cast<const std::uint8_t*>(copy.data()), copy.size()));
}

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
                       Step::otherwise(),
                       beep(),
                       setColor(28, 1),
                       lastErrorOnItsOwnRow(),
                       setColor(15, 1),
                       {[this](Frame&) { variables_.returnCode = 1; }},
                   }});
  lines.push_back({280, {{[this](Frame&) { variables_.waitSeconds = 3; }}}});
  lines.push_back({290, {{[this](Frame&) { variables_.timeSnapshot = readClock(); }}}});
  // Between readings that find the text unchanged the loop idles until it can next change: a
  // reading a moment later would find the same text, and waking for it costs a processor.
  lines.push_back(
      {300,
       {
           {[this](Frame& frame) { frame.onlyIf(readClock() == variables_.timeSnapshot); }},
           waitForClockChange(),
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
                       {[this](Frame&) {
                         runControl_.endProgram(static_cast<std::uint8_t>(variables_.returnCode));
                       }},
                   }});
}

}  // namespace kvelit::splitter
