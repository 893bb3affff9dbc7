// The simulated PC as the program first finds it: low memory, the bundle of services, DOS's
// system calls and the printer.

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>

#include "platform/sim/simulated_pc.h"

namespace kvelit::platform::sim {
namespace {

// Checks a newly built PC, by default or from a Config: its low memory, the references in its
// platform bundle, and its record of the system and printer calls made on it. Each test builds its
// own machine, so nothing carries over from one to the next.
TEST(SimMachine, EveryVectorLeadsToItsOwnMachineRoutine) {
  SimulatedPc pc;
  std::set<FarPointer> targets;
  // The counter is wider than a byte: a std::uint8_t would wrap from 0xFF to 0 and the loop would
  // not end.
  for (unsigned number = 0; number <= 0xFFU; ++number) {
    const FarPointer target = pc.memory.readVector(static_cast<std::uint8_t>(number));
    // The high half is the segment; 0xF000 is where the PC's BIOS lives, so an untouched vector
    // leads away from the program.
    EXPECT_EQ(target >> 16U, 0xF000U) << number;
    targets.insert(target);
  }
  EXPECT_EQ(targets.size(), 256U);
  EXPECT_FALSE(pc.memory.leadsToProgram(vector::timer));
}

TEST(SimMachine, BiosDataAreaComesFromTheConfiguration) {
  SimulatedPc pc(
      Config{.printerPorts{0x03BC, 0x0378, 0}, .equipmentWord = 0x4461, .equipmentWord2 = 0x1234});
  EXPECT_EQ(pc.memory.readWord(address::printerPorts), 0x03BC);
  EXPECT_EQ(pc.memory.readWord(address::printerPorts + 2), 0x0378);
  EXPECT_EQ(pc.memory.readWord(address::printerPorts + 4), 0);
  EXPECT_EQ(pc.memory.readWord(address::equipmentWord), 0x4461);
  EXPECT_EQ(pc.memory.readWord(address::equipmentWord2), 0x1234);
  EXPECT_EQ(pc.memory.readWord(address::pageStart), 0);
}

TEST(SimMachine, PlatformBundleReachesThisMachine) {
  SimulatedPc pc;
  const Platform platform = pc.platform();
  platform.video.setBorder(3);
  EXPECT_EQ(pc.border(), 3);
  EXPECT_EQ(&platform.memory, &pc.memory);
  EXPECT_EQ(&platform.files, static_cast<DosFiles*>(&pc));
}

TEST(SimMachine, SystemAndPrinterCallsAreRecorded) {
  SimulatedPc pc(Config{.topOfMemory = 0x8000, .programEnd = 0x1800});
  EXPECT_EQ(pc.topOfMemory(), 0x8000);
  EXPECT_EQ(pc.programEnd(), 0x1800);
  EXPECT_FALSE(pc.terminated());
  EXPECT_FALSE(pc.returnCode().has_value());
  pc.terminate(1);
  // Terminating returns to the caller here, so it can happen twice; the count goes up and the
  // later code replaces the earlier.
  pc.terminate(0);
  EXPECT_EQ(pc.terminations(), 2);
  EXPECT_EQ(pc.returnCode(), 0) << "the last termination's";
  const std::string message = "kvelit: Disk full\n";
  pc.writeStandardError(
      std::span(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()));
  EXPECT_EQ(pc.standardError(), message);
  EXPECT_EQ(pc.initialisePrinter(2), 0x90);
  EXPECT_EQ(pc.initialisePrinter(0), 0x90);
  EXPECT_EQ(pc.printersInitialised(), (std::vector<std::uint8_t>{2, 0}));
}

}  // namespace
}  // namespace kvelit::platform::sim
