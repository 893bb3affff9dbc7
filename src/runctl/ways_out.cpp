#include <algorithm>

#include "runctl/run_control.h"
#include "saved_vectors.h"

namespace kvelit::runctl {

namespace {

namespace address = platform::address;

constexpr std::uint8_t maskedLines = 0x18;  // IRQ 3 and IRQ 4

}  // namespace

void RunControl::endProgram(std::uint8_t returnCode) {
  ending_ = true;
  console_.screen.endLine();
  if (!closeEveryFile()) {
    // A piece that could not be completed must not end the run as a success.
    restoreAndExit(termination::error, false, std::max(returnCode, returnCodes::failure));
  }
  restoreAndExit(termination::normal, true, returnCode);
}

// The report before it (or the break) has told what happened; the return code stays that of a
// run that ended by itself.
void RunControl::errorTermination() {
  ending_ = true;
  console_.screen.endLine();
  closeEveryFile();
  restoreAndExit(termination::error, false, returnCodes::success);
}

void RunControl::breakExit() {
  ending_ = true;
  console_.screen.putScreenChar('\r');
  writeOnScreen("*Break*");
  errorTermination();
}

void RunControl::internalErrorStop() {
  ending_ = true;
  // The open files are closed here too, so that no piece is left on the disk without its end.
  closeEveryFile();
  restoreAndExit(termination::internalError, false, returnCodes::success);
}

// A way out never fails back into the script: the file layer closes what it can and goes on
// past a file that fails. There is no place left to report a file that could not be
// completed: the result only says whether every file was closed.
bool RunControl::closeEveryFile() {
  return files_.closeAllForExit();
}

void RunControl::restoreAndExit(std::uint8_t kind, bool normal, std::uint8_t returnCode) {
  ending_ = true;
  restoreVideoMode(normal);
  platform_.memory.writeByte(address::terminationKind, kind);
  console_.screen.restoreConsole();
  giveBackInterrupts();
  platform_.system.terminate(returnCode);
  throw ProgramEnded(kind);
}

// The screen is set up again only when the display itself was changed behind the program's
// back (another equipment word), or on a normal end after a change of mode; otherwise the user
// keeps the screen as the run left it.
void RunControl::restoreVideoMode(bool normal) {
  auto& memory = platform_.memory;
  const auto saved = memory.readWord(address::savedEquipmentWord);
  const bool displayChanged = saved != memory.readWord(address::equipmentWord);
  memory.writeWord(address::equipmentWord, saved);
  const bool modeChanged = platform_.video.getVideoMode() != initialMode_;
  if (displayChanged || (normal && modeChanged)) {
    platform_.video.setVideoMode(initialMode_);
    console_.screen.locate(1, 1);
  }
}

void RunControl::giveBackInterrupts() {
  auto& memory = platform_.memory;
  auto& ports = platform_.ports;
  const platform::InterruptsHeldOff heldOff(memory);
  ports.out(platform::port::interruptMask,
            static_cast<std::uint8_t>(ports.in(platform::port::interruptMask) | maskedLines));
  memory.writeWord(address::equipmentWord, memory.readWord(address::savedEquipmentWord));
  memory.writeWord(address::equipmentWord2, memory.readWord(address::savedEquipmentWord2));
  for (const SavedVector& saved : vectorsSavedInLowMemory) {
    if (saved.givenBackAtExit) {
      memory.writeVector(saved.number, memory.readFarPointer(saved.slot));
    }
  }
  for (std::size_t trap = 0; trap < trapVectors.size(); ++trap) {
    memory.writeVector(trapVectors[trap], savedTraps_[trap]);
  }
}

}  // namespace kvelit::runctl
