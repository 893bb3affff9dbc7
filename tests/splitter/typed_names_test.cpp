// Device words and drive letters typed at the name prompt: the name and the extension are
// joined and opened as they stand, so a device or another drive takes part in the split.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "whole_run.h"

namespace kvelit::splitter::testing {
namespace {

constexpr std::uint8_t currentDrive = 0;  // C
constexpr std::uint8_t driveA = 1;

struct TypedNameCase {
  const char* name;
  std::string keys;
  std::uint8_t inputDrive;              // where DATA.TXT lies
  std::vector<std::string> rowsFrom16;  // below the start screen, up to the run's end
  std::vector<std::string> newOnC;      // files the run made on the current drive C
  std::vector<std::string> newOnA;
  int pause;  // clock changes of the closing pause
};

std::ostream& operator<<(std::ostream& out, const TypedNameCase& c) {
  return out << c.name;
}

const std::vector<std::string>& input() {
  static const std::vector<std::string> lines{"alpha", "beta"};
  return lines;
}

std::vector<std::string> withInput(std::vector<std::string> names, bool inputHere) {
  if (inputHere) {
    names.emplace_back("DATA.TXT");
  }
  std::sort(names.begin(), names.end());
  return names;
}

class TypedName : public ::testing::TestWithParam<TypedNameCase> {};

TEST_P(TypedName, IsOpenedAsItStands) {
  const auto& c = GetParam();
  WholeRun run;
  run.pc.putFile("DATA.TXT", dosText(input()), c.inputDrive);
  run.pc.typeText(c.keys);
  run.run();

  for (std::size_t i = 0; i < c.rowsFrom16.size(); ++i) {
    const int row = 16 + static_cast<int>(i);
    EXPECT_EQ(run.pc.rowTextTrimmed(row), c.rowsFrom16[i]) << "row " << row;
  }
  EXPECT_EQ(run.pc.fileNames(currentDrive), withInput(c.newOnC, c.inputDrive == currentDrive));
  EXPECT_EQ(run.pc.fileNames(driveA), withInput(c.newOnA, c.inputDrive == driveA));
  for (const auto& made : c.newOnC) {
    EXPECT_TRUE(run.pc.file(made, currentDrive) == piece(input())) << made;
  }
  for (const auto& made : c.newOnA) {
    EXPECT_TRUE(run.pc.file(made, driveA) == piece(input())) << made;
  }
  EXPECT_TRUE(run.pc.file("DATA.TXT", c.inputDrive) == bytes(dosText(input())));
  // A pause of n clock changes lasts between n - 1 and n seconds, plus the reading that sees
  // the last change.
  const double step = static_cast<double>(WholeRun::config().clockReadStep) /
                      static_cast<double>(sim::clocksPerSecond);
  EXPECT_GE(run.pauseSeconds(), c.pause - 1);
  EXPECT_LE(run.pauseSeconds(), c.pause + step);
  EXPECT_EQ(run.pc.openHandles(), 0U);
}

std::string typedName(std::string_view name) {
  return namePrompt + std::string(name);
}
std::string typedExtension() {
  return extensionPrompt + std::string("TXT");
}

INSTANTIATE_TEST_SUITE_P(
    Names, TypedName,
    ::testing::Values(
        // The keyboard opens for reading under any name, so every probe of a piece number
        // finds one: the run meets the limit before it writes anything.
        TypedNameCase{"KybdSeemsToHoldEveryPiece",
                      "KYBD:X\nTXT\n",
                      currentDrive,
                      {typedName("KYBD:X"), typedExtension(),
                       "File KYBD:X .001 - .998 already exist, cannnot kvel KYBD:X"},
                      {},
                      {},
                      5},
        // The screen and the printer cannot be read: the opening fails with no message.
        TypedNameCase{"ScrnCannotBeRead",
                      "SCRN:X\nTXT\n",
                      currentDrive,
                      {typedName("SCRN:X"), typedExtension()},
                      {},
                      {},
                      3},
        TypedNameCase{"Lpt1CannotBeRead",
                      "LPT1:X\nTXT\n",
                      currentDrive,
                      {typedName("LPT1:X"), typedExtension()},
                      {},
                      {},
                      3},
        // C is the current drive: the pieces carry the drive letter in their name.
        TypedNameCase{"CIsTheCurrentDrive",
                      "C:DATA\nTXT\n\n",
                      currentDrive,
                      {typedName("C:DATA"), typedExtension(), progressRow("C:DATA.001", 2, 9)},
                      {"DATA.001"},
                      {},
                      3},
        TypedNameCase{"AIsAnotherDrive",
                      "A:DATA\nTXT\n\n",
                      currentDrive,
                      {typedName("A:DATA"), typedExtension(), "File not found",
                       "Please enter the file name (without extension):",
                       "No file name entered, program ending."},
                      {},
                      {},
                      3},
        TypedNameCase{"PiecesGoToTheDriveOfTheInput",
                      "A:DATA\nTXT\n\n",
                      driveA,
                      {typedName("A:DATA"), typedExtension(), progressRow("A:DATA.001", 2, 9)},
                      {},
                      {"DATA.001"},
                      3}),
    [](const ::testing::TestParamInfo<TypedNameCase>& param) {
      return std::string(param.param.name);
    });

}  // namespace
}  // namespace kvelit::splitter::testing
