/*
 * Follows the error state of a run through deliverError, resumeAt and endOfScript. With a handler
 * installed and not active, deliverError records the code and line, marks the handler active and
 * returns a Trap that says where to continue. Without a handler, or while one is active, it
 * reports the error and ends the run, leaving the recorded error as it was. resumeAt clears the
 * active mark, so a test that wants a second trap has to call it in between.
 */
#include <gtest/gtest.h>

#include "run_machine.h"

namespace kvelit::runctl::testing {
namespace {

// The steps at::line260 and at::resumeStep belong to this line too, so errors raised there stand
// for errors inside the handler.
constexpr LineNumber handler = 260;

class ErrorTrapping : public ::testing::Test {
 protected:
  void SetUp() override { machine.startUp(); }

  RunMachine machine;
  // Refers into machine and therefore has to be declared after it.
  RunControl& control = machine.control;
};

TEST_F(ErrorTrapping, NothingIsRecordedBeforeTheFirstTrap) {
  EXPECT_EQ(control.lastErrorCode(), 0);
  EXPECT_EQ(control.lastErrorLine(), 0);
  EXPECT_FALSE(control.errorState().handlerLine.has_value());
  EXPECT_FALSE(control.errorState().handlerActive);
}

TEST_F(ErrorTrapping, AnErrorBeforeAnyHandlerIsReportedAndEndsTheRun) {
  EXPECT_EQ(kindOfEnd([&] { control.deliverError(error::fileNotFound, at::line20 + 1); }),
            termination::error);
  EXPECT_EQ(machine.pc.rowTextTrimmed(2), "File not found in line 20");
  EXPECT_EQ(control.lastErrorCode(), 0) << "a reported error is not recorded";
  EXPECT_EQ(control.lastErrorLine(), 0);
}

TEST_F(ErrorTrapping, AnErrorWithAHandlerIsTrappedToItsLine) {
  control.setErrorHandler(handler);
  const Trap trap = control.deliverError(error::fileNotFound, at::openInput + 1);
  EXPECT_EQ(trap.continueAt, handler);
  EXPECT_FALSE(trap.emptyReturnStack);
  EXPECT_EQ(control.lastErrorCode(), error::fileNotFound);
  EXPECT_EQ(control.lastErrorLine(), 150);
  EXPECT_TRUE(control.errorState().handlerActive);
  EXPECT_FALSE(machine.pc.terminated());
  // 25 empty strings, one for each row of the screen.
  EXPECT_EQ(machine.rows(), std::vector<std::string>(25)) << "a trapped error shows nothing";
}

TEST_F(ErrorTrapping, TheHandlerLineIsTheOneLastInstalled) {
  control.setErrorHandler(100);
  control.setErrorHandler(handler);
  EXPECT_EQ(control.deliverError(error::diskFull, at::line160 + 1).continueAt, handler);
}

TEST_F(ErrorTrapping, AnErrorWhileHandlingIsReportedAlthoughAHandlerIsInstalled) {
  control.setErrorHandler(handler);
  control.deliverError(error::fileNotFound, at::openInput + 1);
  // The first error left the handler active, so this one is not trapped; otherwise a failing
  // handler would be entered again from within itself.
  EXPECT_EQ(kindOfEnd([&] { control.deliverError(error::diskFull, at::line260 + 1); }),
            termination::error);
  EXPECT_EQ(machine.pc.rowTextTrimmed(2), "Disk full in line 260");
  EXPECT_EQ(control.lastErrorCode(), error::fileNotFound) << "the report does not record it";
  EXPECT_EQ(control.lastErrorLine(), 150);
}

TEST_F(ErrorTrapping, ResumeLeavesTheHandlerAndKeepsTheLastError) {
  control.setErrorHandler(handler);
  control.deliverError(error::fileNotFound, at::line340 + 1);
  control.resumeAt();
  EXPECT_FALSE(control.errorState().handlerActive);
  EXPECT_EQ(control.lastErrorCode(), error::fileNotFound);
  EXPECT_EQ(control.lastErrorLine(), 330);

  // Not handling any more: the next error is trapped again and replaces the last one.
  const Trap trap = control.deliverError(error::diskFull, at::line390 + 1);
  EXPECT_EQ(trap.continueAt, handler);
  EXPECT_EQ(control.lastErrorCode(), error::diskFull);
  EXPECT_EQ(control.lastErrorLine(), 380);
}

TEST_F(ErrorTrapping, ResumeWithoutAnErrorIsTrappedWhenAHandlerIsInstalled) {
  control.setErrorHandler(handler);
  // resumeAt only raises the error; it neither records nor reports it. The test catches the code
  // and passes it to deliverError itself, with the step of the RESUME.
  const auto code = raisedCode([&] { control.resumeAt(); });
  ASSERT_EQ(code, error::resumeWithoutError);
  // The refused resume did not make the handler active, so this error is trapped like any other.
  const Trap trap = control.deliverError(*code, at::resumeStep + 1);
  EXPECT_EQ(trap.continueAt, handler);
  EXPECT_EQ(control.lastErrorCode(), error::resumeWithoutError);
  EXPECT_EQ(control.lastErrorLine(), 260);
}

TEST_F(ErrorTrapping, ResumeWithoutAnErrorIsReportedWithoutAHandler) {
  const auto code = raisedCode([&] { control.resumeAt(); });
  ASSERT_EQ(code, error::resumeWithoutError);
  EXPECT_EQ(kindOfEnd([&] { control.deliverError(*code, at::resumeStep + 1); }),
            termination::error);
  EXPECT_EQ(machine.pc.rowTextTrimmed(2), "RESUME without error in line 260");
}

TEST_F(ErrorTrapping, OnlyOutOfMemoryEmptiesTheReturnStack) {
  control.setErrorHandler(handler);
  for (const ErrorCode code :
       {error::returnWithoutGosub, error::illegalFunctionCall, error::overflow, error::fileNotFound,
        error::diskFull, error::resumeWithoutError, ErrorCode{99}}) {
    EXPECT_FALSE(control.deliverError(code, at::line340 + 1).emptyReturnStack) << code;
    // Without this the handler would still be active and the next pass of the loop would end the
    // run instead of returning a Trap.
    control.resumeAt();
  }
  EXPECT_TRUE(control.deliverError(error::outOfMemory, at::line340 + 1).emptyReturnStack);
  EXPECT_EQ(control.lastErrorCode(), error::outOfMemory);
}

TEST_F(ErrorTrapping, EndOfScriptWhileHandlingIsNoResumeInLine999) {
  control.setErrorHandler(handler);
  control.deliverError(error::inputPastEnd, at::line160 + 1);
  EXPECT_EQ(kindOfEnd([&] { control.endOfScript(at::pastEndStep); }), termination::error);
  EXPECT_EQ(machine.pc.rowTextTrimmed(2), "No RESUME in line 999");
}

TEST_F(ErrorTrapping, EndOfScriptOtherwiseEndsTheProgram) {
  control.setErrorHandler(handler);
  // An installed handler alone does not matter here; only an active one turns the end of the
  // script into an error.
  EXPECT_EQ(kindOfEnd([&] { control.endOfScript(at::pastEndStep); }), termination::normal);
  EXPECT_EQ(machine.rows(), std::vector<std::string>(25));
}

TEST_F(ErrorTrapping, AStepBeforeEveryEntryStopsTheRunAsAnInternalError) {
  ASSERT_TRUE(machine.files.find(1) == nullptr);
  machine.files.openOutput(1, "PIECE.001");
  machine.files.writeLine(1, "kept");
  control.setErrorHandler(handler);
  EXPECT_EQ(kindOfEnd([&] { control.deliverError(error::diskFull, at::line20); }),
            termination::internalError);
  // With a handler installed the line is looked up before anything is shown, so the text starts in
  // row 1 with no error message before it. Without a handler the message would already have been
  // written when the lookup fails.
  EXPECT_EQ(machine.pc.rowTextTrimmed(1), "Internal Error - No Line Number");
  EXPECT_EQ(machine.pc.cursorRow(), 2);
  EXPECT_EQ(machine.pc.cursorColumn(), 1);
  EXPECT_EQ(machine.terminationKind(), termination::internalError);
  // The stop closes the files, so the piece on the disk has its end.
  EXPECT_EQ(fileStart(machine.pc, "PIECE.001", 256).size(), 128U) << "one whole record";
  // Four characters, CR, LF and the end-of-file mark 1Ah make 7 bytes; the file is filled up to
  // 128.
  EXPECT_EQ(fileStart(machine.pc, "PIECE.001", 7), "kept\r\n\x1A");
}

}  // namespace
}  // namespace kvelit::runctl::testing
