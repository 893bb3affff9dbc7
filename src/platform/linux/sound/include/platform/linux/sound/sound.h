#pragma once
// The interval timer, the speaker and the interrupt controller on the Linux host. Port writes
// are turned into a square wave on the sound system (or the terminal bell, or silence); while
// channel 0 runs at the fast rate, a thread of the host delivers interrupt 08h at absolute
// deadlines of the monotonic clock.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/io_ports.h"
#include "platform/machine_memory.h"

namespace kvelit::platform::linux_host {

class HostEvents;

class LinuxTimerAndSpeaker final : public IoPorts {
 public:
  // `ringBell` sounds the terminal bell (used when no audio device opens); `beforeWait` runs
  // before every wait (the terminal shows what is pending).
  LinuxTimerAndSpeaker(MachineMemory& memory, HostEvents& events, std::function<void()> ringBell,
                       std::function<void()> beforeWait);
  ~LinuxTimerAndSpeaker() override;

  void out(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t in(std::uint16_t port) override;
  void waitForInterrupt() override;
  void countdownTicks(std::uint16_t ticks) override;

  // Silences the speaker at once; safe from the program's thread at any moment.
  void silence();
  // Whether tones reach the sound system (otherwise the bell stands in for them).
  bool playsThroughSoundSystem() const;
  // Whether the program was built with the sound library at all.
  static bool soundLibraryBuiltIn();

 private:
  void waitForOwnTick();

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kvelit::platform::linux_host
