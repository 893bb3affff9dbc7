// The fast timer tick that drains the tone queue: starting the first tone, the tick handler
// and stopping. All of it runs with the tick held off or inside the tick itself.

#include "console/tones.h"

namespace kvelit::console {

namespace {

namespace vector = platform::vector;
namespace port = platform::port;

constexpr std::uint8_t fastDivisorLow = 0x00;
constexpr std::uint8_t fastDivisorHigh = 0x08;  // 2048: one tick
constexpr std::uint8_t chainPeriod = 32;        // fast ticks to one standard timer tick

std::uint8_t lowByte(std::uint16_t value) {
  return static_cast<std::uint8_t>(value & 0xFFU);
}
std::uint8_t highByte(std::uint16_t value) {
  return static_cast<std::uint8_t>(value >> 8U);
}

}  // namespace

void Tones::startSounding() {
  memory_.writeVector(vector::timer, platform::programAddress(platform::ProgramEntry::toneTick));
  ports_.out(port::timerChannel0, fastDivisorLow);
  ports_.out(port::timerChannel0, fastDivisorHigh);
  if (!speakerOn_) {
    // A tone that follows without a gap keeps the speaker as it is, so it does not click.
    ports_.out(port::timerCommand, platform::channel2SquareWave);
    ports_.out(port::speakerGate,
               static_cast<std::uint8_t>(ports_.in(port::speakerGate) | platform::speakerBits));
    speakerOn_ = true;
  }
  soundNext();
}

void Tones::soundNext() {
  const auto tone = queue_.take();
  ports_.out(port::timerChannel2, lowByte(tone.divisor));
  ports_.out(port::timerChannel2, highByte(tone.divisor));
  remainingTicks_ = tone.duration;
  followMark_ = false;
  // Until its last tick the tone only counts down; that tick starts the next tone or stops.
  ports_.countdownTicks(static_cast<std::uint16_t>(tone.duration - 1U));
}

void Tones::onTick() {
  if (const std::uint16_t left = remainingTicks_; left != 0) {
    remainingTicks_ = static_cast<std::uint16_t>(left - 1U);
    if (left == 1) {
      if (!queue_.empty()) {
        soundNext();
      } else if (!followMark_) {
        stopSounding();
      }
      // With the follow mark up the speaker goes on sounding the last pitch until the
      // waiting request starts its tone.
    }
  }
  chainCounter_ = static_cast<std::uint8_t>((chainCounter_ + chainPeriod - 1U) % chainPeriod);
  if (chainCounter_ == 0) {
    // The standard handler keeps the time of day and acknowledges the interrupt itself.
    memory_.callInterrupt(vector::savedTimer);
  } else {
    ports_.out(port::interruptCommand, platform::endOfInterrupt);
  }
}

void Tones::stopSounding() {
  ports_.out(port::speakerGate,
             static_cast<std::uint8_t>(ports_.in(port::speakerGate) & ~platform::speakerBits));
  speakerOn_ = false;
  queue_.useOneToneArea();
  memory_.writeVector(vector::timer, memory_.readVector(vector::savedTimer));
  ports_.out(port::timerChannel0, 0x00);  // 0 stands for 65536, the standard rate
  ports_.out(port::timerChannel0, 0x00);
  remainingTicks_ = 0;
}

}  // namespace kvelit::console
