#pragma once
// The PC's low memory: the interrupt vector table, the BIOS data area and the bytes at
// 0000:0501 to 0000:0521 that start-up and termination use; holding interrupts off; and the
// way interrupts reach the program's own handlers. The model every host shares is
// `MachineMemory` (platform/machine_memory.h).
//
// A vector holds a far address (segment in the high word). Vectors that point into
// `programCodeSegment` lead to the program's handlers (`ProgramInterrupts`); any other address
// leads to the machine's own BIOS or DOS code, which the host performs.

#include <cstdint>

namespace kvelit::platform {

using FarPointer = std::uint32_t;

inline constexpr FarPointer farPointer(std::uint16_t segment, std::uint16_t offset) {
  return (static_cast<FarPointer>(segment) << 16U) | offset;
}

namespace address {
inline constexpr std::uint16_t vector(std::uint8_t number) {
  return static_cast<std::uint16_t>(number * 4U);
}
inline constexpr std::uint16_t printerPorts = 0x0408;  // three words, 0 = absent
inline constexpr std::uint16_t equipmentWord = 0x0410;
inline constexpr std::uint16_t equipmentWord2 = 0x0412;
inline constexpr std::uint16_t pageStart = 0x044E;
inline constexpr std::uint16_t terminationKind = 0x0501;
inline constexpr std::uint16_t dataSegment = 0x0510;
inline constexpr std::uint16_t savedUserTick = 0x0512;       // vector 1Ch
inline constexpr std::uint16_t savedBreak = 0x0516;          // vector 1Bh
inline constexpr std::uint16_t savedCriticalError = 0x051A;  // vector 24h
inline constexpr std::uint16_t savedEquipmentWord = 0x051E;
inline constexpr std::uint16_t savedEquipmentWord2 = 0x0520;
inline constexpr std::uint16_t size = 0x0600;
}  // namespace address

namespace vector {
inline constexpr std::uint8_t divideError = 0x00;
inline constexpr std::uint8_t overflow = 0x04;
inline constexpr std::uint8_t timer = 0x08;
inline constexpr std::uint8_t keyboard = 0x09;
inline constexpr std::uint8_t breakKey = 0x1B;
inline constexpr std::uint8_t userTick = 0x1C;
inline constexpr std::uint8_t criticalError = 0x24;
inline constexpr std::uint8_t savedKeyboard = 0xEF;  // start-up keeps vector 09h here
inline constexpr std::uint8_t savedTimer = 0xF0;     // and vector 08h here
}  // namespace vector

inline constexpr std::uint16_t programCodeSegment = 0x1000;

// Entry points of the program's interrupt-time code, as offsets in `programCodeSegment`.
// `hostStop` is not a PC interrupt: a host that is asked from outside to end the program (a
// hang-up, a termination request) delivers it, with the request as argument, on the program's
// own thread.
enum class ProgramEntry : std::uint16_t {
  divideError = 0x0010,
  overflow = 0x0020,
  breakKey = 0x0030,
  userTick = 0x0040,
  criticalError = 0x0050,  // argument: the DOS error number (CriticalError)
  toneTick = 0x0060,
  hostStop = 0x0070,  // argument: the host's reason (a signal number on Linux)
};

inline constexpr FarPointer programAddress(ProgramEntry entry) {
  return farPointer(programCodeSegment, static_cast<std::uint16_t>(entry));
}

class ProgramInterrupts {
 public:
  ProgramInterrupts() = default;
  ProgramInterrupts(const ProgramInterrupts&) = delete;
  ProgramInterrupts& operator=(const ProgramInterrupts&) = delete;
  virtual ~ProgramInterrupts() = default;
  // May throw: the critical-error handler abandons the DOS call that raised it.
  virtual void onInterrupt(ProgramEntry entry, std::uint16_t argument) = 0;
};

class LowMemory {
 public:
  LowMemory() = default;
  LowMemory(const LowMemory&) = delete;
  LowMemory& operator=(const LowMemory&) = delete;
  virtual ~LowMemory() = default;

  virtual std::uint8_t readByte(std::uint16_t address) = 0;
  virtual void writeByte(std::uint16_t address, std::uint8_t value) = 0;
  std::uint16_t readWord(std::uint16_t address);
  void writeWord(std::uint16_t address, std::uint16_t value);
  // A far address laid out as a vector is, offset then segment: in the vector table or at a
  // plain place where start-up keeps a saved vector.
  FarPointer readFarPointer(std::uint16_t address);
  void writeFarPointer(std::uint16_t address, FarPointer value);
  FarPointer readVector(std::uint8_t number) { return readFarPointer(address::vector(number)); }
  void writeVector(std::uint8_t number, FarPointer value) {
    writeFarPointer(address::vector(number), value);
  }

  // CLI and STI: while held off, no interrupt handler runs; ones that arrive wait.
  virtual void disableInterrupts() = 0;
  virtual void enableInterrupts() = 0;
  // Where vectors into `programCodeSegment` lead. Set once by start-up.
  virtual void setProgramInterrupts(ProgramInterrupts* handlers) = 0;
  // INT n from the program: runs whatever vector n points to.
  virtual void callInterrupt(std::uint8_t number, std::uint16_t argument = 0) = 0;
};

// Interrupts held off for as long as it lives: no handler runs half-installed, and no tick
// finds a queue half-changed.
class InterruptsHeldOff {
 public:
  explicit InterruptsHeldOff(LowMemory& memory) : memory_(memory) { memory_.disableInterrupts(); }
  ~InterruptsHeldOff() { memory_.enableInterrupts(); }
  InterruptsHeldOff(const InterruptsHeldOff&) = delete;
  InterruptsHeldOff& operator=(const InterruptsHeldOff&) = delete;

 private:
  LowMemory& memory_;
};

}  // namespace kvelit::platform
