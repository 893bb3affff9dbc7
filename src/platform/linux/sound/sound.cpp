// The interval timer, speaker gate and interrupt controller of the Linux host: the ports as
// the program writes them, the speaker's pitch handed to the sound system (or the terminal
// bell), and the wait for the next interrupt.

#include "platform/linux/sound/sound.h"

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/io_ports.h"
#include "platform/linux/events/host_events.h"
#include "platform/timer_counter.h"
#include "sound_output.h"
#include "sound_tick.h"

namespace kvelit::platform::linux_host {

namespace {

constexpr double lowestHeardHertz = 20.0;
constexpr double highestHeardHertz = 20000.0;  // the silence divisor 2 gives 596 kHz
constexpr int standardTickMilliseconds = 55;   // 65536 / 1193180 s
constexpr std::uint8_t timerInterruptBit = 0x01;

using Counter = TimerCounter;

}  // namespace

struct LinuxTimerAndSpeaker::State {
  State(MachineMemory& machine, HostEvents& hostEvents, std::function<void()> bell,
        std::function<void()> hook)
      : memory(machine),
        events(hostEvents),
        ringBell(std::move(bell)),
        beforeWait(std::move(hook)),
        output(SpeakerOutput::openDefault()),
        tick(machine) {}

  // What the speaker sounds now: 0 when it is off or its pitch is past hearing.
  double heardHertz() const {
    if ((gate & speakerBits) != speakerBits) {
      return 0.0;
    }
    const double hertz = static_cast<double>(timerInputHz) / channel2Divisor;
    return hertz < lowestHeardHertz || hertz > highestHeardHertz ? 0.0 : hertz;
  }

  // Hands a change of the sound to the sound system; true when the bell should ring instead.
  bool soundChanged(bool newPitch) {
    const double hertz = heardHertz();
    const Nanoseconds at = tick.deliveringTickAt().value_or(monotonicNow());
    if (output && !output->lost()) {
      if (hertz != sounding) {
        output->sound(at, hertz);
      }
      sounding = hertz;
      return false;
    }
    // The bell has one sound: it rings where a heard tone begins after silence. The gate goes
    // on before the new tone's divisor arrives, so the divisor decides.
    bool ring = false;
    if (hertz == 0.0) {
      bellQuiet = true;
    } else if (newPitch && bellQuiet) {
      ring = true;
      bellQuiet = false;
    }
    sounding = hertz;
    return ring && static_cast<bool>(ringBell);
  }

  MachineMemory& memory;
  HostEvents& events;
  std::function<void()> ringBell;
  std::function<void()> beforeWait;

  std::mutex mutex;  // the ports are written from the program's thread and the tick's
  Counter counter0;
  Counter counter2;
  std::uint32_t channel2Divisor = FastTick::standardDivisor;
  std::uint8_t gate = 0;
  std::uint8_t mask = 0;
  double sounding = 0.0;
  bool bellQuiet = true;

