#include "platform/sim/simulated_pc.h"

#include <algorithm>

#include "handler_scope.h"

namespace kvelit::platform::sim {

namespace {

// The machine's own code for vector n: a distinct address in the BIOS segment for each vector.
constexpr FarPointer machineAddress(std::uint8_t number) {
  return farPointer(0xF000, static_cast<std::uint16_t>(0xE000U + number * 16U));
}

constexpr std::uint32_t hundredthsPerDay = 24U * 60U * 60U * 100U;

}  // namespace

SimulatedPc::SimulatedPc(Config config) : config_(config), videoMode_(config.initialVideoMode) {
  for (unsigned number = 0; number <= 0xFFU; ++number) {
    const auto vectorNumber = static_cast<std::uint8_t>(number);
    memory.writeVector(vectorNumber, machineAddress(vectorNumber));
  }
  for (std::size_t i = 0; i < config_.printerPorts.size(); ++i) {
    memory.writeWord(static_cast<std::uint16_t>(address::printerPorts + 2U * i),
                     config_.printerPorts[i]);
  }
  memory.writeWord(address::equipmentWord, config_.equipmentWord);
  memory.writeWord(address::equipmentWord2, config_.equipmentWord2);
  memory.writeWord(address::pageStart, 0);
  memory.setMachineRoutine([this](std::uint8_t number, FarPointer target, std::uint16_t) {
    if (number == vector::timer || number == vector::savedTimer ||
        target == machineAddress(vector::timer)) {
      biosTimer();
    }
    // Every other machine routine returns at once: the BIOS break routine does nothing, and
    // DOS's own critical-error routine leaves the failing call to fail.
  });
  clearScreen();
  if (videoMode_ == 7) {
    cursorStart_ = 11;
    cursorStop_ = 12;
  }
}

Platform SimulatedPc::platform() {
  return Platform{*this, *this, *this, *this, *this, *this, memory, *this};
}

// --- virtual time and the events that fall due in it ---

void SimulatedPc::programCall() {
  // A call from the program itself (not from a handler the simulator runs) ends any run of key
  // polls, so the next key wait that finds no key gets its own break notice.
  if (handlerDepth_ == 0) {
    exhaustedNoticeGiven_ = false;
  }
}

void SimulatedPc::schedule(Event event) {
  const auto place =
      std::upper_bound(scheduled_.begin(), scheduled_.end(), event.at,
                       [](std::uint64_t at, const Event& other) { return at < other.at; });
  scheduled_.insert(place, event);
}

void SimulatedPc::deliver(const Event& event) {
  const HandlerScope scope(handlerDepth_);
  switch (event.kind) {
    case EventKind::timerTick:
      memory.hardwareInterrupt(vector::timer);
      break;
    case EventKind::breakNotice:
      memory.hardwareInterrupt(vector::breakKey);
      break;
    case EventKind::hostStop:
      memory.programInterrupt(ProgramEntry::hostStop, event.argument);
      break;
  }
}

void SimulatedPc::deliverOrHold(const Event& event) {
  if (memory.interruptsEnabled()) {
    deliver(event);
  } else {
    held_.push_back(event);
  }
}

void SimulatedPc::deliverHeld() {
  while (!held_.empty() && memory.interruptsEnabled()) {
    const Event event = held_.front();
    held_.pop_front();
    deliver(event);
  }
}

void SimulatedPc::advance(std::uint64_t clocks) {
  const std::uint64_t target = now_ + clocks;
  for (;;) {
    deliverHeld();
    const bool tickFirst = scheduled_.empty() || nextTick_ <= scheduled_.front().at;
    const std::uint64_t next = tickFirst ? nextTick_ : scheduled_.front().at;
    if (next > target) {
      break;
    }
    now_ = std::max(now_, next);
    Event event;
    if (tickFirst) {
      event = Event{nextTick_, EventKind::timerTick, 0};
      nextTick_ += channel0Divisor_;
    } else {
      event = scheduled_.front();
      scheduled_.erase(scheduled_.begin());
    }
    deliverOrHold(event);
  }
  now_ = std::max(now_, target);
  deliverHeld();
}

void SimulatedPc::biosTimer() {
  ++standardTimerCalls_;
  logSound(SoundEventKind::endOfInterrupt, endOfInterrupt);
}

void SimulatedPc::pressCtrlBreak(std::uint64_t at) {
  schedule(Event{at, EventKind::breakNotice, 0});
}

void SimulatedPc::requestHostStop(std::uint16_t reason, std::uint64_t at) {
  schedule(Event{at, EventKind::hostStop, reason});
}

void SimulatedPc::raiseProcessorTrap(std::uint8_t vectorNumber) {
  // A processor trap is not held off by the interrupt flag.
  const HandlerScope scope(handlerDepth_);
  memory.callInterrupt(vectorNumber);
}

// --- DOS time and termination ---

TimeOfDay SimulatedPc::getTime() {
  programCall();
  const auto& start = config_.startTime;
  const std::uint64_t startHundredths =
      ((start.hours * 60ULL + start.minutes) * 60ULL + start.seconds) * 100ULL + start.hundredths;
  const std::uint64_t elapsed = now_ * 100ULL / clocksPerSecond;
  auto inDay = static_cast<std::uint32_t>((startHundredths + elapsed) % hundredthsPerDay);
  TimeOfDay time;
  time.hundredths = static_cast<std::uint8_t>(inDay % 100U);
  inDay /= 100U;
  time.seconds = static_cast<std::uint8_t>(inDay % 60U);
  inDay /= 60U;
  time.minutes = static_cast<std::uint8_t>(inDay % 60U);
  time.hours = static_cast<std::uint8_t>(inDay / 60U);
  ++clockReads_;
  advance(config_.clockReadStep);
  return time;
}

std::uint16_t SimulatedPc::topOfMemory() {
  programCall();
  return config_.topOfMemory;
}

std::uint16_t SimulatedPc::programEnd() {
  programCall();
  return config_.programEnd;
}

void SimulatedPc::writeStandardError(std::span<const std::uint8_t> bytes) {
  programCall();
  standardError_.append(bytes.begin(), bytes.end());
}

void SimulatedPc::terminate(std::uint8_t returnCode) {
  programCall();
  ++terminations_;
  returnCode_ = returnCode;
}

// --- printer ---

std::uint8_t SimulatedPc::initialisePrinter(std::uint8_t printer) {
  programCall();
  printersInitialised_.push_back(printer);
  return 0x90;  // not busy, selected
}

}  // namespace kvelit::platform::sim
