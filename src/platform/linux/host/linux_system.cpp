#include "linux_system.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

namespace kvelit::platform::linux_host {

namespace {

constexpr long nanosecondsPerHundredth = 10'000'000;
constexpr std::uint8_t printerTimedOut = 0x01;  // status bit 0: no printer answered

}  // namespace

LinuxSystem::LinuxSystem(MachineMemory& memory, HostEvents& events,
                         std::function<void()> beforeWait, bool screenIsTerminal, int errorFd)
    : memory_(memory),
      events_(events),
      beforeWait_(std::move(beforeWait)),
      screenIsTerminal_(screenIsTerminal),
      errorFd_(errorFd) {}

void LinuxSystem::writeStandardError(std::span<const std::uint8_t> bytes) {
  if (screenIsTerminal_) {
    return;
  }
  if (beforeWait_) {
    beforeWait_();  // the rows that left the screen before the message go out before it
  }
  // A standard error that is gone or full loses the copy; the screen's rows still carry it.
  while (!bytes.empty()) {
    const ssize_t written = ::write(errorFd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
}

TimeOfDay timeOfDayAt(std::int64_t seconds, std::int64_t nanoseconds) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm local{};
  ::localtime_r(&time, &local);
  return TimeOfDay{static_cast<std::uint8_t>(local.tm_hour),
                   static_cast<std::uint8_t>(local.tm_min), static_cast<std::uint8_t>(local.tm_sec),
                   static_cast<std::uint8_t>(nanoseconds / nanosecondsPerHundredth)};
}

void LinuxSystem::idle(const timespec& timeout) {
  if (beforeWait_) {
    beforeWait_();
  }
  if (HostEvents::anyPending()) {
    events_.deliverPending(memory_);
  }
  pollfd wake{events_.wakeFd(), POLLIN, 0};
  if (::ppoll(&wake, 1, &timeout, nullptr) > 0) {
    events_.drainWake();
  }
  if (HostEvents::anyPending()) {
    events_.deliverPending(memory_);
  }
}

TimeOfDay LinuxSystem::getTime() {
  if (HostEvents::anyPending()) {
    events_.deliverPending(memory_);
  }
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return timeOfDayAt(now.tv_sec, now.tv_nsec);
}

void LinuxSystem::wait(std::uint32_t microseconds) {
  constexpr std::uint32_t perSecond = 1'000'000;
  if (HostEvents::anyPending()) {
    events_.deliverPending(memory_);
    if (!HostEvents::anyPending()) {
      return;  // the program has something to see to
    }
    // What is still pending waits for the program to allow interrupts: no reason to wake.
  }
  idle(timespec{static_cast<std::time_t>(microseconds / perSecond),
                static_cast<long>(microseconds % perSecond) * 1000});
}

std::uint8_t LinuxSystem::initialisePrinter(std::uint8_t /*printer*/) {
  return printerTimedOut;
}

}  // namespace kvelit::platform::linux_host
