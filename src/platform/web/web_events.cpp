/*
 * Turns the page's clock and break notice into interrupts of the program, which has no other
 * thread to raise them. Platform calls come in through service, which delivers the break first and
 * then each due tick; wait and lookUp give the page a turn and then service again. Due times are
 * worked out from the start of the count and the ticks delivered.
 */
#include "web_events.h"

#include <algorithm>

#include "page.h"
#include "platform/io_ports.h"

namespace kvelit::platform::web {

namespace {

// Set for the span of a delivery, so that the handlers' own platform calls deliver nothing.
class Flag {
 public:
  explicit Flag(bool& flag) : flag_(flag) { flag_ = true; }
  ~Flag() { flag_ = false; }
  Flag(const Flag&) = delete;
  Flag& operator=(const Flag&) = delete;

 private:
  bool& flag_;
};

}  // namespace

WebEvents::WebEvents(MachineMemory& memory)
    : memory_(memory), lastBreath_(page::now()), resumed_(lastBreath_) {}

double WebEvents::period() const {
  return static_cast<double>(divisor_) * 1000.0 / static_cast<double>(timerInputHz);
}

std::optional<double> WebEvents::nextTickDue() const {
  if (divisor_ == standardDivisor || masked_) {
    return std::nullopt;  // at the standard rate the time of day comes from the page's clock
  }
  // Counted from start_ and not from the last delivery, so late ticks do not add up to drift: with
  // a 10 ms period, start 1000 and 2 delivered, the next is due at 1030.
  return start_ + static_cast<double>(delivered_ + 1) * period();
}

double WebEvents::momentNow() const {
  return delivering_.value_or(resumed_);
}

void WebEvents::setTimerDivisor(std::uint32_t divisor) {
  if (divisor == divisor_) {
    return;
  }
  // Inside a tick's handler this is the tick's due time, so the new rate joins on without a gap.
  start_ = momentNow();
  divisor_ = divisor;
  delivered_ = 0;
  ++generation_;
}

void WebEvents::service() {
  if (servicing_) {
    return;
  }
  const Flag flag(servicing_);
  // The page is asked first, so a notice still pending does not keep a new one from being taken.
  breakPending_ = page::takeBreakNotice() || breakPending_;
  if (breakPending_ && memory_.interruptsEnabled()) {
    breakPending_ = false;
    memory_.hardwareInterrupt(vector::breakKey);
  }
  deliverDueTicks();
}

void WebEvents::deliverDueTicks() {
  // Read once: ticks falling due while handlers run are left to a later call, so slow handlers
  // cannot keep this loop going.
  const double now = page::now();
  const std::uint64_t generation = generation_;
  while (generation == generation_ && memory_.interruptsEnabled()) {
    const auto due = nextTickDue();
    if (!due || *due > now) {
      return;
    }
    // Counted before the handler runs, because a handler that sets a new divisor resets the count
    // to 0.
    ++delivered_;
    delivering_ = *due;
    memory_.hardwareInterrupt(vector::timer);
    delivering_.reset();
    resumed_ = std::max(resumed_, *due);  // what the program does next comes after the tick
  }
}

void WebEvents::wait(double milliseconds) {
  double until = page::now() + milliseconds;
  if (const auto due = nextTickDue()) {
    until = std::min(until, *due);
  }
  page::wait(std::max(0.0, until - page::now()));
  lastBreath_ = page::now();
  resumed_ = lastBreath_;
  service();
}

void WebEvents::lookUp() {
  service();
  if (page::now() - lastBreath_ >= millisecondsBetweenBreaths) {
    page::wait(0.0);
    lastBreath_ = page::now();
    resumed_ = lastBreath_;
    service();
  }
}

}  // namespace kvelit::platform::web
