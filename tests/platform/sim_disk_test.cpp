// The simulated disks through the DOS file control block calls: the results the file layer
// relies on, and the faults tests can arrange.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>

#include "platform/sim/simulated_pc.h"
#include "sim_recording_program.h"

namespace kvelit::platform::sim {
namespace {

using testing::Abandoned;
using testing::RecordingProgram;

using Bytes = std::vector<std::uint8_t>;

// Makes a control block that is not open yet. Name and extension are left-justified in fields
// filled with spaces, so a short name is padded and an empty extension stays all blank. Drive 0
// stands for the current drive, 1 for A. The letters keep the case they are given in, which lets
// the tests try lower-case names.
FileControlBlock block(std::string_view name, std::string_view extension, std::uint8_t drive = 0) {
  FileControlBlock fcb;
  fcb.drive = drive;
  fcb.name.fill(' ');
  fcb.extension.fill(' ');
  // A longer name is a mistake of the test; bounding the copies keeps it from writing past
  // the fields (and tells GCC so, which otherwise warns of a possible overflow).
  EXPECT_LE(name.size(), fcb.name.size()) << name;
  EXPECT_LE(extension.size(), fcb.extension.size()) << extension;
  std::copy_n(name.begin(), std::min(name.size(), fcb.name.size()), fcb.name.begin());
  std::copy_n(extension.begin(), std::min(extension.size(), fcb.extension.size()),
              fcb.extension.begin());
  return fcb;
}

// The byte at offset i is i + 1, wrapping after 255: offset 127 holds 128, offset 255 holds 0.
// Neighbouring records therefore differ (record 0 starts with 1, record 1 with 129), and a read
// from the wrong one of them shows. Starting at 1 keeps the first bytes apart from zero fill.
Bytes counting(std::size_t size) {
  Bytes bytes(size);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
  return bytes;
}

class SimDisk : public ::testing::Test {
 protected:
  // Set in the constructor body, when both members exist: area is the buffer that random reads
  // fill and random writes take their record from, until a test sets another.
  SimDisk() { pc.setTransferAddress(area); }

  // Creates NAME.EXT and writes the given records, each filled with its own number plus one.
  FileControlBlock written(std::string_view name, std::string_view extension, int records) {
    // The file is left open, since createFile opens it; with records 0 the result is an open,
    // empty file. Each call made here also counts as a DOS call, one for the create and one per
    // record, which the tests that count calls depend on.
    FileControlBlock fcb = block(name, extension);
    EXPECT_EQ(pc.createFile(fcb), FcbResult::ok);
    for (int record = 0; record < records; ++record) {
      area.fill(static_cast<std::uint8_t>(record + 1));
      // A random write does not advance the record number, so it is set for each record.
      fcb.randomRecord = static_cast<std::uint32_t>(record);
      EXPECT_EQ(pc.randomWrite(fcb), WriteStatus::written);
    }
    // The returned copy carries the handle, so the caller can go on reading, writing and closing
    // with it. randomRecord stays at the last record written.
    return fcb;
  }

