#pragma once
// The interval timer, the speaker and the interrupt controller in the page: channel 0's rate
// goes to the host's tick (WebEvents), and the speaker's pitch to the page's sound, each change
// with the moment it happens (that of the tick being delivered, when a tick handler makes it),
// so that the page plays every tone for exactly its ticks.

#include <cstdint>
#include <optional>

#include "platform/io_ports.h"
#include "platform/timer_counter.h"
#include "web_events.h"

namespace kvelit::platform::web {

class WebPorts final : public IoPorts {
 public:
  explicit WebPorts(WebEvents& events) : events_(events) {}

  void out(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t in(std::uint16_t port) override;
  void waitForInterrupt() override;

  // Silences the speaker (the run is over).
  void silence();

 private:
  using Counter = TimerCounter;

  void soundChanged();

  WebEvents& events_;
  Counter counter0_;
  Counter counter2_;
  std::uint32_t channel2Divisor_ = WebEvents::standardDivisor;
  std::uint8_t gate_ = 0;
  std::uint8_t mask_ = 0;
  double sounding_ = 0.0;
};

}  // namespace kvelit::platform::web
