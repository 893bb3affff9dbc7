/*
 * Prepares a run: stores the line table, sizes the data region, then sets up the console,
 * interrupts, tones and devices in that order. Interrupt vectors are saved before any is replaced,
 * so the ways out can restore them. The destructor withdraws the two references to this object
 * that start-up hands out.
 */
#include <algorithm>
#include <utility>

#include "runctl/run_control.h"
#include "saved_vectors.h"

namespace kvelit::runctl {

namespace {

using platform::programAddress;
using platform::ProgramEntry;
namespace address = platform::address;
namespace vector = platform::vector;

constexpr std::uint32_t largestDataRegion = 64U * 1024U;
constexpr std::uint32_t bytesLeftFree = 256;
constexpr std::uint32_t bytesPerParagraph = 16;

// The data region takes the memory above the program's code, up to 64 KiB, and leaves the top
// 256 bytes of that memory free.
std::uint32_t dataRegionSizeFor(std::uint16_t programEnd, std::uint16_t topOfMemory) {
  // Tested first because the unsigned result of a negative difference would be huge.
  if (topOfMemory <= programEnd) {
    return 0;
  }
  // Addresses here are in 16-byte paragraphs: from 0x2000 to 0x9FFF gives 524272 bytes, which the
  // cap reduces to 65536.
  const std::uint32_t available =
      static_cast<std::uint32_t>(topOfMemory - programEnd) * bytesPerParagraph;
  if (available <= bytesLeftFree) {
    return 0;
  }
  return std::min(largestDataRegion, available - bytesLeftFree);
}

}  // namespace

RunControl::RunControl(const platform::Platform& platform, console::Console& console,
                       files::TextFiles& files)
    : platform_(platform), console_(console), files_(files) {}

// The break callback captures `this`, so it must not outlive the object.
RunControl::~RunControl() {
  if (registered_) {
    platform_.memory.setProgramInterrupts(nullptr);
  }
  console_.breakControl.breakExit = nullptr;
}

void RunControl::startUp(std::vector<StatementLine> table) {
  table_ = std::move(table);
  // The added entry has position 0, which no step has; `lookupLine` stops there.
  table_.push_back(StatementLine{});

  auto& system = platform_.system;
  dataRegionSize_ = dataRegionSizeFor(system.programEnd(), system.topOfMemory());

  // The file tables start empty with the text files themselves; nothing is open yet.
  state_ = ErrorState{};
  ending_ = false;

  console_.screen.initConsole();
  initialMode_ = console_.screen.state().videoMode;

  takeOverInterrupts();

  console_.tones.setUpToneQueue();
  console_.screen.clearScreen();
  files_.prepareDevices();
  console_.breakControl.breakExit = [this] { breakExit(); };
}

void RunControl::takeOverInterrupts() {
  auto& memory = platform_.memory;
  // Holds interrupts off until the function returns, covering both the saving and the replacing.
  const platform::InterruptsHeldOff heldOff(memory);

  // The handlers find the data region through its segment at 0000:0510.
  memory.writeWord(address::dataSegment, platform_.system.programEnd());

  // The keyboard and timer vectors are only saved here; they are not among those replaced below.
  for (const SavedVector& saved : vectorsSavedInLowMemory) {
    memory.writeFarPointer(saved.slot, memory.readVector(saved.number));
  }
  memory.writeWord(address::savedEquipmentWord, memory.readWord(address::equipmentWord));
  memory.writeWord(address::savedEquipmentWord2, memory.readWord(address::equipmentWord2));
  for (std::size_t trap = 0; trap < trapVectors.size(); ++trap) {
    savedTraps_[trap] = memory.readVector(trapVectors[trap]);
  }

  // Registered before the vectors change, so that an entry reached through them finds its handler.
  memory.setProgramInterrupts(this);
  registered_ = true;
  memory.writeVector(vector::divideError, programAddress(ProgramEntry::divideError));
  memory.writeVector(vector::overflow, programAddress(ProgramEntry::overflow));
  memory.writeVector(vector::criticalError, programAddress(ProgramEntry::criticalError));
  memory.writeVector(vector::breakKey, programAddress(ProgramEntry::breakKey));
  memory.writeVector(vector::userTick, programAddress(ProgramEntry::userTick));
}

}  // namespace kvelit::runctl