  SimulatedPc pc;
  std::array<std::uint8_t, recordSize> area{};
};

TEST_F(SimDisk, OpenFindsOnlyExistingFilesRegardlessOfCase) {
  pc.putFile("data.txt", "hello");
  // The extension TX is only the beginning of TXT; a partial match must not open the file.
  FileControlBlock missing = block("DATA", "TX");
  EXPECT_EQ(pc.openFile(missing), FcbResult::failed);
  FileControlBlock upper = block("DATA", "TXT");
  FileControlBlock mixed = block("Data", "tXt");
  EXPECT_EQ(pc.openFile(upper), FcbResult::ok);
  EXPECT_EQ(pc.openFile(mixed), FcbResult::ok);
  // Each open gets a handle of its own, even for the same file, so closing one block leaves the
  // other open.
  EXPECT_NE(upper.dosHandle, mixed.dosHandle);
  EXPECT_EQ(pc.openHandles(), 2U);
  EXPECT_EQ(pc.closeFile(upper), FcbResult::ok);
  EXPECT_EQ(pc.closeFile(mixed), FcbResult::ok);
  EXPECT_EQ(pc.openHandles(), 0U);
  EXPECT_EQ(pc.closeFile(mixed), FcbResult::failed);  // nothing left to close
  EXPECT_TRUE(pc.file("DATA.TXT").has_value());
}

TEST_F(SimDisk, BlankExtensionNamesAFileWithoutADot) {
  pc.putFile("README", "x");
  FileControlBlock fcb = block("README", "");
  EXPECT_EQ(pc.openFile(fcb), FcbResult::ok);
}

TEST_F(SimDisk, CreateMakesTheFileEmptyReplacingOneThatExists) {
  pc.putFile("PIECE.001", "old contents");
  FileControlBlock replaced = block("PIECE", "001");
  FileControlBlock fresh = block("piece", "002");
  EXPECT_EQ(pc.createFile(replaced), FcbResult::ok);
  EXPECT_EQ(pc.createFile(fresh), FcbResult::ok);
  // file() gives an optional, so comparing it with empty Bytes also proves that the file exists: a
  // missing file would not be equal.
  EXPECT_EQ(pc.file("PIECE.001"), Bytes{});
  EXPECT_EQ(pc.file("PIECE.002"), Bytes{});
  // Lookups ignore case, but a new file is listed in the spelling of the block that created it.
  EXPECT_EQ(pc.fileNames(), (std::vector<std::string>{"PIECE.001", "piece.002"}));
  EXPECT_EQ(pc.openHandles(), 2U);  // create opens the file
}

TEST_F(SimDisk, DeleteRemovesOnlyThatExactName) {
  pc.putFile("A.TXT", "a");
  pc.putFile("AB.TXT", "ab");
  // The question mark is not a wildcard here: as one it could match AB.TXT. The call fails and
  // both files stay.
  FileControlBlock pattern = block("A?", "TXT");
  EXPECT_EQ(pc.deleteFile(pattern), FcbResult::failed);
  FileControlBlock exact = block("a", "txt");
  EXPECT_EQ(pc.deleteFile(exact), FcbResult::ok);
  EXPECT_EQ(pc.deleteFile(exact), FcbResult::failed);
  EXPECT_EQ(pc.fileNames(), std::vector<std::string>{"AB.TXT"});
}

struct ReadCase {
  std::size_t fileSize;
  std::uint32_t record;
  ReadStatus status;
  std::size_t bytesRead;  // from offset record * 128 of the file; the rest of the area is zero
};

class SimDiskRead : public SimDisk, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SimDiskRead, ReadsOneRecordZeroFillingAPartialOne) {
  const auto& c = GetParam();
  const Bytes contents = counting(c.fileSize);
  pc.putFile("IN.TXT", contents);
  FileControlBlock fcb = block("IN", "TXT");
  ASSERT_EQ(pc.openFile(fcb), FcbResult::ok);
  // Filled with a value other than zero first, so that the zeros expected after a partial record
  // must come from the read and not from the area's initial state.
  area.fill(0xEE);
  fcb.randomRecord = c.record;
  EXPECT_EQ(pc.randomRead(fcb), c.status);
  // The read leaves the record number alone, so a caller reading in sequence has to advance it.
  EXPECT_EQ(fcb.randomRecord, c.record);
  // Leaves before the copy below, whose start offset, record * 128, can lie far beyond the end of
  // contents in these cases.
  if (c.status == ReadStatus::endOfFile) {
    return;
  }
  Bytes expected(recordSize, 0);
  std::copy_n(contents.begin() + static_cast<std::ptrdiff_t>(c.record * recordSize), c.bytesRead,
              expected.begin());
  EXPECT_EQ(Bytes(area.begin(), area.end()), expected);
}

// A file of 300 bytes has two full records and 300 - 2 * 128 = 44 bytes of a third. One of 256
// bytes ends exactly on a record boundary, so record 2 is end of file and not an empty partial
// record. Record 70000 is a number that does not fit in 16 bits.
INSTANTIATE_TEST_SUITE_P(Cases, SimDiskRead,
                         ::testing::Values(ReadCase{128, 0, ReadStatus::fullRecord, 128},
                                           ReadCase{300, 1, ReadStatus::fullRecord, 128},
                                           ReadCase{300, 2, ReadStatus::partialRecord, 44},
                                           ReadCase{7, 0, ReadStatus::partialRecord, 7},
                                           ReadCase{0, 0, ReadStatus::endOfFile, 0},
                                           ReadCase{256, 2, ReadStatus::endOfFile, 0},
                                           ReadCase{100, 70000, ReadStatus::endOfFile, 0}));

TEST_F(SimDisk, ReadsGoToTheLatestTransferArea) {
  pc.putFile("IN.TXT", counting(128));
  FileControlBlock fcb = block("IN", "TXT");
  pc.openFile(fcb);
  std::array<std::uint8_t, recordSize> other{};
  // From here on reads fill this buffer. Its last byte becomes 128, the counting value at offset
  // 127, while area keeps its initial zeros.
  pc.setTransferAddress(other);
  EXPECT_EQ(pc.randomRead(fcb), ReadStatus::fullRecord);
  EXPECT_EQ(other[127], 128);
  EXPECT_EQ(area[127], 0);
}

TEST_F(SimDisk, WritesStoreWholeRecordsAndFillGapsWithZeros) {
  FileControlBlock fcb = written("OUT", "001", 1);
  area.fill(0x42);
  // Record 3 starts at 3 * 128 = 384, but the file ends at 128. The write has to extend it to 512
  // bytes and leave 256 bytes of zeros between.
  fcb.randomRecord = 3;
  EXPECT_EQ(pc.randomWrite(fcb), WriteStatus::written);
  EXPECT_EQ(fcb.randomRecord, 3U);
  // Record 0 as written, records 1 and 2 the zeros of the gap, record 3 the new one.
  Bytes expected(512, 0);
  std::fill_n(expected.begin(), 128, std::uint8_t{1});
  std::fill_n(expected.begin() + 384, 128, std::uint8_t{0x42});
  EXPECT_EQ(pc.file("OUT.001"), expected);
  area.fill(0x07);
  fcb.randomRecord = 1;  // into the gap: the file does not grow
  EXPECT_EQ(pc.randomWrite(fcb), WriteStatus::written);
  EXPECT_EQ(pc.file("OUT.001")->size(), 512U);
  EXPECT_EQ((*pc.file("OUT.001"))[128], 0x07);
}

TEST_F(SimDisk, FullDiskRefusesAWriteThatWouldGrowIt) {
  pc.putFile("OTHER.TXT", counting(100));
  // Capacity is counted in bytes over all files of the disk: the 100 of the other file and two
  // records of 128 fill it exactly, so a third record has no room.
  pc.setDiskCapacity(100 + 256);
  FileControlBlock fcb = written("OUT", "001", 2);
  area.fill(9);
  fcb.randomRecord = 2;
  EXPECT_EQ(pc.randomWrite(fcb), WriteStatus::diskFull);
  // A refused write stores no part of its record; the file keeps its two records.
  EXPECT_EQ(pc.file("OUT.001")->size(), 256U);
  fcb.randomRecord = 0;  // rewriting in place still fits
  EXPECT_EQ(pc.randomWrite(fcb), WriteStatus::written);
  EXPECT_EQ((*pc.file("OUT.001"))[0], 9);
}

TEST_F(SimDisk, InjectedWriteStatusStrikesThatRecordOnce) {
  // The fault is arranged before the file exists and names it in lower case; it is matched by name
  // and record when the write comes. Record 0, written by the helper below, passes untouched.
  pc.injectWriteStatus(WriteFault{"out.001", 1, WriteStatus::status3});
  FileControlBlock fcb = written("OUT", "001", 1);
  area.fill(5);
  fcb.randomRecord = 1;
  EXPECT_EQ(pc.randomWrite(fcb), WriteStatus::status3);
  // The struck write stored nothing, so the file still has one record. The same write repeated
  // finds the fault used up and grows the file to 256 bytes.
  EXPECT_EQ(pc.file("OUT.001")->size(), 128U);
  EXPECT_EQ(pc.randomWrite(fcb), WriteStatus::written);
  EXPECT_EQ(pc.file("OUT.001")->size(), 256U);
}

TEST_F(SimDisk, RefusedCreateAndFullDirectoryFail) {
  pc.refuseCreate("NO.TXT");
  FileControlBlock refused = block("no", "txt");
  EXPECT_EQ(pc.createFile(refused), FcbResult::failed);
  pc.putFile("ONE.TXT", "1");
  // ONE.TXT already takes one of the two entries, which leaves room for a single new name.
  pc.setDirectoryCapacity(2);
  FileControlBlock second = block("TWO", "TXT");
  FileControlBlock third = block("THREE", "TXT");
  FileControlBlock again = block("ONE", "TXT");
  EXPECT_EQ(pc.createFile(second), FcbResult::ok);
  EXPECT_EQ(pc.createFile(third), FcbResult::failed);
  EXPECT_EQ(pc.createFile(again), FcbResult::ok);  // replacing needs no new entry
  EXPECT_EQ(pc.fileNames(), (std::vector<std::string>{"ONE.TXT", "TWO.TXT"}));
  // The handles belong to the two files created after the limit was set, TWO.TXT and ONE.TXT
  // again. Creates that failed leave none open.
  EXPECT_EQ(pc.openHandles(), 2U);
}

TEST_F(SimDisk, DrivesAreIndependentAndZeroIsTheCurrentOne) {
  // Two numberings meet here. The current drive counts from 0, so 1 is B; control blocks, putFile,
  // file and fileNames count from 1, so 1 is A and 2 is B, with 0 for the current drive.
  SimulatedPc onB(Config{.currentDrive = 1});
  EXPECT_EQ(onB.getCurrentDrive(), 1);
  onB.putFile("X.TXT", "on A", 1);
  onB.putFile("X.TXT", "on B");
  FileControlBlock onA = block("X", "TXT", 1);
  FileControlBlock current = block("X", "TXT", 0);
  FileControlBlock onY = block("X", "TXT", 25);
  EXPECT_EQ(onB.openFile(onA), FcbResult::ok);
  // The open fails because the file is not on that drive, not because the drive is missing: the
  // create further down succeeds on it.
  EXPECT_EQ(onB.openFile(onY), FcbResult::failed);
  EXPECT_EQ(onB.deleteFile(current), FcbResult::ok);
  // The delete through drive 0 took the file from B, the current drive, and left the one of the
  // same name on A.
  EXPECT_FALSE(onB.file("X.TXT", 2).has_value());
  EXPECT_EQ(onB.file("X.TXT", 1), Bytes({'o', 'n', ' ', 'A'}));
  EXPECT_EQ(onB.createFile(onY), FcbResult::ok);
  EXPECT_EQ(onB.fileNames(25), std::vector<std::string>{"X.TXT"});
}

TEST_F(SimDisk, DeletedFileStaysReadableThroughItsOpenHandle) {
  pc.putFile("IN.TXT", counting(10));
  FileControlBlock reader = block("IN", "TXT");
  FileControlBlock remover = block("IN", "TXT");
  pc.openFile(reader);
  EXPECT_EQ(pc.deleteFile(remover), FcbResult::ok);
  // Deleting removes the name from the directory, but the open handle keeps the contents: all 10
  // bytes are read, and the rest of the record is zero filled.
  EXPECT_EQ(pc.randomRead(reader), ReadStatus::partialRecord);
  EXPECT_EQ(area[9], 10);
  EXPECT_TRUE(pc.fileNames().empty());
}

TEST_F(SimDisk, CountsTheCallsThatReachTheDisk) {
  FileControlBlock fcb = written("OUT", "TXT", 2);  // create and two writes
  pc.getCurrentDrive();
  pc.setTransferAddress(area);
  pc.randomRead(fcb);
  pc.closeFile(fcb);
  // One create, two writes, one read and one close. Asking for the current drive and setting the
  // transfer address are not counted, neither here nor in the fixture's constructor.
  EXPECT_EQ(pc.dosCalls(), 5U);
}

class SimDiskFaults : public SimDisk {
 protected:
  // A separate step and not part of the constructor, because one test needs the machine without a
  // handler. It takes both parts: the object that receives the entries, and the vectors that point
  // to the program's entries. Once installed, a critical error leaves the struck call as an
  // Abandoned exception.
  void installHandler() {
    pc.memory.setProgramInterrupts(&program);
    pc.memory.writeVector(vector::criticalError, programAddress(ProgramEntry::criticalError));
    pc.memory.writeVector(vector::breakKey, programAddress(ProgramEntry::breakKey));
  }

