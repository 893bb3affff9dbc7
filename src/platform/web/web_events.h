#pragma once
// What reaches the program from outside its own steps on the browser host: the break notice
// (interrupt 1Bh) and the ticks of timer channel 0 (interrupt 08h) while it runs faster than
// the standard rate. The page has one thread, so both are delivered at the program's platform
// calls, each tick with the moment it fell due; and every wait of the host hands the browser
// the processor until the next tick falls due, a key comes or the wait is over.

#include <cstdint>
#include <optional>

#include "platform/machine_memory.h"

namespace kvelit::platform::web {

class WebEvents {
 public:
  static constexpr std::uint32_t standardDivisor = 65536;

  explicit WebEvents(MachineMemory& memory);

  // At every platform call: the break notice and the ticks that fell due, unless the program
  // holds interrupts off (then they wait for a later call).
  void service();
  // Gives the browser the processor for up to `milliseconds`, less when a tick falls due
  // sooner or a key or notice comes, then delivers what is due.
  void wait(double milliseconds);
  // During work that does not wait: now and then lets the page draw and take keys.
  void breathe() {
    if (++calls_ >= callsBetweenLooks) {
      calls_ = 0;
      lookUp();
    }
  }

  // Channel 0's divisor (1 to 65536); a change starts the count again from now.
  void setTimerDivisor(std::uint32_t divisor);
  void setTimerMasked(bool masked) { masked_ = masked; }
  // The moment (on the page's clock) of what the program does now: the moment the tick being
  // delivered fell due, otherwise the moment the program last came back from a wait. The
  // program's steps between two waits take no time, as on the PC they take next to none: a
  // change of the speaker made with several port writes is one change, and a tone started
  // between ticks lasts exactly its ticks.
  double momentNow() const;

 private:
  static constexpr unsigned callsBetweenLooks = 64;
  static constexpr double millisecondsBetweenBreaths = 30.0;

  void lookUp();
  void deliverDueTicks();
  std::optional<double> nextTickDue() const;
  double period() const;

  MachineMemory& memory_;
  std::uint32_t divisor_ = standardDivisor;
  double start_ = 0.0;           // when the current count began
  std::uint64_t delivered_ = 0;  // ticks of the current count delivered
  std::uint64_t generation_ = 0;
  bool masked_ = false;
  bool servicing_ = false;
  bool breakPending_ = false;
  std::optional<double> delivering_;
  unsigned calls_ = 0;
  double lastBreath_ = 0.0;
  double resumed_ = 0.0;  // when the program last came back from a wait
};

}  // namespace kvelit::platform::web
