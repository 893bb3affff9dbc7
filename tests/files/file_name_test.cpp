// Name analysis: drive letters, device words, the 8 + 3 name field and what it refuses.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "errors/run_error.h"
#include "files/text_files.h"
#include "files_fixture.h"

namespace kvelit::files::testing {
namespace {

struct NameCase {
  std::string text;
  std::optional<runctl::ErrorCode> error;  // set: the analysis refuses the name
  DeviceKind device = DeviceKind::disk;
  std::uint8_t drive = 0;
  std::string field;  // the 11 bytes of name and extension
};

void PrintTo(const NameCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.text);
}

NameCase disk(std::string text, std::uint8_t drive, std::string field) {
  return {std::move(text), std::nullopt, DeviceKind::disk, drive, std::move(field)};
}
NameCase device(std::string text, DeviceKind kind, std::string field) {
  return {std::move(text), std::nullopt, kind, 0, std::move(field)};
}
NameCase refused(std::string text, runctl::ErrorCode code = runctl::error::badFileNumber) {
  return {std::move(text), code, DeviceKind::disk, 0, {}};
}

const std::string blanks(11, ' ');
const std::string sixtyFour(64, 'x');

const NameCase nameCases[] = {
    // Plain names, without a colon.
    disk("X.TXT", 0, "X       TXT"),
    disk("DATA", 0, "DATA       "),
    disk("data.txt", 0, "data    txt"),
    disk("", 0, blanks),
    disk("X.", 0, "X          "),
    disk("A B.C D", 0, "A B     C D"),
    disk("\x80\xff.\xe9", 0, "\x80\xff      \xe9  "),
    // Drive letters.
    disk("A:X.TXT", 1, "X       TXT"),
    disk("a:x.txt", 1, "x       txt"),
    disk("C:DATA.001", 3, "DATA    001"),
    disk("Y:X", 25, "X          "),
    disk("A:", 1, blanks),
    disk("A:B:C", 1, "B:C        "),
    refused("z:X.TXT"),
    refused("Z:X"),
    refused("1:X"),
    refused(":X"),
    refused("A:.X"),
    // Device words, whole and exact, a to z taken as A to Z.
    device("KYBD:X.TXT", DeviceKind::kybd, "X       TXT"),
    device("kybd:x.txt", DeviceKind::kybd, "x       txt"),
    device("Kybd:", DeviceKind::kybd, blanks),
    device("SCRN:X", DeviceKind::scrn, "X          "),
    device("CAS1:X", DeviceKind::cas1, "X          "),
    device("LPT1:X", DeviceKind::lpt1, "X          "),
    device("lpt2:X", DeviceKind::lpt2, "X          "),
    device("LPT3:X", DeviceKind::lpt3, "X          "),
    refused("AB:X"),
    refused("KYB:X"),
    refused("KYBD1:X"),
    refused("LPT4:X"),
    refused("X.TXT:"),
    refused("KYBD:.X"),
    refused("KYBD:X.Y.Z"),
    // The serial ports take settings, not names: never analysed, at most 64 characters.
    device("COM1:" + sixtyFour, DeviceKind::com1, blanks),
    device("com2:..\x01", DeviceKind::com2, blanks),
    device("COM1:", DeviceKind::com1, blanks),
    refused("COM1:" + sixtyFour + "x", runctl::error::badFileName),
    refused("com2:" + sixtyFour + "x", runctl::error::badFileName),
    // Dots.
    disk("X..TXT", 0, "X       TXT"),
    disk("X...TXT", 0, "X       TXT"),
    disk("ABCDEFGH.", 0, "ABCDEFGH   "),
    disk("ABCDEFGH.TXT", 0, "ABCDEFGHTXT"),
    disk("ABCDEFGH..TXT", 0, "ABCDEFGHTXT"),
    refused("X.Y.Z"),
    refused("X.TX.T"),
    refused(".X"),
    refused("."),
    refused("ABCDEFGHI.TXT"),
    // A long name part runs on into the extension; past 11 bytes the rest is ignored.
    disk("ABCDEFGHIJ", 0, "ABCDEFGHIJ "),
    disk("ABCDEFGHIJKLMN", 0, "ABCDEFGHIJK"),
    disk("ABCDEFGHIJK.X", 0, "ABCDEFGHIJK"),
    disk("X.TXTX", 0, "X       TXT"),
    disk("ABCDEFGH.TXT\x01", 0, "ABCDEFGHTXT"),
    refused("ABCDEFGHIJ.X"),
    // Control characters.
    refused("A\x01"
            "B"),
    refused("X.T\tX"),
    refused("\x1f"),
    refused(std::string("X\0Y", 3)),
};

class NameAnalysis : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameAnalysis, GivesTheDeviceDriveAndNameFieldOrRefuses) {
  const NameCase& expected = GetParam();
  std::optional<ParsedName> parsed;
  const auto error = errorOf([&] { parsed = parseFileName(expected.text); });
  ASSERT_EQ(error, expected.error);
  if (expected.error) {
    return;
  }
  EXPECT_EQ(parsed->device, expected.device);
  EXPECT_EQ(parsed->drive, expected.drive);
  EXPECT_EQ(std::string(parsed->nameField.begin(), parsed->nameField.end()), expected.field);
}

INSTANTIATE_TEST_SUITE_P(Table, NameAnalysis, ::testing::ValuesIn(nameCases));

}  // namespace
}  // namespace kvelit::files::testing
