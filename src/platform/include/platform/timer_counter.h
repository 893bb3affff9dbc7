#pragma once
// One counter of the PC's interval timer as a host sees it: a divisor written a byte at a time,
// as the counter's access mode says.

#include <cstdint>
#include <optional>

namespace kvelit::platform {

struct TimerCounter {
  static constexpr std::uint32_t fullCount = 65536;  // what a divisor of 0 counts

  std::uint8_t access = 3;  // 1 low byte only, 2 high byte only, 3 low then high
  bool highNext = false;
  std::uint8_t low = 0;

  // The divisor once the write completes it; nothing while a low byte waits for its high byte.
  std::optional<std::uint32_t> load(std::uint8_t value) {
    std::uint32_t divisor = 0;
    if (access == 1) {
      divisor = value;
    } else if (access == 2) {
      divisor = static_cast<std::uint32_t>(value) << 8U;
    } else if (!highNext) {
      low = value;
      highNext = true;
      return std::nullopt;
    } else {
      highNext = false;
      divisor = low | (static_cast<std::uint32_t>(value) << 8U);
    }
    return divisor == 0 ? fullCount : divisor;
  }
};

}  // namespace kvelit::platform
