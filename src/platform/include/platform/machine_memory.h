#pragma once
// The low memory model shared by every host: the bytes of low memory, the program's CLI as a
// lock that other threads' hardware interrupts wait on, and the dispatch of a vector to the
// program's handlers or to the host's own BIOS and DOS routines.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/machine.h"

namespace kvelit::platform {

// The low memory model shared by every host. Hosts give it their BIOS and DOS routines for
// vectors that do not lead into the program, and deliver hardware interrupts through
// `hardwareInterrupt`, from any thread.
class MachineMemory : public LowMemory {
 public:
  using MachineRoutine =
      std::function<void(std::uint8_t number, FarPointer address, std::uint16_t argument)>;

  MachineMemory();

  std::uint8_t readByte(std::uint16_t address) override;
  void writeByte(std::uint16_t address, std::uint8_t value) override;
  void disableInterrupts() override;
  void enableInterrupts() override;
  void setProgramInterrupts(ProgramInterrupts* handlers) override;
  void callInterrupt(std::uint8_t number, std::uint16_t argument = 0) override;

  void setMachineRoutine(MachineRoutine routine);
  // Runs the handler of vector `number` as a hardware interrupt: held off while the program
  // holds interrupts off. Returns true when the program's own code handled it.
  bool hardwareInterrupt(std::uint8_t number, std::uint16_t argument = 0);
  // Calls one of the program's entries directly, as a hardware interrupt would (held off the
  // same way): how a host delivers `ProgramEntry::hostStop`. False when no program is set.
  bool programInterrupt(ProgramEntry entry, std::uint16_t argument = 0);
  // Whether vector `number` currently leads into the program.
  bool leadsToProgram(std::uint8_t number);
  bool interruptsEnabled();

 private:
  bool run(std::uint8_t number, std::uint16_t argument);

  std::recursive_mutex lock_;
  std::vector<std::uint8_t> bytes_;
  int heldOff_ = 0;  // depth of the program's CLI; the lock is held while it is positive
  ProgramInterrupts* program_ = nullptr;
  MachineRoutine machine_;
};

}  // namespace kvelit::platform
