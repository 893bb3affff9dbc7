#pragma once
// The AT BIOS's system services (interrupt 15h) that the program calls: the wait.

#include <cstdint>

namespace kvelit::platform {

class SystemBios {
 public:
  SystemBios() = default;
  SystemBios(const SystemBios&) = delete;
  SystemBios& operator=(const SystemBios&) = delete;
  virtual ~SystemBios() = default;

  // 86h: idles for about `microseconds`, without a processor, so that a program with nothing
  // to do before a known moment does not wake until then. It may return sooner (a key, a
  // break, a signal that needs the program); a caller that needs the moment reads the clock.
  virtual void wait(std::uint32_t microseconds) = 0;
};

}  // namespace kvelit::platform
