#pragma once
// DOS time (interrupt 21h function 2Ch) and termination through the program segment prefix.

#include <cstdint>

namespace kvelit::platform {

struct TimeOfDay {
  std::uint8_t hours = 0;
  std::uint8_t minutes = 0;
  std::uint8_t seconds = 0;
  std::uint8_t hundredths = 0;
};

class DosSystem {
 public:
  DosSystem() = default;
  DosSystem(const DosSystem&) = delete;
  DosSystem& operator=(const DosSystem&) = delete;
  virtual ~DosSystem() = default;

  // 2Ch: the time of day. A host may make this call wait briefly (until the clock can next
  // change) so that a loop reading the clock does not spin a processor.
  virtual TimeOfDay getTime() = 0;
  // The top-of-memory word of the program segment prefix, and the first paragraph above the
  // program's code: the data region is sized from the memory between them.
  virtual std::uint16_t topOfMemory() = 0;
  virtual std::uint16_t programEnd() = 0;
  // Interrupt 20h through offset 0 of the prefix: the program is over and DOS sees exit code 0.
  // The host records the end and returns; the caller unwinds to the program's entry point.
  virtual void terminate() = 0;
};

}  // namespace kvelit::platform
