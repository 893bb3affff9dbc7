// The device words: which open in which direction, and the printers start-up finds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files_fixture.h"

namespace kvelit::files::testing {
namespace {

// Opens names that start with a device word on a simulated PC and checks the error, or its
// absence, in each direction. The table pairs a name with the outcome expected for input and for
// output, and one parameterised test tries both on separate numbers. Later tests read, write and
// close devices that did open. The printer fixtures hand a different port list to the base
// fixture, because the ports decide which printers are initialised and which can be opened
// afterwards.
struct DeviceCase {
  std::string name;
  std::optional<runctl::ErrorCode> input;   // none: opens
  std::optional<runctl::ErrorCode> output;  // none: opens
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DeviceCase; a failing case is then reported by its device name.
void PrintTo(const DeviceCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.name);
}

// The longest text accepted after COM1: here. With 64 characters the open gets as far as
// deviceUnavailable, with a 65th it ends in badFileName. It must be defined before the table,
// whose initialiser reads it.
const std::string sixtyFour(64, '9');

// The simulated PC has a first printer port only.
const DeviceCase deviceCases[] = {
    {"KYBD:X.TXT", std::nullopt, error::badFileMode},
    {"kybd:x.txt", std::nullopt, error::badFileMode},
    {"SCRN:X", error::badFileMode, std::nullopt},
    {"CAS1:X", error::deviceUnavailable, error::deviceUnavailable},
    {"COM1:" + sixtyFour, error::deviceUnavailable, error::deviceUnavailable},
    {"COM2:", error::deviceUnavailable, error::deviceUnavailable},
    {"COM1:" + sixtyFour + "9", error::badFileName, error::badFileName},
    {"LPT1:X", error::badFileMode, std::nullopt},
    {"LPT2:X", error::deviceUnavailable, error::deviceUnavailable},
    {"LPT3:X", error::deviceUnavailable, error::deviceUnavailable},
    {"KYBD:X.Y.Z", error::badFileNumber, error::badFileNumber},
};

class Device : public SimulatedFiles, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(Device, OpensByTheTable) {
  const DeviceCase& c = GetParam();
  EXPECT_EQ(errorOf([&] { files.openInput(1, c.name); }), c.input);
  EXPECT_EQ(files.find(1) != nullptr, !c.input);
  EXPECT_EQ(errorOf([&] { files.openOutput(2, c.name); }), c.output);
  EXPECT_EQ(files.find(2) != nullptr, !c.output);
  // Devices never reach the disk, whatever files exist or not.
  EXPECT_EQ(pc.dosCalls(), 0U);
  EXPECT_TRUE(pc.fileNames().empty());
}

INSTANTIATE_TEST_SUITE_P(Words, Device, ::testing::ValuesIn(deviceCases));

using Devices = SimulatedFiles;

TEST_F(Devices, StartUpInitialisesTheListedPrinterOnce) {
  EXPECT_EQ(pc.printersInitialised(), std::vector<std::uint8_t>{0});
}

TEST_F(Devices, TheKeyboardProbeFindsEveryPiece) {
  // A piece name on the keyboard device "exists" whether or not such a file does.
  for (const char* name : {"KYBD:X.001", "KYBD:X.002", "KYBD:X.998"}) {
    // Frees the number for the next name, since a number still in use would give fileAlreadyOpen.
    // On the first pass nothing is open and the close is ignored.
    files.closeFile(2);
    files.openInput(2, name);
    EXPECT_NE(files.find(2), nullptr) << name;
  }
}

TEST_F(Devices, AKeyboardFileHasNoDataAndTheScreenTakesNone) {
  files.openInput(1, "KYBD:");
  files.openOutput(2, "SCRN:");
  EXPECT_EQ(files.atEndOfFile(1), -1);
  EXPECT_EQ(errorOf([&] { files.readLine(1); }), error::inputPastEnd);
  EXPECT_EQ(errorOf([&] { files.writeLine(1, "x"); }), error::badFileMode);
  // The screen opens for output, yet a line written to it fails with deviceIoError, not with the
  // badFileMode of a wrong direction.
  EXPECT_EQ(errorOf([&] { files.writeLine(2, "x"); }), error::deviceIoError);
  EXPECT_EQ(errorOf([&] { files.atEndOfFile(2); }), error::badFileMode);
  EXPECT_EQ(errorOf([&] { files.readLine(2); }), error::inputPastEnd);
  EXPECT_EQ(pc.dosCalls(), 0U);
}

TEST_F(Devices, AnOpenDeviceHoldsItsNumber) {
  files.openOutput(3, "LPT1:");
  EXPECT_EQ(errorOf([&] { files.openOutput(3, "LPT1:"); }), error::fileAlreadyOpen);
  EXPECT_EQ(files.find(3)->deviceKind, DeviceKind::lpt1);
  // A device may be open under several numbers.
  files.openOutput(4, "LPT1:");
  files.closeFile(3);
  // Closing goes by number, not by device: 4 stays open on the same printer.
  EXPECT_EQ(files.find(3), nullptr);
  EXPECT_NE(files.find(4), nullptr);
}

class AllPrinters : public SimulatedFiles {
 protected:
  AllPrinters() : SimulatedFiles(config()) {}
  // Static because it runs while the base class is still being constructed, before there is an
  // object to call it on.
  static platform::sim::Config config() {
    platform::sim::Config c;
    c.printerPorts = {0x03BC, 0x0378, 0x0278};
    return c;
  }
};

TEST_F(AllPrinters, EachIsInitialisedAndOpensForOutput) {
  EXPECT_EQ(pc.printersInitialised(), (std::vector<std::uint8_t>{0, 1, 2}));
  files.openOutput(1, "LPT1:");
  files.openOutput(2, "LPT2:");
  files.openOutput(3, "lpt3:");
  EXPECT_EQ(errorOf([&] { files.openInput(4, "LPT3:"); }), error::badFileMode);
}

class NoPrinters : public SimulatedFiles {
 protected:
  NoPrinters() : SimulatedFiles(config()) {}
  static platform::sim::Config config() {
    platform::sim::Config c;
    c.printerPorts = {0, 0, 0};
    return c;
  }
};

TEST_F(NoPrinters, NoneIsInitialisedAndEveryPrinterIsUnavailable) {
  EXPECT_TRUE(pc.printersInitialised().empty());
  // Presence is tested before direction: a missing printer gives deviceUnavailable even for input,
  // where one that is there gives badFileMode.
  EXPECT_EQ(errorOf([&] { files.openInput(1, "LPT1:X"); }), error::deviceUnavailable);
  EXPECT_EQ(errorOf([&] { files.openOutput(1, "LPT1:X"); }), error::deviceUnavailable);
}

class SecondPrinterOnly : public SimulatedFiles {
 protected:
  SecondPrinterOnly() : SimulatedFiles(config()) {}
  static platform::sim::Config config() {
    platform::sim::Config c;
    c.printerPorts = {0, 0x0278, 0};
    return c;
  }
};

TEST_F(SecondPrinterOnly, OnlyItIsThere) {
  EXPECT_EQ(pc.printersInitialised(), std::vector<std::uint8_t>{1});
  // The printers keep their places: with the first port empty, the second printer is still LPT2
  // and does not move up to LPT1.
  EXPECT_EQ(errorOf([&] { files.openOutput(1, "LPT1:"); }), error::deviceUnavailable);
  files.openOutput(2, "LPT2:");
  EXPECT_NE(files.find(2), nullptr);
}

}  // namespace
}  // namespace kvelit::files::testing
