// Tone requests: waiting for the tone before, the break check, and queueing a tone.

#include "console/tones.h"

#include <algorithm>

namespace kvelit::console {

namespace {

constexpr std::uint16_t silenceDivisor = 2;  // a pitch far above hearing
constexpr std::uint16_t beepHertz = 800;
constexpr std::uint16_t beepTicks = 128;
constexpr std::uint16_t warbleHighHertz = 1000;
constexpr std::uint16_t warbleLowHertz = 500;
constexpr std::uint16_t warbleTicks = 32;

std::uint16_t divisorFor(std::uint16_t frequency) {
  if (frequency == 0) {
    return silenceDivisor;
  }
  // Below 19 Hz the divisor no longer fits channel 2's 16 bits; the lowest pitch it holds.
  return static_cast<std::uint16_t>(
      std::min<std::uint32_t>(platform::timerInputHz / frequency, 0xFFFFU));
}

}  // namespace

Tones::Tones(platform::IoPorts& ports, platform::LowMemory& memory, BreakControl& breakControl)
    : ports_(ports), memory_(memory), breakControl_(breakControl) {
  setUpToneQueue();
}

void Tones::setUpToneQueue() {
  const platform::InterruptsHeldOff ticksHeldOff(memory_);
  queue_.useOneToneArea();
  remainingTicks_ = 0;
  followMark_ = false;
  speakerOn_ = false;
  queuedMode_ = false;
  settings_ = TuneSettings{};
}

void Tones::playTone(std::uint16_t frequency, std::uint16_t duration) {
  if (!queuedMode_) {
    waitForToneEnd();
  }
  const auto divisor = divisorFor(frequency);
  checkBreakWhileQueueFull();

  const platform::InterruptsHeldOff ticksHeldOff(memory_);
  if (queuedMode_ && !queue_.enlarged()) {
    queue_.enlarge();
  }
  // A tone of no ticks would never be ended by the tick handler; it sounds for one.
  queue_.put({std::max<std::uint16_t>(duration, 1), divisor});
  if (queuedMode_ && remainingTicks_ != 0) {
    return;  // the tick handler takes it in turn
  }
  startSounding();
}

void Tones::waitForToneEnd() {
  // The mark goes up before the test, so a tone that ends in between keeps the speaker
  // sounding for the tone that follows instead of stopping it.
  for (;;) {
    followMark_ = true;
    if (remainingTicks_ == 0 && queue_.empty()) {
      return;
    }
    ports_.waitForInterrupt();
  }
}

void Tones::checkBreakWhileQueueFull() {
  for (;;) {
    if (breakControl_.takePending()) {
      breakControl_.exitOnBreak();
    }
    if (!queuedMode_ || !queue_.full() || !queue_.enlarged()) {
      return;
    }
    ports_.waitForInterrupt();
  }
}

void Tones::beep() {
  playTone(beepHertz, beepTicks);
}

void Tones::errorWarble() {
  playTone(warbleHighHertz, warbleTicks);
  playTone(warbleLowHertz, warbleTicks);
}

void Tones::stopTones() {
  const platform::InterruptsHeldOff ticksHeldOff(memory_);
  followMark_ = false;
  stopSounding();
}

bool Tones::sounding() const {
  return remainingTicks_ != 0;
}

}  // namespace kvelit::console
