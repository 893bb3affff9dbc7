#pragma once
// A tone generator on the simulated PC, prepared as start-up would: vector 08h saved in F0h,
// the tick and break-key vectors leading to the program, and a break exit that throws.

#include <cstdint>
#include <sstream>
#include <string>

#include "console/break_control.h"
#include "console/tones.h"
#include "platform/sim/simulated_pc.h"

namespace kvelit::console::testing {

namespace sim = platform::sim;

// What the break exit throws here; the real exit ends the program.
struct BreakExitTaken {};

class ToneRig : public platform::ProgramInterrupts {
 public:
  ToneRig() {
    auto& memory = pc.memory;
    memory.writeVector(platform::vector::savedTimer, memory.readVector(platform::vector::timer));
    memory.writeVector(platform::vector::breakKey,
                       platform::programAddress(platform::ProgramEntry::breakKey));
    memory.setProgramInterrupts(this);
    breakControl.breakExit = [] { throw BreakExitTaken{}; };
  }
  ~ToneRig() override { pc.memory.setProgramInterrupts(nullptr); }
  ToneRig(const ToneRig&) = delete;
  ToneRig& operator=(const ToneRig&) = delete;

  void onInterrupt(platform::ProgramEntry entry, std::uint16_t /*argument*/) override {
    if (entry == platform::ProgramEntry::toneTick) {
      tones.onTick();
    } else if (entry == platform::ProgramEntry::breakKey) {
      tones.stopTones();
      breakControl.breakPending = true;
    }
  }

  std::uint64_t tick() const { return pc.now() / sim::clocksPerTick; }
  static std::uint64_t atTick(std::uint64_t tick) { return tick * sim::clocksPerTick; }

  // Lets every queued tone sound to its end; false if the speaker never goes off.
  bool runOut() {
    for (int step = 0; step < 1'000'000 && pc.speakerOn(); ++step) {
      pc.waitForInterrupt();
    }
    return !pc.speakerOn();
  }

  // What the speaker gave, as "divisor:ticks" stretches with "off:ticks" for the gaps.
  std::string timeline() const {
    std::ostringstream out;
    std::uint64_t end = 0;
    bool first = true;
    for (const auto& tone : pc.tones()) {
      if (!first) {
        out << ' ';
        if (tone.start > end) {
          out << "off:" << (tone.start - end) / sim::clocksPerTick << ' ';
        }
      }
      out << tone.divisor << ':' << tone.ticks();
      end = tone.end;
      first = false;
    }
    return out.str();
  }

  sim::SimulatedPc pc;
  BreakControl breakControl;
  Tones tones{pc, pc.memory, breakControl};
};

}  // namespace kvelit::console::testing
