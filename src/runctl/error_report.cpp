#include <string>

#include "runctl/error_messages.h"
#include "runctl/run_control.h"

namespace kvelit::runctl {

namespace {
constexpr std::string_view noLineNumber = "Internal Error - No Line Number";
}

// Reports go to the screen whatever the script was writing to, character by character at the
// cursor, so a long message wraps like any other output.
void RunControl::writeOnScreen(std::string_view text) {
  for (const char character : text) {
    console_.screen.putScreenChar(static_cast<std::uint8_t>(character));
  }
}

void RunControl::reportError(ErrorCode code, ScriptPosition errorPosition) {
  auto& screen = console_.screen;
  screen.endLine();
  writeOnScreen(errorMessage(code));
  writeOnScreen(" in line ");
  const auto line = lookupLine(errorPosition);
  if (!line) {
    stopForMissingLine();
  }
  writeOnScreen(std::to_string(*line));
  screen.endLine();
  errorTermination();
}

// A step before the table's first entry means the table and the script disagree: no error
// code fits that, so the run stops at once.
void RunControl::stopForMissingLine() {
  writeOnScreen(noLineNumber);
  console_.screen.endLine();
  internalErrorStop();
}

}  // namespace kvelit::runctl
