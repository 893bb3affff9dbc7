/*
 * Plays the PC's timer, speaker and interrupt mask ports for the program. Writes to out update the
 * counters, gate and mask; rate and mask changes go on to WebEvents, and speaker changes go
 * through soundChanged to the page. Both out and in service pending events first, so handlers run
 * before the port is touched.
 */
#include "web_ports.h"

#include "page.h"

namespace kvelit::platform::web {

namespace {

constexpr double lowestHeardHertz = 20.0;
constexpr double highestHeardHertz = 20000.0;  // the silence divisor 2 gives 596 kHz
constexpr double standardTickMilliseconds = 54.925;
constexpr std::uint8_t timerInterruptBit = 0x01;

}  // namespace

void WebPorts::soundChanged() {
  double hertz = 0.0;
  if ((gate_ & speakerBits) == speakerBits) {
    // A divisor of 1193 gives about 1000 Hz; tones outside the heard range count as silence.
    hertz = static_cast<double>(timerInputHz) / channel2Divisor_;
    if (hertz < lowestHeardHertz || hertz > highestHeardHertz) {
      hertz = 0.0;
    }
  }
  // Writes that leave the tone as it was send nothing, so the page gets changes alone.
  if (hertz != sounding_) {
    sounding_ = hertz;
    page::sound(hertz, events_.momentNow());
  }
}

void WebPorts::out(std::uint16_t port, std::uint8_t value) {
  events_.service();
  switch (port) {
    case port::timerChannel0:
      if (const auto divisor = counter0_.load(value)) {
        events_.setTimerDivisor(*divisor);
      }
      break;
    case port::timerChannel2:
      if (const auto divisor = counter2_.load(value)) {
        channel2Divisor_ = *divisor;
        soundChanged();
      }
      break;
    case port::timerCommand: {
      // Bits 4 and 5 are the access mode, bits 6 and 7 the counter: 0xB6 selects counter 2 with
      // access 3.
      const auto access = static_cast<std::uint8_t>((value >> 4U) & 0x03U);
      const auto counter = value >> 6U;
      if (access != 0 && (counter == 0 || counter == 2)) {  // access 0 only latches
        Counter& target = counter == 0 ? counter0_ : counter2_;
        target.access = access;
        target.highNext = false;
      }
      break;
    }
    case port::speakerGate:
      gate_ = value;
      soundChanged();
      break;
    case port::interruptMask:
      mask_ = value;
      events_.setTimerMasked((value & timerInterruptBit) != 0);
      break;
    default:
      break;  // the end-of-interrupt command needs nothing here
  }
}

std::uint8_t WebPorts::in(std::uint16_t port) {
  events_.service();
  switch (port) {
    case port::speakerGate:
      return gate_;
    case port::interruptMask:
      return mask_;
    case port::timerChannel0:
    case port::timerChannel2:
      return 0;  // the counts are not read back
    default:
      return 0xFF;  // nothing answers
  }
}

void WebPorts::waitForInterrupt() {
  // An upper limit: a faster timer's tick, a key or a break notice ends the wait sooner.
  events_.wait(standardTickMilliseconds);
}

void WebPorts::silence() {
  if (sounding_ != 0.0) {
    sounding_ = 0.0;
    page::sound(0.0, page::now());
  }
}

}  // namespace kvelit::platform::web
