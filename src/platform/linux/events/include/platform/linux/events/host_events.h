#pragma once
// Notices that reach the host from outside the program's thread: the interrupt key (Ctrl-C,
// the PC's Ctrl-Break), a stop requested by signal (SIGTERM, SIGHUP, and the others sent from
// outside whose default is to end the process: SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
// SIGXCPU), a terminal resize, a suspend and resume. Signal handlers only set flags and write to a
// wake-up pipe; the program's thread delivers each notice at its next platform call, and every
// blocking wait of the host also watches `wakeFd()`, so a notice ends any wait at once.
//
// A fault of the program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS) gives the
// terminal back and then ends the process as the signal would have. A stop from outside (SIGTSTP)
// gives the terminal back before the process stops; when it continues, the terminal is taken again
// and redrawn.

#include <atomic>
#include <csignal>
#include <functional>

#include "platform/machine_memory.h"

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
  // ProgramEntry::hostStop. May not return (the program ends from inside its handlers). A
  // notice that the program holds off (interrupts disabled, no handlers yet) stays pending.
  void deliverPending(MachineMemory& memory);
  // Whether any notice waits for `deliverPending`.
  static bool anyPending() {
    return breakRequested.load(std::memory_order_relaxed) ||
           stopSignal.load(std::memory_order_relaxed) != 0 ||
           resized.load(std::memory_order_relaxed) || resumed.load(std::memory_order_relaxed);
  }
  // Called by `deliverPending` when the terminal was resized or the process resumed after a
  // stop (the terminal must be taken again and redrawn in full).
  void setTerminalListener(std::function<void(bool resized, bool resumed)> listener) {
    terminalListener_ = std::move(listener);
  }
  // The signal whose stop request reached the program, or 0.
  int stopDelivered() const { return stopDelivered_; }

  int wakeFd() const { return wakePipe_[0]; }
  void drainWake();
  // Ends any wait on `wakeFd()`, as a signal does. Safe from any thread and from handlers.
  static void wake();

  // Set by the signal handlers; read and cleared by the host.
  static std::atomic<bool> breakRequested;
  static std::atomic<int> stopSignal;  // 0, or the signal of a stop request
  static std::atomic<bool> resized;    // SIGWINCH
  static std::atomic<bool> resumed;    // SIGCONT after a stop

 private:
  int wakePipe_[2] = {-1, -1};
  bool installed_ = false;
  bool delivering_ = false;
  int stopDelivered_ = 0;
  std::function<void(bool, bool)> terminalListener_;
};

}  // namespace kvelit::platform::linux_host
