#pragma once
// A stand-in for the program's interrupt-time code: records every entry it is given and, for
// the critical-error entry, abandons the interrupted call the way the program's handler does.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/machine.h"

namespace kvelit::platform::sim::testing {

struct Abandoned : std::runtime_error {
  explicit Abandoned(std::uint16_t dosError)
      : std::runtime_error("call abandoned"), error(dosError) {}
  std::uint16_t error;
};

struct Delivery {
  ProgramEntry entry;
  std::uint16_t argument;
  std::uint64_t at;
  bool operator==(const Delivery&) const = default;
};

class RecordingProgram final : public ProgramInterrupts {
 public:
  // `clock` says when each entry arrived (the simulated PC's virtual time).
  explicit RecordingProgram(std::function<std::uint64_t()> clock) : clock_(std::move(clock)) {}

  void onInterrupt(ProgramEntry entry, std::uint16_t argument) override {
    deliveries.push_back(Delivery{entry, argument, clock_()});
    if (entry == ProgramEntry::criticalError) {
      throw Abandoned(argument);
    }
    if (onEntry) {
      onEntry(entry);
    }
  }

  std::size_t count(ProgramEntry entry) const {
    std::size_t n = 0;
    for (const auto& delivery : deliveries) {
      n += delivery.entry == entry ? 1U : 0U;
    }
    return n;
  }

  std::vector<Delivery> deliveries;
  std::function<void(ProgramEntry)> onEntry;

 private:
  std::function<std::uint64_t()> clock_;
};

}  // namespace kvelit::platform::sim::testing