  std::unique_ptr<SpeakerOutput> output;
  FastTick tick;  // last: its thread writes the ports above until it is stopped
};

LinuxTimerAndSpeaker::LinuxTimerAndSpeaker(MachineMemory& memory, HostEvents& events,
                                           std::function<void()> ringBell,
                                           std::function<void()> beforeWait)
    : state_(std::make_unique<State>(memory, events, std::move(ringBell), std::move(beforeWait))) {}

LinuxTimerAndSpeaker::~LinuxTimerAndSpeaker() = default;

void LinuxTimerAndSpeaker::out(std::uint16_t port, std::uint8_t value) {
  auto& s = *state_;
  bool ring = false;
  {
    const std::lock_guard lock(s.mutex);
    switch (port) {
      case port::timerChannel0:
        if (const auto divisor = s.counter0.load(value)) {
          s.tick.setDivisor(*divisor, monotonicNow());
        }
        break;
      case port::timerChannel2:
        if (const auto divisor = s.counter2.load(value)) {
          s.channel2Divisor = *divisor;
          ring = s.soundChanged(true);
        }
        break;
      case port::timerCommand: {
        const auto access = static_cast<std::uint8_t>((value >> 4U) & 0x03U);
        const auto counter = value >> 6U;
        if (access != 0 && (counter == 0 || counter == 2)) {  // access 0 only latches
          Counter& target = counter == 0 ? s.counter0 : s.counter2;
          target.access = access;
          target.highNext = false;
        }
        break;
      }
      case port::speakerGate:
        s.gate = value;
        ring = s.soundChanged(false);
        break;
      case port::interruptMask:
        s.mask = value;
        s.tick.setMasked((value & timerInterruptBit) != 0);
        break;
      default:
        break;  // the end-of-interrupt command needs nothing here
    }
  }
  if (ring) {
    s.ringBell();
  }
}

std::uint8_t LinuxTimerAndSpeaker::in(std::uint16_t port) {
  auto& s = *state_;
  const std::lock_guard lock(s.mutex);
  switch (port) {
    case port::speakerGate:
      return s.gate;
    case port::interruptMask:
      return s.mask;
    case port::timerChannel0:
    case port::timerChannel2:
      return 0;  // the counts are not read back
    default:
      return 0xFF;  // nothing answers
  }
}

void LinuxTimerAndSpeaker::waitForInterrupt() {
  auto& s = *state_;
  if (s.beforeWait) {
    s.beforeWait();
  }
  int timeout = standardTickMilliseconds;
  if (!s.tick.threaded()) {
    waitForOwnTick();
    return;
  }
  if (s.tick.fast()) {
    // The next tick the thread delivers is due by then (the ticks it holds back come with it);
    // the timeout only guards against a lost wake-up.
    timeout = static_cast<int>(std::ceil(static_cast<double>(s.tick.longestWait()) / 1e6));
  }
  pollfd watched[2] = {{s.tick.deliveredFd(), POLLIN, 0}, {s.events.wakeFd(), POLLIN, 0}};
  // Only what the wait found ready is read: a wait ends some 580 times a second while tones
  // play, and a read that finds nothing is a system call for nothing.
  if (poll(watched, 2, timeout) > 0) {
    if ((watched[0].revents & POLLIN) != 0) {
      s.tick.drain();
    }
    if ((watched[1].revents & POLLIN) != 0) {
      s.events.drainWake();
    }
  }
  if (HostEvents::anyPending()) {
    s.events.deliverPending(s.memory);
  }
}

void LinuxTimerAndSpeaker::countdownTicks(std::uint16_t ticks) {
  state_->tick.holdBack(ticks);
}

// Without a tick thread the wait itself delivers the tick it waited for; a notice ends the wait
// early, as it ends any other.
void LinuxTimerAndSpeaker::waitForOwnTick() {
  auto& s = *state_;
  int timeout = standardTickMilliseconds;
  if (const auto due = s.tick.nextTickDue()) {
    const Nanoseconds left = std::max<Nanoseconds>(*due - monotonicNow(), 0);
    timeout = static_cast<int>((left + 999'999) / 1'000'000);
  }
  pollfd wake{s.events.wakeFd(), POLLIN, 0};
  if (poll(&wake, 1, timeout) > 0) {
    s.events.drainWake();
  }
  s.tick.deliverDueTick();
  if (HostEvents::anyPending()) {
    s.events.deliverPending(s.memory);
  }
}

bool LinuxTimerAndSpeaker::playsThroughSoundSystem() const {
  auto& s = *state_;
  const std::lock_guard lock(s.mutex);
  return s.output && !s.output->lost();
}

bool LinuxTimerAndSpeaker::soundLibraryBuiltIn() {
  return SpeakerOutput::libraryBuiltIn();
}

void LinuxTimerAndSpeaker::silence() {
  auto& s = *state_;
  const std::lock_guard lock(s.mutex);
  // Quiet until the speaker next changes; the gate keeps what the program wrote.
  if (s.output && !s.output->lost()) {
    s.output->sound(monotonicNow(), 0.0);
    s.output->discard();
  }
  s.sounding = 0.0;
  s.bellQuiet = true;
}

}  // namespace kvelit::platform::linux_host
