#pragma once
// Notices that reach the host from outside the program's thread: the interrupt key (Ctrl-C,
// the PC's Ctrl-Break), a stop requested by signal (SIGTERM, SIGHUP), a terminal resize, a
// suspend and resume. Signal handlers only set flags and write to a wake-up pipe; the program's
// thread delivers each notice at its next platform call, and every blocking wait of the host
// also watches `wakeFd()`, so a notice ends any wait at once.

#include <atomic>
#include <csignal>

#include "platform/machine.h"

namespace kvelit::platform::linux_host {

class HostEvents {
 public:
  HostEvents();
  ~HostEvents();
  HostEvents(const HostEvents&) = delete;
  HostEvents& operator=(const HostEvents&) = delete;

  void installSignalHandlers();
  void restoreSignalHandlers();

  // Runs on the program's thread: the break notice through interrupt 1Bh, a stop request as
  // ProgramEntry::hostStop. May not return (the program ends from inside its handlers).
  void deliverPending(MachineMemory& memory);

  int wakeFd() const { return wakePipe_[0]; }
  void drainWake();

  // Set by the signal handlers; read and cleared by the host.
  static std::atomic<bool> breakRequested;
  static std::atomic<int> stopSignal;     // 0, or SIGTERM / SIGHUP
  static std::atomic<bool> resized;       // SIGWINCH
  static std::atomic<bool> resumed;       // SIGCONT after a stop

 private:
  int wakePipe_[2] = {-1, -1};
};

}  // namespace kvelit::platform::linux_host
