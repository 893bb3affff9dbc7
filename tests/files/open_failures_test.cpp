// Why an open or a create failed, as DOS tells it (get extended error), and the error each
// reason gives: only a name that is not there at all is "File not found", so the piece probe
// never takes a file it cannot read for a free number.

#include <gtest/gtest.h>

#include <string>

#include "files_fixture.h"

namespace kvelit::files::testing {
namespace {

using platform::ExtendedError;

// One row of either table: the reason DOS gives and the error that must be raised for it. Opens
// and creates map the same reason differently: fileExists gives pathFileAccessError from an open
// but fileAlreadyExists from a create.
struct ReasonCase {
  ExtendedError why;
  runctl::ErrorCode error;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReasonCase.
void PrintTo(const ReasonCase& c, std::ostream* out) {
  *out << "extended error " << static_cast<int>(c.why) << " gives " << c.error;
}

// Each row runs on a simulated PC of its own, so a refusal set for one reason does not carry over
// to the next.
class RefusedOpen : public SimulatedFiles, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(RefusedOpen, GivesItsErrorLeavesTheNumberFreeAndTheFileAsItWas) {
  pc.putFile("DATA.001", "an old piece\r\n\x1a");
  // The file does exist, so even the fileNotFound row gets its error from the reason set here and
  // not from a missing file.
  pc.refuseOpen("DATA.001", GetParam().why);
  EXPECT_EQ(errorOf([&] { files.openInput(2, "DATA.001"); }), GetParam().error);
  EXPECT_EQ(files.find(2), nullptr);
  EXPECT_EQ(pc.openHandles(), 0U);
  EXPECT_EQ(pc.file("DATA.001"), bytesOf("an old piece\r\n\x1a"));
  // Number 2 is used again at once, under another name: an entry left by the failed open would
  // make this raise fileAlreadyOpen and fail the test.
  files.openOutput(2, "DATA.002");
  EXPECT_NE(files.find(2), nullptr);
}

// The probe's open answers "not there" and raises every other reason, as openInput does.
TEST_P(RefusedOpen, ThroughTheProbeIsAnsweredOnlyWhenNothingIsThere) {
  pc.putFile("DATA.001", "an old piece\r\n\x1a");
  pc.refuseOpen("DATA.001", GetParam().why);
  // Two rows come this way, fileNotFound and pathNotFound; the other seven must raise.
  if (GetParam().error == error::fileNotFound) {
    EXPECT_FALSE(files.openInputIfFound(2, "DATA.001"));
  } else {
    // Had the probe merely returned, with either answer, errorOf would give nothing and the
    // comparison would fail.
    EXPECT_EQ(errorOf([&] { static_cast<void>(files.openInputIfFound(2, "DATA.001")); }),
              GetParam().error);
  }
  EXPECT_EQ(files.find(2), nullptr);
  EXPECT_EQ(pc.openHandles(), 0U);
}

// Even a failure with no reason at all (none) is an access error here, so it cannot pass for a
// missing file.
INSTANTIATE_TEST_SUITE_P(
    Reasons, RefusedOpen,
    ::testing::Values(ReasonCase{ExtendedError::fileNotFound, error::fileNotFound},
                      ReasonCase{ExtendedError::pathNotFound, error::fileNotFound},
                      ReasonCase{ExtendedError::tooManyOpenFiles, error::tooManyFiles},
                      ReasonCase{ExtendedError::insufficientMemory, error::outOfMemory},
                      ReasonCase{ExtendedError::accessDenied, error::pathFileAccessError},
                      ReasonCase{ExtendedError::fileExists, error::pathFileAccessError},
                      ReasonCase{ExtendedError::writeProtect, error::pathFileAccessError},
                      ReasonCase{ExtendedError::generalFailure, error::pathFileAccessError},
                      ReasonCase{ExtendedError::none, error::pathFileAccessError}));

class RefusedCreate : public SimulatedFiles, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(RefusedCreate, GivesItsErrorAndLeavesTheNumberFree) {
  pc.refuseCreate("DATA.001", GetParam().why);
  EXPECT_EQ(errorOf([&] { files.openOutput(2, "DATA.001"); }), GetParam().error);
  EXPECT_EQ(files.find(2), nullptr);
  EXPECT_EQ(pc.openHandles(), 0U);
  // The failed create must not leave number 2 half open: a write to it is refused as to a number
  // never opened.
  EXPECT_EQ(errorOf([&] { files.writeLine(2, "x"); }), error::badFileNumber);
  files.openOutput(2, "DATA.002");
  EXPECT_NE(files.find(2), nullptr);
}

// Only fileExists and writeProtect have errors of their own here; the other reasons, fileNotFound
// among them, give tooManyFiles.
INSTANTIATE_TEST_SUITE_P(
    Reasons, RefusedCreate,
    ::testing::Values(ReasonCase{ExtendedError::fileExists, error::fileAlreadyExists},
                      ReasonCase{ExtendedError::writeProtect, error::diskWriteProtect},
                      ReasonCase{ExtendedError::accessDenied, error::tooManyFiles},
                      ReasonCase{ExtendedError::tooManyOpenFiles, error::tooManyFiles},
                      ReasonCase{ExtendedError::insufficientMemory, error::tooManyFiles},
                      ReasonCase{ExtendedError::fileNotFound, error::tooManyFiles},
                      ReasonCase{ExtendedError::driveNotReady, error::tooManyFiles},
                      ReasonCase{ExtendedError::none, error::tooManyFiles}));

using OpenFailures = SimulatedFiles;

TEST_F(OpenFailures, DosOwnAnswersKeepTheirErrors) {
  // Open of a missing file: not found; create in a full directory: access denied, 67.
  EXPECT_EQ(errorOf([&] { files.openInput(1, "NONE.TXT"); }), error::fileNotFound);
  EXPECT_EQ(pc.getExtendedError(), ExtendedError::fileNotFound);
  pc.putFile("DATA.TXT", "x");
  // DATA.TXT already fills the one entry allowed, so the create that follows finds no room.
  pc.setDirectoryCapacity(1);
  EXPECT_EQ(errorOf([&] { files.openOutput(2, "DATA.001"); }), error::tooManyFiles);
  EXPECT_EQ(pc.getExtendedError(), ExtendedError::accessDenied);
}

TEST_F(OpenFailures, ACriticalErrorLetFailIsToldAsItsExtendedError) {
  // With DOS's own routine behind interrupt 24h the call simply fails.
  platform::sim::SimulatedPc bare;
  // No critical-error exit is installed on this PC, so nothing raises from inside the DOS call and
  // the error has to come from the extended error afterwards.
  TextFiles plain{bare, bare, bare.memory};
  bare.injectCriticalError(
      CriticalFault{DosCall::create, "DATA.001", platform::CriticalError::writeProtected});
  EXPECT_EQ(errorOf([&] { plain.openOutput(2, "DATA.001"); }), error::diskWriteProtect);
  EXPECT_EQ(bare.getExtendedError(), ExtendedError::writeProtect);
  bare.injectCriticalError(
      CriticalFault{DosCall::create, "DATA.001", platform::CriticalError::driveNotReady});
  // With CriticalErrorExit installed, argument 2 would raise diskNotReady; here the failed create
  // falls under the general rule for creates, tooManyFiles.
  EXPECT_EQ(errorOf([&] { plain.openOutput(2, "DATA.001"); }), error::tooManyFiles);
  EXPECT_EQ(bare.getExtendedError(), ExtendedError::driveNotReady);
  EXPECT_EQ(plain.find(2), nullptr);
}

// The checks before DOS is asked keep their order and their errors.
TEST_F(OpenFailures, ChecksBeforeDosComeFirst) {
  // With both refusals set, a check made too late shows up as the wrong error: an open of DATA.001
  // that reached DOS would give pathFileAccessError, a create fileAlreadyExists.
  pc.refuseOpen("DATA.001", ExtendedError::accessDenied);
  pc.refuseCreate("DATA.001", ExtendedError::fileExists);
  EXPECT_EQ(errorOf([&] { files.openInput(0, "DATA.001"); }), error::badFileNumber);
  EXPECT_EQ(errorOf([&] { files.openInput(1, "DATA.0.1"); }), error::badFileNumber);
  pc.putFile("DATA.TXT", "x");
  files.openInput(1, "DATA.TXT");
  EXPECT_EQ(errorOf([&] { files.openInput(1, "DATA.001"); }), error::fileAlreadyOpen);
  files.openOutput(2, "DATA.002");
  // Number 3 is free; it is the name, still open for output under number 2, that is refused.
  EXPECT_EQ(errorOf([&] { files.openOutput(3, "DATA.002"); }), error::fileAlreadyOpen);
  EXPECT_EQ(errorOf([&] { files.openOutput(2, "DATA.001"); }), error::fileAlreadyOpen);
  // An equal count before and after shows that the device name was turned down without any DOS
  // call.
  const std::size_t before = pc.dosCalls();
  EXPECT_EQ(errorOf([&] { files.openInput(3, "SCRN:X"); }), error::badFileMode);
  EXPECT_EQ(pc.dosCalls(), before);
}

}  // namespace
}  // namespace kvelit::files::testing
