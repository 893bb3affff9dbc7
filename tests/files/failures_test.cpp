// The failures of reading, writing and closing, and what each leaves behind: whether the
// number is still open and whether the record number moved on.

#include <gtest/gtest.h>

#include <string>

#include "files_fixture.h"

namespace kvelit::files::testing {
namespace {

// Provokes errors in reading, writing, opening and closing, then checks the error raised, the
// state of the number and the bytes on the simulated disk. Lines collect in a buffer of one
// 128-byte record, which goes to DOS when a later line needs room or when the file is closed, so a
// fault often surfaces one call after the line it hits. Two kinds of fault are injected: a write
// status moves the record number on or closes the file, while a critical error leaves the record
// number where it was. Most tests then repeat the call or reuse the number to show what state was
// left.
const std::string fullRecordLine(126, 'a');  // with CR LF, exactly one record

using Failures = SimulatedFiles;

TEST_F(Failures, TheWrongDirection) {
  pc.putFile("DATA.TXT", "in\r\n\x1a");
  files.openInput(1, "DATA.TXT");
  files.openOutput(2, "DATA.001");
  // Reading an output file reports inputPastEnd, while the end test on the same file reports
  // badFileMode; the two calls do not share one error for the wrong direction.
  EXPECT_EQ(errorOf([&] { files.readLine(2); }), error::inputPastEnd);
  EXPECT_EQ(errorOf([&] { files.atEndOfFile(2); }), error::badFileMode);
  EXPECT_EQ(errorOf([&] { files.writeLine(1, "x"); }), error::badFileMode);
  EXPECT_EQ(files.readLine(1), "in");
  files.closeAll();
  // The refused calls left nothing in the buffer. An output file closed without any line still
  // gets its one record.
  EXPECT_EQ(pc.file("DATA.001"), singleRecordOf(""));
}

TEST_F(Failures, NumbersThatAreNotOpen) {
  EXPECT_EQ(errorOf([&] { files.readLine(1); }), error::badFileNumber);
  EXPECT_EQ(errorOf([&] { files.atEndOfFile(1); }), error::badFileNumber);
  EXPECT_EQ(errorOf([&] { files.writeLine(2, "x"); }), error::badFileNumber);
  // Closing a number that is not open is ignored, unlike reading, writing or testing for the end,
  // which raise badFileNumber.
  EXPECT_EQ(errorOf([&] { files.closeFile(2); }), std::nullopt);
  EXPECT_EQ(errorOf([&] { files.closeAll(); }), std::nullopt);
  EXPECT_EQ(pc.dosCalls(), 0U);
}

TEST_F(Failures, ReadingPastTheEndGives62) {
  pc.putFile("DATA.TXT", "");
  files.openInput(1, "DATA.TXT");
  EXPECT_EQ(files.atEndOfFile(1), -1);
  EXPECT_EQ(errorOf([&] { files.readLine(1); }), error::inputPastEnd);
  // Running past the end does not close the file; its number stays in use.
  EXPECT_NE(files.find(1), nullptr);
}

// --- write statuses ---

struct StatusCase {
  WriteStatus status;
  runctl::ErrorCode error;
  // False when the failed write also closes the file and frees its number; the test then takes its
  // early return.
  bool staysOpen;
};

// Prints the status as a number, since some cases are built by a cast from plain values.
void PrintTo(const StatusCase& c, std::ostream* out) {
  *out << "status " << static_cast<int>(c.status) << " gives " << c.error;
}

class WriteStatusOutcome : public SimulatedFiles,
                           public ::testing::WithParamInterface<StatusCase> {};

TEST_P(WriteStatusOutcome, ErrorAndState) {
  const StatusCase& c = GetParam();
  files.openOutput(2, "DATA.001");
  pc.injectWriteStatus(WriteFault{"DATA.001", 0, c.status});
  // These 126 characters and CR LF fill record 0 exactly, but it is not written yet. The write,
  // and with it the injected status, comes when the next line needs room.
  files.writeLine(2, fullRecordLine);
  EXPECT_EQ(errorOf([&] { files.writeLine(2, "b"); }), c.error);
  if (!c.staysOpen) {
    // A full disk closes the file and frees its number.
    EXPECT_EQ(files.find(2), nullptr);
    EXPECT_EQ(pc.openHandles(), 0U);
    EXPECT_EQ(errorOf([&] { files.writeLine(2, "c"); }), error::badFileNumber);
    EXPECT_EQ(errorOf([&] { files.closeFile(2); }), std::nullopt);
    // Opening another file under the same number shows that it really is free, not just hidden
    // from the lookup.
    files.openOutput(2, "DATA.002");
    EXPECT_NE(files.find(2), nullptr);
    return;
  }
  // The record number moved on; the record that failed stays a gap of zeros.
  ASSERT_NE(files.find(2), nullptr);
  EXPECT_EQ(recordNumber(2), 1U);
  // The line "b", whose call raised the error, was not stored, so the second record begins with
  // "c".
  files.writeLine(2, "c");
  files.closeFile(2);
  const auto file = pc.file("DATA.001");
  ASSERT_TRUE(file);
  // Two records: number 0, which failed, and number 1, written by the close.
  ASSERT_EQ(file->size(), 256U);
  EXPECT_EQ(Bytes(file->begin(), file->begin() + 128), Bytes(128, 0));
  EXPECT_EQ(Bytes(file->begin() + 128, file->begin() + 132), bytesOf("c\r\n\x1a"));
}

// Only status3 and status5 leave the file open in these cases. The cast values 4 and 0xFF come out
// like diskFull and segmentWrap: the error is diskFull and the file is closed.
INSTANTIATE_TEST_SUITE_P(
    Statuses, WriteStatusOutcome,
    ::testing::Values(StatusCase{WriteStatus::status3, error::deviceIoError, true},
                      StatusCase{WriteStatus::status5, error::tooManyFiles, true},
                      StatusCase{WriteStatus::diskFull, error::diskFull, false},
                      StatusCase{WriteStatus::segmentWrap, error::diskFull, false},
                      StatusCase{static_cast<WriteStatus>(4), error::diskFull, false},
                      StatusCase{static_cast<WriteStatus>(0xFF), error::diskFull, false}));

TEST_F(Failures, AFullDiskKeepsTheRecordsBeforeIt) {
  // Room for two records. The second and third lines push out records 0 and 1, and "more" pushes
  // out record 2, which no longer fits. The file keeps its 256 bytes, without an end-of-file byte.
  pc.setDiskCapacity(256);
  files.openOutput(2, "DATA.001");
  files.writeLine(2, fullRecordLine);
  files.writeLine(2, fullRecordLine);
  files.writeLine(2, fullRecordLine);
  EXPECT_EQ(errorOf([&] { files.writeLine(2, "more"); }), error::diskFull);
  EXPECT_EQ(files.find(2), nullptr);
  EXPECT_EQ(pc.file("DATA.001"),
            bytesOf(std::string(fullRecordLine + "\r\n") + fullRecordLine + "\r\n"));
}

TEST_F(Failures, AFullDiskAtTheCloseFreesTheNumber) {
  files.openOutput(2, "DATA.001");
  pc.injectWriteStatus(WriteFault{"DATA.001", 0, WriteStatus::diskFull});
  // Too short to fill a record, so the line waits in the buffer and the fault is first met by the
  // write that the close makes.
  files.writeLine(2, "abc");
  EXPECT_EQ(errorOf([&] { files.closeFile(2); }), error::diskFull);
  EXPECT_EQ(files.find(2), nullptr);
  EXPECT_EQ(pc.openHandles(), 0U);
  // The lookup no longer finds the number, but its entry stays in the list as unusable until
  // closeAll removes it.
  EXPECT_TRUE(files.openFiles().front().mode == FileMode::unusable);
  files.closeAll();
  EXPECT_TRUE(files.openFiles().empty());
}

// --- critical errors ---

struct CriticalCase {
  platform::CriticalError dosError;
  runctl::ErrorCode error;
};

void PrintTo(const CriticalCase& c, std::ostream* out) {
  *out << "DOS error " << static_cast<int>(c.dosError) << " gives " << c.error;
}

class CriticalErrorCode : public SimulatedFiles,
                          public ::testing::WithParamInterface<CriticalCase> {};

// The injected error strikes one call only, so the second open of the same file gets through and
// shows that the number was free.
TEST_P(CriticalErrorCode, DuringAnOpenLeavesTheNumberFree) {
  pc.putFile("DATA.TXT", "x\r\n\x1a");
  pc.injectCriticalError(CriticalFault{DosCall::open, "DATA.TXT", GetParam().dosError});
  EXPECT_EQ(errorOf([&] { files.openInput(1, "DATA.TXT"); }), GetParam().error);
  EXPECT_EQ(files.find(1), nullptr);
  files.openInput(1, "DATA.TXT");
  EXPECT_EQ(files.readLine(1), "x");
}

TEST_P(CriticalErrorCode, DuringAWriteDropsThatRecord) {
  files.openOutput(2, "DATA.001");
  files.writeLine(2, fullRecordLine);
  pc.injectCriticalError(CriticalFault{DosCall::write, "DATA.001", GetParam().dosError});
  EXPECT_EQ(errorOf([&] { files.writeLine(2, "b"); }), GetParam().error);
  ASSERT_NE(files.find(2), nullptr);
  // Unlike a write status, a critical error does not move the record number on, and the buffer
  // counts as empty again. Both the full record and the line "b" are lost.
  EXPECT_EQ(recordNumber(2), 0U);
  EXPECT_EQ(files.find(2)->filled, 0);
  // The next record takes the place of the dropped one; the buffer's old bytes follow the
  // end-of-file byte.
  files.writeLine(2, "c");
  files.closeFile(2);
  // One record: 4 new bytes, then the 122 letters left from the old line's 126, then its CR LF,
  // 128 in all. Emptying the buffer resets its fill count and does not clear its bytes.
  Bytes expected = bytesOf("c\r\n\x1a" + fullRecordLine.substr(4) + "\r\n");
  EXPECT_EQ(pc.file("DATA.001"), expected);
}

// Write protection and a drive that is not ready have errors of their own; the other three share
// diskMediaError.
INSTANTIATE_TEST_SUITE_P(
    DosErrors, CriticalErrorCode,
    ::testing::Values(
        CriticalCase{platform::CriticalError::writeProtected, error::diskWriteProtect},
        CriticalCase{platform::CriticalError::driveNotReady, error::diskNotReady},
        CriticalCase{platform::CriticalError::unknownUnit, error::diskMediaError},
        CriticalCase{platform::CriticalError::dataError, error::diskMediaError},
        CriticalCase{platform::CriticalError::generalFailure, error::diskMediaError}));

// Opening for output deletes the old file before it creates the new one. When the delete fails the
// open ends there, so the old contents survive.
TEST_F(Failures, CriticalErrorDuringTheDeleteLeavesTheOldFileAndTheNumberFree) {
  pc.putFile("DATA.001", "old");
  pc.injectCriticalError(
      CriticalFault{DosCall::remove, "DATA.001", platform::CriticalError::writeProtected});
  EXPECT_EQ(errorOf([&] { files.openOutput(2, "DATA.001"); }), error::diskWriteProtect);
  EXPECT_EQ(files.find(2), nullptr);
  EXPECT_EQ(pc.file("DATA.001"), bytesOf("old"));
  EXPECT_EQ(pc.openHandles(), 0U);
}

TEST_F(Failures, CriticalErrorDuringTheCreateLeavesTheNumberFree) {
  pc.putFile("DATA.001", "old");
  pc.injectCriticalError(
      CriticalFault{DosCall::create, "DATA.001", platform::CriticalError::driveNotReady});
  EXPECT_EQ(errorOf([&] { files.openOutput(2, "DATA.001"); }), error::diskNotReady);
  EXPECT_EQ(files.find(2), nullptr);
  EXPECT_FALSE(pc.file("DATA.001").has_value());  // the delete had been done
  files.openOutput(2, "DATA.001");
  EXPECT_NE(files.find(2), nullptr);
}

// Opening for input also reads the first record, and by then the number is already taken. The open
// therefore raises an error and still leaves a file that can be read, and a second open gives
// fileAlreadyOpen.
TEST_F(Failures, CriticalErrorDuringTheFirstReadLeavesTheFileOpenAndReadsItAgain) {
  pc.putFile("DATA.TXT", "first\r\nsecond\r\n\x1a");
  pc.injectCriticalError(
      CriticalFault{DosCall::read, "DATA.TXT", platform::CriticalError::dataError});
  EXPECT_EQ(errorOf([&] { files.openInput(1, "DATA.TXT"); }), error::diskMediaError);
  ASSERT_NE(files.find(1), nullptr);
  EXPECT_EQ(files.find(1)->mode, FileMode::input);
  EXPECT_EQ(recordNumber(1), 0U);
  EXPECT_EQ(errorOf([&] { files.openInput(1, "DATA.TXT"); }), error::fileAlreadyOpen);
  // The end test needs a record, so it repeats the read that failed.
  EXPECT_EQ(files.atEndOfFile(1), 0);
  EXPECT_EQ(files.readLine(1), "first");
  EXPECT_EQ(files.readLine(1), "second");
  EXPECT_EQ(files.atEndOfFile(1), -1);
}

TEST_F(Failures, CriticalErrorDuringALaterReadReadsTheSameRecordAgain) {
  pc.putFile("DATA.TXT", fullRecordLine + "\r\nsecond\r\n\x1a");
  pc.injectCriticalError(
      CriticalFault{DosCall::read, "DATA.TXT", platform::CriticalError::driveNotReady, 1});
  files.openInput(1, "DATA.TXT");
  EXPECT_EQ(files.readLine(1), fullRecordLine);
  // The first line used up all 128 bytes of record 0, and reading it did not fetch the next one.
  // The end test has to, and meets the fault.
  EXPECT_EQ(errorOf([&] { files.atEndOfFile(1); }), error::diskNotReady);
  EXPECT_EQ(recordNumber(1), 1U);
  EXPECT_EQ(files.atEndOfFile(1), 0);
  // For input the record number counts the records read: still 1 after the failure, 2 once the
  // repeated read succeeds.
  EXPECT_EQ(recordNumber(1), 2U);
  EXPECT_EQ(files.readLine(1), "second");
}

TEST_F(Failures, CriticalErrorWhileReadingALineReadsTheSameRecordAgain) {
  pc.putFile("DATA.TXT", fullRecordLine + "\r\nsecond\r\n\x1a");
  pc.injectCriticalError(
      CriticalFault{DosCall::read, "DATA.TXT", platform::CriticalError::generalFailure, 1});
  files.openInput(1, "DATA.TXT");
  EXPECT_EQ(files.readLine(1), fullRecordLine);
  // The same fault met by readLine itself, without an end test before it.
  EXPECT_EQ(errorOf([&] { files.readLine(1); }), error::diskMediaError);
  EXPECT_EQ(files.readLine(1), "second");
}

// The read of the next record in the middle of a line: the caller's line is not touched, the
// bytes already taken from the record before stay taken, and the next try reads that record
// again and goes on from there.
TEST_F(Failures, CriticalErrorInTheMiddleOfALineLeavesTheCallersLine) {
  pc.putFile("DATA.TXT", "ab\r\n" + std::string(200, 'x') + "\r\nend\r\n\x1a");
  pc.injectCriticalError(
      CriticalFault{DosCall::read, "DATA.TXT", platform::CriticalError::generalFailure, 1});
  files.openInput(1, "DATA.TXT");
  LineBlock line;
  files.readLine(1, line);
  EXPECT_EQ(line.text(), "ab");
  EXPECT_EQ(errorOf([&] { files.readLine(1, line); }), error::diskMediaError);
  EXPECT_EQ(line.text(), "ab");
  // The failed read was not counted, so the next try asks for the second record again.
  EXPECT_EQ(recordNumber(1), 1U);
  files.readLine(1, line);
  // Record 0 holds "ab", CR LF and 124 of the 200 letters. Those went with the failed try, so this
  // line has the 76 that stand in the second record.
  EXPECT_EQ(line.text(), std::string(200 - 124, 'x'));
  EXPECT_EQ(files.readLine(1), "end");
}

TEST_F(Failures, CriticalErrorDuringTheCloseLeavesTheFileOpen) {
  files.openOutput(2, "DATA.001");
  files.writeLine(2, "abc");
  pc.injectCriticalError(
      CriticalFault{DosCall::close, "DATA.001", platform::CriticalError::writeProtected});
  EXPECT_EQ(errorOf([&] { files.closeFile(2); }), error::diskWriteProtect);
  ASSERT_NE(files.find(2), nullptr);
  // The close writes the last record before it asks DOS to close the file, so the data is complete
  // although the close failed.
  EXPECT_EQ(pc.file("DATA.001"), singleRecordOf("abc\r\n"));
  files.closeFile(2);
  EXPECT_EQ(files.find(2), nullptr);
  EXPECT_EQ(pc.openHandles(), 0U);
}

TEST_F(Failures, CriticalErrorDuringTheFinalWriteOfACloseLeavesTheFileOpen) {
  files.openOutput(2, "DATA.001");
  files.writeLine(2, "abc");
  pc.injectCriticalError(
      CriticalFault{DosCall::write, "DATA.001", platform::CriticalError::generalFailure});
  EXPECT_EQ(errorOf([&] { files.closeFile(2); }), error::diskMediaError);
  ASSERT_NE(files.find(2), nullptr);
  // The record was dropped and not counted, so the second close writes at the start of the file
  // again.
  EXPECT_EQ(recordNumber(2), 0U);
  files.closeFile(2);
  // The buffer counts as empty after the failure, so the second close puts its end-of-file byte at
  // position 0, over the "a".
  Bytes expected = bytesOf("\x1a");
  expected.resize(128, 0);
  expected[1] = 'b';  // the dropped record's bytes behind the end-of-file byte
  expected[2] = 'c';
  expected[3] = 0x0D;
  expected[4] = 0x0A;
  // The end-of-file byte that the first close had added behind the line before its write failed.
  expected[5] = 0x1A;
  EXPECT_EQ(pc.file("DATA.001"), expected);
}

TEST_F(Failures, CriticalErrorDuringTheCloseAfterAFullDiskStillFreesTheNumber) {
  files.openOutput(2, "DATA.001");
  pc.injectWriteStatus(WriteFault{"DATA.001", 0, WriteStatus::diskFull});
  pc.injectCriticalError(
      CriticalFault{DosCall::close, "DATA.001", platform::CriticalError::driveNotReady});
  files.writeLine(2, fullRecordLine);
  // The full disk makes the file layer close the file, and that close fails in turn. The caller
  // gets the error of the close, diskNotReady, in place of diskFull, and the number is freed all
  // the same.
  EXPECT_EQ(errorOf([&] { files.writeLine(2, "x"); }), error::diskNotReady);
  EXPECT_EQ(files.find(2), nullptr);
}

}  // namespace
}  // namespace kvelit::files::testing
