// Tunes over arbitrary texts on the simulated PC, with up to four named texts (A to D, for X)
// and four named numbers (A to D, for "="), the texts free to name each other and themselves.
// A tune ends or raises error 5; it never recurses without end. Every pitch sent to the
// speaker is one of the notation's, the settings stay in their ranges, and once the tones have
// run out (or are stopped) the speaker is off and the timer is back at its standard rate.
//
// Sound takes virtual time: a run is cut off after `tickBudget` timer ticks of waiting, which
// is no fault (a tune of long dotted notes may well sound for minutes).

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/break_control.h"
#include "console/tones.h"
#include "errors/run_error.h"
#include "platform/sim/simulated_pc.h"

namespace {

namespace platform = kvelit::platform;

constexpr std::uint64_t tickBudget = 50'000;
constexpr std::size_t longestNamedText = 48;
constexpr std::size_t longestTune = 96;
// Channel 2 divisors of the notation's pitches: C of octave 0 (65 Hz) to B of octave 6
// (7902 Hz), and the silence's divisor 2.
constexpr std::uint16_t lowestPitchDivisor = 18356;
constexpr std::uint16_t highestPitchDivisor = 150;
constexpr std::uint16_t silenceDivisor = 2;

struct OutOfTime {};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "tune: %s\n", what);
  std::abort();
}

// The simulated PC's ports, with a budget on the waits for the next tick.
class BudgetedPorts final : public platform::IoPorts {
 public:
  explicit BudgetedPorts(platform::sim::SimulatedPc& pc) : pc_(pc) {}
  void out(std::uint16_t port, std::uint8_t value) override { pc_.out(port, value); }
  std::uint8_t in(std::uint16_t port) override { return pc_.in(port); }
  void waitForInterrupt() override {
    if (++waits_ > tickBudget) {
      throw OutOfTime{};
    }
    pc_.waitForInterrupt();
  }
  bool spent() const { return waits_ >= tickBudget; }

 private:
  platform::sim::SimulatedPc& pc_;
  std::uint64_t waits_ = 0;
};

// Start-up's part for the tones: vector 08h saved, the tick and break key led to the program.
class Rig final : public platform::ProgramInterrupts {
 public:
  Rig() {
    auto& memory = pc.memory;
    memory.writeVector(platform::vector::savedTimer, memory.readVector(platform::vector::timer));
    memory.writeVector(platform::vector::breakKey,
                       platform::programAddress(platform::ProgramEntry::breakKey));
    memory.setProgramInterrupts(this);
    breakControl.breakExit = [] { fail("a break exit without a break"); };
  }
  ~Rig() override { pc.memory.setProgramInterrupts(nullptr); }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  void onInterrupt(platform::ProgramEntry entry, std::uint16_t /*argument*/) override {
    if (entry == platform::ProgramEntry::toneTick) {
      tones.onTick();
    }
  }

  platform::sim::SimulatedPc pc;
  BudgetedPorts ports{pc};
  kvelit::console::BreakControl breakControl;
  kvelit::console::Tones tones{ports, pc.memory, breakControl};
};

void checkSettings(const kvelit::console::TuneSettings& settings) {
  if (settings.octave < 0 || settings.octave > 6 || settings.tempo < 32 || settings.tempo > 255 ||
      settings.defaultLength < 1 || settings.defaultLength > 64) {
    fail("a setting out of its range");
  }
}

void checkPitches(const platform::sim::SimulatedPc& pc) {
  for (const auto& event : pc.soundLog()) {
    if (event.kind == platform::sim::SoundEventKind::channel2Divisor &&
        event.value != silenceDivisor &&
        (event.value < highestPitchDivisor || event.value > lowestPitchDivisor)) {
      fail("a pitch the notation cannot give");
    }
  }
}

// Plays the tune; false when the budget ran out first.
bool play(Rig& rig, const std::string& tune) {
  try {
    rig.tones.playTune(tune);
  } catch (const kvelit::runctl::RunError& e) {
    if (e.code() != kvelit::runctl::error::illegalFunctionCall) {
      fail("an error other than 5");
    }
  } catch (const OutOfTime&) {
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  Rig rig;
  const auto texts = input.ConsumeIntegralInRange<int>(0, 4);
  for (int i = 0; i < texts; ++i) {
    const std::string name(1, static_cast<char>('A' + i));
    rig.tones.setTuneText(name, input.ConsumeRandomLengthString(longestNamedText));
    rig.tones.setTuneNumber(name, input.ConsumeIntegral<std::int16_t>());
  }
  const bool twice = input.ConsumeBool();
  const std::string tune = input.ConsumeRandomLengthString(longestTune);

  bool inTime = play(rig, tune);
  checkSettings(rig.tones.settings());
  if (inTime && twice) {
    // The settings and the mode carry over into the next tune.
    inTime = play(rig, tune);
    checkSettings(rig.tones.settings());
  }
  checkPitches(rig.pc);

  // Let the tones run out within what is left of the budget, else stop them.
  try {
    while (inTime && rig.pc.speakerOn()) {
      rig.ports.waitForInterrupt();
    }
  } catch (const OutOfTime&) {
    inTime = false;
  }
  if (inTime && (rig.tones.sounding() || rig.pc.channel0Divisor() != 65536)) {
    fail("the tones ran out but the fast tick goes on");
  }
  rig.tones.stopTones();
  if (rig.pc.speakerOn() || rig.pc.channel0Divisor() != 65536 ||
      rig.pc.memory.readVector(platform::vector::timer) !=
          rig.pc.memory.readVector(platform::vector::savedTimer)) {
    fail("the speaker or the timer not given back after stopping");
  }
  return 0;
}
