/*
 * Checks what RunControl::startUp leaves behind on a simulated PC. A test first shapes the machine
 * through sim::Config or direct writes, then calls startUp once and reads the result from low
 * memory, the vector table, the screen cells or the run control's own state. Whatever start-up is
 * to save or overwrite has to be in place before that call. The parameterised part at the end
 * derives the size of the data region from the end of the program and the top of memory.
 */
#include <gtest/gtest.h>

#include "run_machine.h"

namespace kvelit::runctl::testing {
namespace {

using platform::farPointer;
using platform::programAddress;
using platform::ProgramEntry;
namespace address = platform::address;
namespace vector = platform::vector;

// Vectors the machine had before the program: distinct, so that every saved copy can be told
// from the others.
void giveTheMachineItsOwnVectors(RunMachine& machine) {
  // Must run before startUp, which takes its copies from whatever the vectors hold at that moment.
  // The timer vector is left as the simulator set it.
  auto& memory = machine.pc.memory;
  memory.writeVector(vector::divideError, farPointer(0xF000, 0x0000));
  memory.writeVector(vector::overflow, farPointer(0xF000, 0x0004));
  memory.writeVector(vector::keyboard, farPointer(0xF000, 0x0009));
  memory.writeVector(vector::breakKey, farPointer(0xF000, 0x001B));
  memory.writeVector(vector::userTick, farPointer(0xF000, 0x001C));
  memory.writeVector(vector::criticalError, farPointer(0x0070, 0x0024));
}

// Reads a far pointer as it lies in memory, the offset word first and the segment word two bytes
// above it. The cast brings the promoted sum back to a 16-bit address.
std::uint32_t farPointerAt(RunMachine& machine, std::uint16_t at) {
  auto& memory = machine.pc.memory;
  return farPointer(memory.readWord(static_cast<std::uint16_t>(at + 2U)), memory.readWord(at));
}

TEST(StartUp, SavesTheMachinesStateInLowMemory) {
  RunMachine machine(
      sim::Config{.equipmentWord = 0x4127, .equipmentWord2 = 0x0055, .programEnd = 0x2345});
  giveTheMachineItsOwnVectors(machine);
  auto& memory = machine.pc.memory;
  // Read before start-up, because the helper gives the timer no value of its own to compare with.
  const auto timer = memory.readVector(vector::timer);
  machine.startUp();

  EXPECT_EQ(memory.readWord(address::dataSegment), 0x2345);
  EXPECT_EQ(farPointerAt(machine, address::savedUserTick), farPointer(0xF000, 0x001C));
  EXPECT_EQ(farPointerAt(machine, address::savedBreak), farPointer(0xF000, 0x001B));
  EXPECT_EQ(farPointerAt(machine, address::savedCriticalError), farPointer(0x0070, 0x0024));
  EXPECT_EQ(memory.readWord(address::savedEquipmentWord), 0x4127);
  EXPECT_EQ(memory.readWord(address::savedEquipmentWord2), 0x0055);
  // A vector slot takes four bytes, so slot EFh lies at 4 * EFh = 03BCh and slot F0h at 03C0h.
  EXPECT_EQ(farPointerAt(machine, 0x03BC), farPointer(0xF000, 0x0009)) << "keyboard, slot EFh";
  EXPECT_EQ(farPointerAt(machine, 0x03C0), timer) << "timer, slot F0h";
}

TEST(StartUp, InstallsTheProgramsHandlersWithInterruptsOnAgain) {
  RunMachine machine;
  giveTheMachineItsOwnVectors(machine);
  machine.startUp();
  auto& memory = machine.pc.memory;
  EXPECT_EQ(memory.readVector(vector::divideError), programAddress(ProgramEntry::divideError));
  EXPECT_EQ(memory.readVector(vector::overflow), programAddress(ProgramEntry::overflow));
  EXPECT_EQ(memory.readVector(vector::criticalError), programAddress(ProgramEntry::criticalError));
  EXPECT_EQ(memory.readVector(vector::breakKey), programAddress(ProgramEntry::breakKey));
  EXPECT_EQ(memory.readVector(vector::userTick), programAddress(ProgramEntry::userTick));
  EXPECT_EQ(memory.readVector(vector::keyboard), farPointer(0xF000, 0x0009)) << "not replaced";
  EXPECT_FALSE(memory.leadsToProgram(vector::timer)) << "only while a tone sounds";
  EXPECT_TRUE(memory.interruptsEnabled());
}

TEST(StartUp, LeavesAClearedScreenInLightGreyOnBlackWithTheCursorHidden) {
  RunMachine machine;
  machine.pc.setCursorPosition(0, 0);
  // 25 * 80 = 2000 copies cover the whole screen, so a cell that start-up fails to clear still
  // shows an X.
  machine.pc.writeCharacter('X', 0x4F, 25 * 80);
  machine.startUp();
  for (int row = 1; row <= 24; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(machine.pc.cell(row, column), (sim::Cell{0x20, 0x07})) << row << "," << column;
    }
  }
  // Row 25 is expected to hold character 0 rather than a blank, so it is checked apart from rows 1
  // to 24.
  for (int column = 1; column <= 80; ++column) {
    ASSERT_EQ(machine.pc.cell(25, column), (sim::Cell{0x00, 0x07})) << column;
  }
  EXPECT_FALSE(machine.pc.cursorVisible());
  EXPECT_EQ(machine.console.screen.state().cursorRow, 1);
  EXPECT_EQ(machine.console.screen.state().cursorColumn, 1);
  EXPECT_EQ(machine.console.screen.state().textAttribute, 0x07);
}

TEST(StartUp, InitialisesEachPrinterTheBiosListsOnce) {
  // The zero in the middle means no second printer. The others keep their BIOS numbers 0 and 2
  // instead of being counted anew.
  RunMachine machine(sim::Config{.printerPorts = {0x0378, 0, 0x0278}});
  machine.startUp();
  EXPECT_EQ(machine.pc.printersInitialised(), (std::vector<std::uint8_t>{0, 2}));
}

TEST(StartUp, StartsWithNoHandlerAndNothingOpen) {
  RunMachine machine;
  machine.startUp();
  EXPECT_FALSE(machine.control.errorState().handlerLine.has_value());
  EXPECT_FALSE(machine.control.errorState().handlerActive);
  EXPECT_TRUE(machine.files.openFiles().empty());
  EXPECT_FALSE(machine.console.breakControl.breakPending);
  EXPECT_FALSE(machine.pc.terminated());
}

// Both bounds are segment numbers, in units of 16 bytes, while the size is in bytes. It needs 32
// bits because 65536 does not fit in 16.
struct RegionCase {
  std::uint16_t programEnd;
  std::uint16_t topOfMemory;
  std::uint32_t size;
};

class DataRegion : public ::testing::TestWithParam<RegionCase> {};

TEST_P(DataRegion, TakesAtMost64KiBAndLeavesTheTop256BytesFree) {
  RunMachine machine(
      sim::Config{.topOfMemory = GetParam().topOfMemory, .programEnd = GetParam().programEnd});
  machine.startUp();
  EXPECT_EQ(machine.control.dataRegionSize(), GetParam().size);
}

// The size is (top - end) * 16 - 256, held between 0 and 65536. With top 300Fh that is 100Fh * 16
// - 256 = 65520, and one paragraph more reaches the limit exactly. Top 2010h leaves just the 256
// free bytes, so 0, and a top below the program's end gives 0 as well instead of wrapping round.
INSTANTIATE_TEST_SUITE_P(
    Sizes, DataRegion,
    ::testing::Values(RegionCase{0x2000, 0x9FFF, 65536}, RegionCase{0x2000, 0x3010, 65536},
                      RegionCase{0x2000, 0x300F, 65520}, RegionCase{0x2000, 0x3000, 65280},
                      RegionCase{0x2000, 0x2100, 3840}, RegionCase{0x2000, 0x2010, 0},
                      RegionCase{0x2000, 0x1000, 0}));

}  // namespace
}  // namespace kvelit::runctl::testing
