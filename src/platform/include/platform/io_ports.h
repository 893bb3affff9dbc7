#pragma once
// The interval timer (ports 40h, 42h, 43h), the speaker gate (port 61h) and the interrupt
// controller (ports 20h, 21h). Timer channel 0 drives interrupt 08h: at the standard divisor
// (65536) about 18.2 times a second, at 2048 once a tick of 2048/1193180 s.

#include <cstdint>

namespace kvelit::platform {

namespace port {
inline constexpr std::uint16_t interruptCommand = 0x20;
inline constexpr std::uint16_t interruptMask = 0x21;
inline constexpr std::uint16_t timerChannel0 = 0x40;
inline constexpr std::uint16_t timerChannel2 = 0x42;
inline constexpr std::uint16_t timerCommand = 0x43;
inline constexpr std::uint16_t speakerGate = 0x61;
}  // namespace port

inline constexpr std::uint32_t timerInputHz = 1193180;
inline constexpr std::uint8_t endOfInterrupt = 0x20;
inline constexpr std::uint8_t channel2SquareWave = 0xB6;
inline constexpr std::uint8_t speakerBits = 0x03;

class IoPorts {
 public:
  IoPorts() = default;
  IoPorts(const IoPorts&) = delete;
  IoPorts& operator=(const IoPorts&) = delete;
  virtual ~IoPorts() = default;

  virtual void out(std::uint16_t port, std::uint8_t value) = 0;
  virtual std::uint8_t in(std::uint16_t port) = 0;
  // Halts until the next interrupt (a timer tick, a key, a break notice): the way a program
  // waits for the tone queue without spinning a processor.
  virtual void waitForInterrupt() = 0;
  // Said by the tick handler: of the ticks to come, the next `ticks` only count (the tone's
  // remaining ticks, the chain to the standard timer) and change nothing else. A host may hold them
  // back and deliver them together with the tick after them, at that tick's time, so that neither
  // it nor a program waiting for the next interrupt wakes for each of them. The handler still sees
  // every tick, in order; only a tick's moment of delivery moves. A PC, and a host that delivers
  // every tick on time, ignore it.
  virtual void countdownTicks(std::uint16_t ticks) { static_cast<void>(ticks); }
};

}  // namespace kvelit::platform
