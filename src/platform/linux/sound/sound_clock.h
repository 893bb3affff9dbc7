#pragma once
// The monotonic clock in nanoseconds, and sleeping to an absolute point of it, so that a
// periodic thread keeps its pace however late each wake-up is.

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace kvelit::platform::linux_host {

using Nanoseconds = std::int64_t;

inline constexpr Nanoseconds nanosecondsPerSecond = 1'000'000'000;

inline Nanoseconds monotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<Nanoseconds>(now.tv_sec) * nanosecondsPerSecond + now.tv_nsec;
}

inline void sleepUntil(Nanoseconds deadline) {
  timespec at{};
  at.tv_sec = static_cast<time_t>(deadline / nanosecondsPerSecond);
  at.tv_nsec = static_cast<long>(deadline % nanosecondsPerSecond);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

}  // namespace kvelit::platform::linux_host
