#pragma once
// A system call that a signal can interrupt (EINTR) is made again until it is not: the host's
// signal handlers only set flags, and a call cut short by one must not pass for a failure.

#include <cerrno>

namespace kvelit::platform::linux_host {

template <typename Call>
auto retryInterrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (!(result < 0 && errno == EINTR)) {
      return result;
    }
  }
}

}  // namespace kvelit::platform::linux_host
