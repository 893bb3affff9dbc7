// The simulated PC's interval timer, speaker gate and interrupt controller.

#include "platform/sim/simulated_pc.h"

namespace kvelit::platform::sim {

namespace {
// Turns port reads and writes into timer, speaker and mask state, and logs changes in soundLog_
// stamped with virtual time. Writes to a timer channel go through Counter::load, which yields a
// divisor only once the bytes its access mode asks for have come; a channel 0 divisor also sets
// the pace of ticks. The tones method later replays the log into stretches of sound, while the
// waiting methods move time on through advance, where ticks are delivered.
constexpr std::uint8_t accessLowOnly = 1;
constexpr std::uint8_t accessHighOnly = 2;
}  // namespace

std::optional<std::uint16_t> SimulatedPc::Counter::load(std::uint8_t value) {
  if (access == accessLowOnly) {
    return value;
  }
  if (access == accessHighOnly) {
    return static_cast<std::uint16_t>(value << 8U);
  }
  // Low byte first: 0x34 yields nothing yet, and 0x12 after it yields 0x1234.
  if (!highNext) {
    low = value;
    highNext = true;
    return std::nullopt;
  }
  highNext = false;
  return static_cast<std::uint16_t>(low | (value << 8U));
}

void SimulatedPc::logSound(SoundEventKind kind, std::uint16_t value) {
  soundLog_.push_back(SoundEvent{now_, kind, value});
}

void SimulatedPc::out(std::uint16_t port, std::uint8_t value) {
  programCall();
  switch (port) {
    case port::timerChannel0:
      if (const auto divisor = counter0_.load(value)) {
        // A divisor of 0 counts as 65536, the longest period; the log keeps the 0 as written.
        channel0Divisor_ = *divisor == 0 ? 65536U : *divisor;
        nextTick_ = now_ + channel0Divisor_;  // the new count starts at once
        logSound(SoundEventKind::channel0Divisor, *divisor);
      }
      break;
    case port::timerChannel2:
      if (const auto divisor = counter2_.load(value)) {
        logSound(SoundEventKind::channel2Divisor, *divisor);
      }
      break;
    case port::timerCommand: {
      // The access bits are 4 and 5, the channel bits 6 and 7: 0xB6 gives access 3, both bytes, on
      // channel 2. Resetting highNext below drops a half-sent divisor.
      const auto access = static_cast<std::uint8_t>((value >> 4U) & 0x03U);
      const auto counter = value >> 6U;
      if (access != 0) {  // 0 latches the count and loads nothing
        Counter& target = counter == 0 ? counter0_ : counter2_;
        if (counter == 0 || counter == 2) {
          target.access = access;
          target.highNext = false;
        }
      }
      logSound(SoundEventKind::channel2Mode, value);
      break;
    }
    case port::speakerGate:
      gate_ = value;
      speakerOn_ = (value & speakerBits) == speakerBits;
      logSound(speakerOn_ ? SoundEventKind::speakerOn : SoundEventKind::speakerOff, value);
      break;
    case port::interruptCommand:
      if (value == endOfInterrupt) {
        logSound(SoundEventKind::endOfInterrupt, value);
      }
      break;
    case port::interruptMask:
      interruptMask_ = value;
      logSound(SoundEventKind::interruptMask, value);
      break;
    default:
      break;
  }
}

std::uint8_t SimulatedPc::in(std::uint16_t port) {
  programCall();
  switch (port) {
    case port::speakerGate:
      return gate_;
    case port::interruptMask:
      return interruptMask_;
    default:
      return 0xFF;  // nothing answers
  }
}

void SimulatedPc::waitForInterrupt() {
  programCall();
  advance(nextTick_ > now_ ? nextTick_ - now_ : 0);
}

void SimulatedPc::wait(std::uint32_t microseconds) {
  programCall();
  // Multiplied before dividing, in 64 bits, so short waits keep their precision; a fraction of a
  // clock is dropped.
  const std::uint64_t clocks = std::uint64_t{microseconds} * clocksPerSecond / 1'000'000U;
  ++waits_;
  clocksWaited_ += clocks;
  advance(clocks);
}

std::vector<Tone> SimulatedPc::tones() const {
  std::vector<Tone> result;
  bool sounding = false;
  std::uint16_t divisor = 0;
  std::uint64_t start = 0;
  const auto finish = [&](std::uint64_t end) {
    // Drops empty stretches, such as when a divisor is loaded at the very moment the speaker went
    // on.
    if (end > start) {
      result.push_back(Tone{divisor, start, end});
    }
  };
  for (const auto& event : soundLog_) {
    switch (event.kind) {
      case SoundEventKind::speakerOn:
        if (!sounding) {
          sounding = true;
          start = event.at;
        }
        break;
      case SoundEventKind::speakerOff:
        if (sounding) {
          finish(event.at);
          sounding = false;
        }
        break;
      case SoundEventKind::channel2Divisor:
        // A new divisor splits a sounding tone: on at 100, changed at 150, off at 200 gives 100 to
        // 150 and 150 to 200. Repeating the same divisor does not split it.
        if (event.value != divisor) {
          if (sounding) {
            finish(event.at);
            start = event.at;
          }
          divisor = event.value;
        }
        break;
      default:
        break;
    }
  }
  if (sounding) {
    finish(now_);
  }
  return result;
}

}  // namespace kvelit::platform::sim
