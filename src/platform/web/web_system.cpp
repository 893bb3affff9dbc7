#include "web_system.h"

#include <cmath>

#include "page.h"

namespace kvelit::platform::web {

namespace {

// The PC's time of day moves on at each standard timer tick, 65536/1193180 s; counted from the
// start of each second, so that a new second is seen at once however the ticks fall.
constexpr double clockTickMilliseconds = 65536.0 * 1000.0 / 1193180.0;

double untilNextClockTick(double millisecondsIntoSecond) {
  const double next =
      (std::floor(millisecondsIntoSecond / clockTickMilliseconds) + 1.0) * clockTickMilliseconds;
  return std::fmin(next, 1000.0) - millisecondsIntoSecond;
}

TimeOfDay timeOfDay(std::uint32_t hundredths) {
  const std::uint32_t seconds = hundredths / 100U;
  return TimeOfDay{
      static_cast<std::uint8_t>(seconds / 3600U), static_cast<std::uint8_t>(seconds / 60U % 60U),
      static_cast<std::uint8_t>(seconds % 60U), static_cast<std::uint8_t>(hundredths % 100U)};
}

}  // namespace

TimeOfDay WebSystem::getTime() {
  events_.service();
  const double intoSecond = std::fmod(page::wallClockMilliseconds(), 1000.0);
  events_.wait(untilNextClockTick(intoSecond));
  return timeOfDay(page::hundredthsSinceMidnight());
}

void WebSystem::wait(std::uint32_t microseconds) {
  events_.service();
  events_.wait(static_cast<double>(microseconds) / 1000.0);
}

}  // namespace kvelit::platform::web
