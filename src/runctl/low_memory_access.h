#pragma once
// Small helpers over the PC's low memory that start-up and the ways out share.

#include <cstdint>

#include "platform/machine.h"

namespace kvelit::runctl {

// Interrupts held off for as long as it lives, so that no handler runs half-installed.
class InterruptsHeldOff {
 public:
  explicit InterruptsHeldOff(platform::LowMemory& memory) : memory_(memory) {
    memory_.disableInterrupts();
  }
  ~InterruptsHeldOff() { memory_.enableInterrupts(); }
  InterruptsHeldOff(const InterruptsHeldOff&) = delete;
  InterruptsHeldOff& operator=(const InterruptsHeldOff&) = delete;

 private:
  platform::LowMemory& memory_;
};

// A far address kept at a plain place in low memory, laid out as a vector is: offset, segment.
inline platform::FarPointer readFarPointer(platform::LowMemory& memory, std::uint16_t address) {
  const auto offset = memory.readWord(address);
  const auto segment = memory.readWord(static_cast<std::uint16_t>(address + 2U));
  return platform::farPointer(segment, offset);
}

inline void writeFarPointer(platform::LowMemory& memory, std::uint16_t address,
                            platform::FarPointer value) {
  memory.writeWord(address, static_cast<std::uint16_t>(value & 0xFFFFU));
  memory.writeWord(static_cast<std::uint16_t>(address + 2U),
                   static_cast<std::uint16_t>(value >> 16U));
}

}  // namespace kvelit::runctl
