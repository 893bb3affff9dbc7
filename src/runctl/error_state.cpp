#include "runctl/run_control.h"

namespace kvelit::runctl {

void RunControl::setErrorHandler(LineNumber line) {
  state_.handlerLine = line;
}

// The temporary texts of the abandoned operation are already gone: they lived in the objects
// that the RunError unwound. What the operation changed before it failed stays changed.
Trap RunControl::deliverError(ErrorCode code, ScriptPosition errorPosition) {
  if (state_.handlerActive || !state_.handlerLine) {
    reportError(code, errorPosition);
  }
  const auto line = lookupLine(errorPosition);
  if (!line) {
    stopForMissingLine();
  }
  state_.lastCode = code;
  state_.lastLine = *line;
  state_.handlerActive = true;
  // Only running out of memory takes the pending returns away; after any other error a return
  // made on the handler's path still goes back to the caller of the failing subroutine.
  return Trap{*state_.handlerLine, code == error::outOfMemory};
}

void RunControl::resumeAt() {
  if (!state_.handlerActive) {
    raiseError(error::resumeWithoutError);
  }
  state_.handlerActive = false;
}

void RunControl::endOfScript(ScriptPosition errorPosition) {
  if (state_.handlerActive) {
    reportError(error::noResume, errorPosition);
  }
  endProgram(returnCodes::success);
}

}  // namespace kvelit::runctl
