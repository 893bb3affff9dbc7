#pragma once
// Threads of the host's own (the tick, the sound, a sound library's) take no signal. A signal
// sent to the process from outside then always reaches the program's thread, whose handlers
// act on it there: a stop request is seen at the program's next look, and a fatal one gives
// the terminal back while no other thread goes on drawing on it or naming files. A fault of
// such a thread itself still ends the process, as the kernel delivers it whatever the mask.

#include <signal.h>

#include <thread>
#include <utility>

namespace kvelit::platform::linux_host {

// While it lives, this thread takes no signal, and every thread made meanwhile starts so.
class SignalsHeldOff {
 public:
  SignalsHeldOff() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before_);
  }
  ~SignalsHeldOff() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeldOff(const SignalsHeldOff&) = delete;
  SignalsHeldOff& operator=(const SignalsHeldOff&) = delete;

 private:
  sigset_t before_{};
};

template <typename Function>
std::thread signalFreeThread(Function&& function) {
  const SignalsHeldOff heldOff;
  return std::thread(std::forward<Function>(function));
}

}  // namespace kvelit::platform::linux_host
