#include "runctl/run_control.h"

namespace kvelit::runctl {

namespace {

using platform::CriticalError;

// DOS gives the critical-error handler its error number; the handler never returns to DOS but
// abandons the call, and with it the file operation that made it.
ErrorCode criticalErrorCode(std::uint16_t dosError) {
  switch (static_cast<CriticalError>(dosError & 0xFFU)) {
    case CriticalError::writeProtected:
      return error::diskWriteProtect;
    case CriticalError::driveNotReady:
      return error::diskNotReady;
    default:
      return error::diskMediaError;
  }
}

}  // namespace

void RunControl::onInterrupt(platform::ProgramEntry entry, std::uint16_t argument) {
  using platform::ProgramEntry;
  switch (entry) {
    case ProgramEntry::breakKey:
      console_.onBreakKey();
      return;
    case ProgramEntry::toneTick:
      console_.tones.onTick();
      return;
    case ProgramEntry::userTick:
      return;  // no timed event is ever enabled
    case ProgramEntry::criticalError:
      raiseError(criticalErrorCode(argument));
    case ProgramEntry::divideError:
      raiseError(error::divisionByZero);
    case ProgramEntry::overflow:
      raiseError(error::overflow);
    case ProgramEntry::hostStop:
      // Asked from outside to end: as after an error, but there is nothing to report. A way
      // out already under way finishes by itself.
      if (!ending_) {
        errorTermination();
      }
      return;
  }
}

}  // namespace kvelit::runctl
