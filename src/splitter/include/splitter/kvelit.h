#pragma once
// The whole program on a given machine: start-up, the script from line 10, and the way out.

#include "platform/platform.h"

namespace kvelit::splitter {

// Runs the program to its end and returns the termination kind it left (0, 3 or 4). The return
// code DOS sees is the one the program terminated with (`DosSystem::terminate`).
int runProgram(const platform::Platform& platform);

}  // namespace kvelit::splitter
