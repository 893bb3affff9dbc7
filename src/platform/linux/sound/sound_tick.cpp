// The fast timer tick thread.

#include "sound_tick.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <system_error>

#include "platform/linux/events/signal_free_thread.h"

namespace kvelit::platform::linux_host {

namespace {

constexpr std::uint64_t timerHz = 1193180;
// A tick held off longer than this (the program holding interrupts off, the process
// stopped) is dropped instead of being caught up in a burst.
constexpr Nanoseconds longestCatchUp = 50'000'000;

}  // namespace

FastTick::FastTick(MachineMemory& memory)
    : memory_(memory), deliveredFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  try {
    thread_ = signalFreeThread([this] { run(); });
  } catch (const std::system_error&) {
    // No thread to be had: the waiting program delivers the ticks (`deliverDueTick`).
  }
}

FastTick::~FastTick() {
  {
    const std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) {
    thread_.join();
  }
  if (deliveredFd_ >= 0) {
    close(deliveredFd_);
  }
}

Nanoseconds FastTick::periodOf(std::uint32_t divisor) {
  return static_cast<Nanoseconds>(divisor * 1'000'000'000ULL / timerHz);
}

void FastTick::setDivisor(std::uint32_t divisor, Nanoseconds now) {
  {
    const std::lock_guard lock(mutex_);
    if (divisor == divisor_) {
      return;
    }
    divisor_ = divisor;
    start_ = now;
    heldBack_ = 0;
    ++generation_;
  }
  changed_.notify_all();
}

void FastTick::setMasked(bool masked) {
  const std::lock_guard lock(mutex_);
  masked_ = masked;
}

void FastTick::holdBack(std::uint16_t ticks) {
  // The thread needs no wake-up: a promise only lets it sleep longer than it planned.
  const std::lock_guard lock(mutex_);
  heldBack_ = ticks;
}

Nanoseconds FastTick::longestWait() const {
  const std::lock_guard lock(mutex_);
  return static_cast<Nanoseconds>(heldBack_ + 2U) * periodOf(divisor_);
}

std::uint64_t FastTick::burst() const {
  // A masked tick is not delivered, so it is not counted against the promise either.
  return masked_ ? 1 : heldBack_ + 1;
}

bool FastTick::fast() const {
  const std::lock_guard lock(mutex_);
  return divisor_ < standardDivisor;
}

Nanoseconds FastTick::period() const {
  const std::lock_guard lock(mutex_);
  return periodOf(divisor_);
}

std::optional<Nanoseconds> FastTick::deliveringTickAt() const {
  if (std::this_thread::get_id() != thread_.get_id() || !delivering_) {
    return std::nullopt;
  }
  return deliveringAt_;
}

void FastTick::drain() {
  std::uint64_t count = 0;
  if (deliveredFd_ >= 0 && read(deliveredFd_, &count, sizeof count) < 0) {
    count = 0;  // nothing was delivered
  }
}

Nanoseconds FastTick::dueTime(std::uint64_t n) const {
  // In whole seconds of timer input and the rest, so the product never overflows.
  const std::uint64_t clocks = n * divisor_;
  return start_ + static_cast<Nanoseconds>(clocks / timerHz) * nanosecondsPerSecond +
         static_cast<Nanoseconds>((clocks % timerHz) * 1'000'000'000ULL / timerHz);
}

std::uint64_t& FastTick::callerTicks() {
  if (callerGeneration_ != generation_) {
    callerGeneration_ = generation_;
    callerTicks_ = 0;
  }
  // Late against the next delivery, which comes with the ticks held back before it.
  const Nanoseconds behind = monotonicNow() - dueTime(callerTicks_ + burst());
  if (behind > longestCatchUp) {
    callerTicks_ += static_cast<std::uint64_t>(behind / periodOf(divisor_));
  }
  return callerTicks_;
}

std::optional<Nanoseconds> FastTick::nextTickDue() {
  const std::lock_guard lock(mutex_);
  if (divisor_ >= standardDivisor) {
    return std::nullopt;
  }
  return dueTime(callerTicks() + burst());
}

void FastTick::deliverDueTick() {
  std::uint64_t count = 0;
  std::uint64_t generation = 0;
  {
    const std::lock_guard lock(mutex_);
    if (divisor_ >= standardDivisor) {
      return;
    }
    count = burst();
    if (dueTime(callerTicks() + count) > monotonicNow()) {
      return;
    }
    generation = generation_;
  }
  // The ticks held back come with the one after them, as on the tick thread.
  for (std::uint64_t n = 0; n < count; ++n) {
    {
      const std::lock_guard lock(mutex_);
      if (generation != generation_ || divisor_ >= standardDivisor) {
        return;
      }
      ++callerTicks_;
      if (masked_) {
        continue;
      }
      if (heldBack_ > 0) {
        --heldBack_;
      }
    }
    memory_.hardwareInterrupt(vector::timer);
  }
}

void FastTick::run() {
  std::unique_lock lock(mutex_);
  std::uint64_t generation = generation_;
  std::uint64_t ticks = 0;  // since the count began; the deadlines are exact multiples
  const auto stopped = [&] { return quit_ || generation != generation_; };
  while (!quit_) {
    if (divisor_ >= standardDivisor) {
      changed_.wait(lock);
      continue;
    }
    if (generation != generation_) {
      generation = generation_;
      ticks = 0;
    }
    // The ticks held back go with the first one that may change something, at its deadline.
    const std::uint64_t count = burst();
    const auto due =
        std::chrono::steady_clock::time_point(std::chrono::nanoseconds(dueTime(ticks + count)));
    if (changed_.wait_until(lock, due, stopped)) {
      continue;  // a new divisor (or the end) makes a new plan
    }
    if (burst() > count) {
      continue;  // a promise made since the plan (just after a new divisor) lets it sleep on
    }
    bool delivered = false;
    for (std::uint64_t n = 0; n < count && !stopped(); ++n) {
      ++ticks;
      if (masked_) {
        continue;
      }
      if (heldBack_ > 0) {
        --heldBack_;  // before the handler runs, which may promise anew from this tick on
      }
      deliveringAt_ = dueTime(ticks);
      lock.unlock();
      delivering_ = true;
      memory_.hardwareInterrupt(vector::timer);
      delivering_ = false;
      delivered = true;
      lock.lock();
    }
    if (delivered) {
      const std::uint64_t one = 1;
      if (write(deliveredFd_, &one, sizeof one) < 0) {
        // The counter is full of unread ticks; the waiter wakes anyway.
      }
    }
    if (generation == generation_) {
      const Nanoseconds behind = monotonicNow() - dueTime(ticks + 1);
      if (behind > longestCatchUp) {
        ticks += static_cast<std::uint64_t>(behind / periodOf(divisor_));
      }
    }
  }
}

}  // namespace kvelit::platform::linux_host
