#pragma once
// DOS time (interrupt 21h function 2Ch), a message on standard error (40h on handle 2) and
// termination with a return code (4Ch).

#include <cstdint>
#include <span>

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
  // 40h on handle 2: bytes for standard error, which a batch file or a log keeps apart from
  // the screen. A host whose screen is already where the user looks may leave them there.
  virtual void writeStandardError(std::span<const std::uint8_t> bytes) = 0;
  // 4Ch: the program is over and DOS sees `returnCode` (the ERRORLEVEL of a batch file). The
  // host records the end and returns; the caller unwinds to the program's entry point.
  virtual void terminate(std::uint8_t returnCode) = 0;
};

}  // namespace kvelit::platform
