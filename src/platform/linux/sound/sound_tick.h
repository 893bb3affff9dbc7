#pragma once
// Timer channel 0 faster than the standard rate: a thread that delivers interrupt 08h at
// absolute deadlines of the monotonic clock, so ticks keep their pace however late each one
// runs. At the standard rate the thread sleeps and delivers nothing: the time of day comes from
// the system clock. Ticks that the handler said only count down are held back and delivered
// with the tick after them, at its deadline: while a tone sounds the thread wakes once, where
// the tone ends, instead of some 580 times a second.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/machine_memory.h"
#include "sound_clock.h"

namespace kvelit::platform::linux_host {

class FastTick {
 public:
  static constexpr std::uint32_t standardDivisor = 65536;

  explicit FastTick(MachineMemory& memory);
  ~FastTick();
  FastTick(const FastTick&) = delete;
  FastTick& operator=(const FastTick&) = delete;

  // A new divisor for channel 0 (1 to 65536). A change starts the count again at `now`;
  // writing the divisor it already has leaves the ticks in step.
  void setDivisor(std::uint32_t divisor, Nanoseconds now);
  // Interrupt 0 masked at the controller: ticks keep their time but are not delivered.
  void setMasked(bool masked);
  // The next `ticks` ticks only count down: they may be delivered late, together with the tick
  // after them. A change of divisor ends the promise.
  void holdBack(std::uint16_t ticks);
  bool fast() const;
  Nanoseconds period() const;
  // How long a wait for the next delivered tick may take at most, with a tick to spare.
  Nanoseconds longestWait() const;

  // On the tick thread while it delivers a tick: the moment that tick was due.
  std::optional<Nanoseconds> deliveringTickAt() const;

  // Whether a thread of its own delivers the ticks.
  bool threaded() const { return thread_.joinable(); }
  // Without that thread, on the waiting program's thread: the moment the next tick falls due
  // (none at the standard rate), and its delivery once that moment has come, with the ticks
  // held back before it.
  std::optional<Nanoseconds> nextTickDue();
  void deliverDueTick();

  // Readable once a tick has been delivered since the last `drain`.
  int deliveredFd() const { return deliveredFd_; }
  void drain();

 private:
  void run();
  // When the n-th tick of the current count falls due. With the mutex held.
  Nanoseconds dueTime(std::uint64_t n) const;
  // The caller's count of ticks delivered, started again after each change of divisor, and
  // moved on past ticks held up too long. With the mutex held.
  std::uint64_t& callerTicks();
  // How many ticks go together at the next delivery: those held back and the one after them.
  // With the mutex held.
  std::uint64_t burst() const;
  static Nanoseconds periodOf(std::uint32_t divisor);

  MachineMemory& memory_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint32_t divisor_ = standardDivisor;
  Nanoseconds start_ = 0;         // when the current count began
  std::uint64_t generation_ = 0;  // counts the changes of divisor
  bool masked_ = false;
  bool quit_ = false;
  std::uint64_t heldBack_ = 0;  // coming ticks that may be delivered late
  int deliveredFd_ = -1;
  Nanoseconds deliveringAt_ = 0;   // touched only by the tick thread
  bool delivering_ = false;        // likewise
  std::uint64_t callerTicks_ = 0;  // without a thread: ticks delivered in this count
  std::uint64_t callerGeneration_ = 0;
  std::thread thread_;  // last: it runs on everything above; none when it could not be made
};

}  // namespace kvelit::platform::linux_host