  // Stamps each entry with the virtual time. The clock reads pc, a member of the base class and so
  // built before this one.
  RecordingProgram program{[this] { return pc.now(); }};
};

TEST_F(SimDiskFaults, WithoutAHandlerTheStruckCallSimplyFails) {
  pc.putFile("IN.TXT", counting(128));
  FileControlBlock in = block("IN", "TXT");
  ASSERT_EQ(pc.openFile(in), FcbResult::ok);
  FileControlBlock out = written("OUT", "TXT", 0);
  // Armed only after both files are open, or the setup itself would use up the open and create
  // faults. There is one fault for each kind of call, so the order of the calls below does not
  // matter.
  for (const auto call : {DosCall::open, DosCall::create, DosCall::remove, DosCall::read,
                          DosCall::write, DosCall::close}) {
    pc.injectCriticalError(CriticalFault{call, "", CriticalError::driveNotReady});
  }
  FileControlBlock other = block("IN", "TXT");
  EXPECT_EQ(pc.openFile(other), FcbResult::failed);
  FileControlBlock created = block("NEW", "TXT");
  EXPECT_EQ(pc.createFile(created), FcbResult::failed);
  EXPECT_EQ(pc.deleteFile(other), FcbResult::failed);
  area.fill(0xEE);
  // Without a handler a fault looks like an ordinary failure: a read reports end of file, a write
  // a full disk, the other calls failed. The area is not touched, not even zero filled.
  EXPECT_EQ(pc.randomRead(in), ReadStatus::endOfFile);
  EXPECT_EQ(area[0], 0xEE);
  EXPECT_EQ(pc.randomWrite(out), WriteStatus::diskFull);
  EXPECT_EQ(pc.closeFile(out), FcbResult::failed);
  EXPECT_EQ(pc.fileNames(), (std::vector<std::string>{"IN.TXT", "OUT.TXT"}));
  EXPECT_EQ(pc.file("OUT.TXT"), Bytes{});
  // The failed close kept its handle, so both files are still open and the close can be tried
  // again.
  EXPECT_EQ(pc.openHandles(), 2U);
  EXPECT_EQ(pc.closeFile(out), FcbResult::ok);  // each fault struck once
}

struct AbandonCase {
  DosCall call;
  CriticalError error;
};

class SimDiskAbandon : public SimDiskFaults, public ::testing::WithParamInterface<AbandonCase> {};

TEST_P(SimDiskAbandon, TheProgramsHandlerAbandonsTheCallBeforeItDoesAnything) {
  installHandler();
  pc.putFile("DATA.001", counting(128));
  FileControlBlock fcb = block("DATA", "001");
  // These calls work through a handle, so the file is opened before the fault is armed. Open,
  // create and remove need only the name.
  if (GetParam().call == DosCall::read || GetParam().call == DosCall::write ||
      GetParam().call == DosCall::close) {
    ASSERT_EQ(pc.openFile(fcb), FcbResult::ok);
    // The file has only record 0, so a write that went ahead would grow it and fail the comparison
    // of contents below.
    fcb.randomRecord = 1;
  }
  const auto handlesBefore = pc.openHandles();
  pc.injectCriticalError(CriticalFault{GetParam().call, "data.001", GetParam().error});
  area.fill(0xEE);
  // The checks come after the try, on one path whatever the call did.
  std::optional<std::uint16_t> abandonedWith;
  try {
    switch (GetParam().call) {
      case DosCall::open:
        pc.openFile(fcb);
        break;
      case DosCall::close:
        pc.closeFile(fcb);
        break;
      case DosCall::remove:
        pc.deleteFile(fcb);
        break;
      case DosCall::create:
        pc.createFile(fcb);
        break;
      case DosCall::read:
        pc.randomRead(fcb);
        break;
      case DosCall::write:
        pc.randomWrite(fcb);
        break;
    }
  } catch (const Abandoned& abandoned) {
    abandonedWith = abandoned.error;
  }
  // Stops the test here if nothing was thrown, since the next line reads the optional's value.
  ASSERT_TRUE(abandonedWith.has_value()) << "the call returned";
  EXPECT_EQ(*abandonedWith, static_cast<std::uint16_t>(GetParam().error));
  // One comparison covers three calls: a remove would leave no file, a create an empty one, a
  // write one of 256 bytes. The handle count covers open and close, the area the read.
  EXPECT_EQ(pc.file("DATA.001"), counting(128));
  EXPECT_EQ(pc.openHandles(), handlesBefore);
  EXPECT_EQ(area[0], 0xEE);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, SimDiskAbandon,
    ::testing::Values(AbandonCase{DosCall::open, CriticalError::driveNotReady},
                      AbandonCase{DosCall::close, CriticalError::generalFailure},
                      AbandonCase{DosCall::remove, CriticalError::writeProtected},
                      AbandonCase{DosCall::create, CriticalError::writeProtected},
                      AbandonCase{DosCall::read, CriticalError::dataError},
                      AbandonCase{DosCall::write, CriticalError::writeFault}));

TEST_F(SimDiskFaults, FaultStrikesOnlyMatchingCallsAfterThoseItLetsThrough) {
  installHandler();
  pc.putFile("A.TXT", counting(300));
  pc.putFile("B.TXT", counting(300));
  FileControlBlock a = block("A", "TXT");
  FileControlBlock b = block("B", "TXT");
  pc.openFile(a);
  pc.openFile(b);
  // The last two numbers are the matching calls to let through, 1, and those to strike after them,
  // 2. Of the four reads of A.TXT the first succeeds, the second and third are abandoned and the
  // fourth succeeds again. The read of B.TXT does not count.
  pc.injectCriticalError(CriticalFault{DosCall::read, "A.TXT", CriticalError::readFault, 1, 2});
  EXPECT_EQ(pc.randomRead(b), ReadStatus::fullRecord);  // another file
  EXPECT_EQ(pc.randomRead(a), ReadStatus::fullRecord);  // let through
  EXPECT_THROW(pc.randomRead(a), Abandoned);
  EXPECT_THROW(pc.randomRead(a), Abandoned);
  EXPECT_EQ(pc.randomRead(a), ReadStatus::fullRecord);
  EXPECT_EQ(program.count(ProgramEntry::criticalError), 2U);
}

TEST_F(SimDiskFaults, BreakCanArriveInsideALaterDosCall) {
  installHandler();
  // Counted from here: the create inside the helper is the first call, the first write the second.
  // The break entry only records and returns, so unlike a critical error it does not abandon the
  // write.
  pc.pressCtrlBreakDuringDosCall(2);
  FileControlBlock fcb = written("OUT", "TXT", 0);
  EXPECT_EQ(program.count(ProgramEntry::breakKey), 0U);
  pc.randomWrite(fcb);
  EXPECT_EQ(program.count(ProgramEntry::breakKey), 1U);
  pc.randomWrite(fcb);
  EXPECT_EQ(program.count(ProgramEntry::breakKey), 1U);
}

}  // namespace
}  // namespace kvelit::platform::sim
