#pragma once
// The break request. The Ctrl-Break handler sets `breakPending`; the next key wait or tone
// request acts on it by calling `breakExit`, which ends the program.

#include <atomic>
#include <functional>

namespace kvelit::console {

struct BreakControl {
  std::atomic<bool> breakPending{false};
  // Set by start-up to the program's break exit; does not return.
  std::function<void()> breakExit;

  // Clears a pending break; true when there was one.
  bool takePending() { return breakPending.exchange(false); }
  [[noreturn]] void exitOnBreak();
};

}  // namespace kvelit::console
