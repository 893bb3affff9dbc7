#pragma once
// The interrupt vectors the program takes over at start-up, each with the slot its original
// waits in for the ways out: one table, so that what is taken and what is given back cannot
// drift apart.

#include <array>
#include <cstdint>

#include "platform/machine.h"

namespace kvelit::runctl {

struct SavedVector {
  std::uint8_t number = 0;
  std::uint16_t slot = 0;  // the low-memory address of the saved far pointer
  // The timer's original is given back by the tones when they stop, not by the ways out.
  bool givenBackAtExit = true;
};

// Saved in low memory, where the interrupt-time code and the tones find them.
inline constexpr std::array<SavedVector, 5> vectorsSavedInLowMemory{{
    {platform::vector::userTick, platform::address::savedUserTick},
    {platform::vector::breakKey, platform::address::savedBreak},
    {platform::vector::criticalError, platform::address::savedCriticalError},
    {platform::vector::keyboard, platform::address::vector(platform::vector::savedKeyboard)},
    {platform::vector::timer, platform::address::vector(platform::vector::savedTimer), false},
}};

// The processor's traps, whose originals run control keeps itself.
inline constexpr std::array<std::uint8_t, 2> trapVectors{platform::vector::divideError,
                                                         platform::vector::overflow};

}  // namespace kvelit::runctl
