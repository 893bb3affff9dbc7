#include <algorithm>
#include <set>

#include "low_memory_access.h"
#include "runctl/run_control.h"

namespace kvelit::runctl {

namespace {

namespace address = platform::address;
namespace vector = platform::vector;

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

// A way out never fails back into the script. Closing stops at the first file that fails (a
// full disk on its last record, a drive that is no longer ready); that file stays as the
// failure left it, the way out closes the others one by one, and the machine is given back
// whatever happened. There is no place left to report a file that could not be completed: the
// result only says whether every file was closed.
bool RunControl::closeEveryFile() {
  try {
    files_.closeAll();
    return true;
  } catch (const RunError&) {
  }
  // Closing works from the front of the list and takes an entry out only once it is closed,
  // so the file that failed is the one at the front now.
  const auto& open = files_.openFiles();
  std::set<std::uint8_t> done;
  if (!open.empty()) {
    done.insert(open.front().fileNumber);
  }
  const auto stillToClose = [this, &done](const files::OpenFile& entry) {
    return files_.find(static_cast<files::FileNumber>(entry.fileNumber)) == &entry &&
           !done.contains(entry.fileNumber);
  };
  for (auto next = std::ranges::find_if(open, stillToClose); next != open.end();
       next = std::ranges::find_if(open, stillToClose)) {
    const auto number = next->fileNumber;
    done.insert(number);
    try {
      files_.closeFile(static_cast<files::FileNumber>(number));
    } catch (const RunError&) {
    }
  }
  // Entries whose DOS file is already closed (a full disk closes it at once) are only
  // leftovers; with no usable file left, closing everything just clears them away.
  const bool anyUsable = std::ranges::any_of(open, [this](const files::OpenFile& entry) {
    return files_.find(static_cast<files::FileNumber>(entry.fileNumber)) == &entry;
  });
  if (!anyUsable) {
    try {
      files_.closeAll();
    } catch (const RunError&) {
    }
  }
  return false;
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
  const InterruptsHeldOff heldOff(memory);
  ports.out(platform::port::interruptMask,
            static_cast<std::uint8_t>(ports.in(platform::port::interruptMask) | maskedLines));
  memory.writeWord(address::equipmentWord, memory.readWord(address::savedEquipmentWord));
  memory.writeWord(address::equipmentWord2, memory.readWord(address::savedEquipmentWord2));
  memory.writeVector(vector::criticalError, readFarPointer(memory, address::savedCriticalError));
  memory.writeVector(vector::breakKey, readFarPointer(memory, address::savedBreak));
  memory.writeVector(vector::userTick, readFarPointer(memory, address::savedUserTick));
  memory.writeVector(vector::keyboard, memory.readVector(vector::savedKeyboard));
  memory.writeVector(vector::divideError, savedDivideError_);
  memory.writeVector(vector::overflow, savedOverflow_);
}

}  // namespace kvelit::runctl
