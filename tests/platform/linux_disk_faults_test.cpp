// Failures of the Linux host on drive C: a disk that fills up (a real small tmpfs when running as
// root, the file-size limit otherwise), a read-only file system, and the critical errors with
// and without the program's handler. None of them may pass silently.

#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "disk_host_file.h"
#include "linux_disk_fixture.h"

namespace kvelit::platform::linux_host::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr auto generalFailure = static_cast<std::uint16_t>(CriticalError::generalFailure);
constexpr auto writeProtected = static_cast<std::uint16_t>(CriticalError::writeProtected);

using LinuxDiskFaults = LinuxDiskTest;

std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// Lowers the process's file-size limit for as long as it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
};

class LinuxDiskFull : public LinuxDiskTest {
 protected:
  // What a reader finds in the file while its writer still has it open.
  void expectOnDisk(FileControlBlock reader, const std::string& bytes) {
    ASSERT_EQ(disk().openFile(reader), FcbResult::ok);
    std::string read;
    for (std::uint32_t n = 0; readRecord(reader, n) == ReadStatus::fullRecord; ++n) {
      read.append(area.begin(), area.end());
    }
    EXPECT_EQ(disk().closeFile(reader), FcbResult::ok);
    EXPECT_EQ(read, bytes);
  }

  std::pair<std::uint32_t, WriteStatus> fill(FileControlBlock& fcb, std::uint32_t most) {
    for (std::uint32_t n = 0; n < most; ++n) {
      const WriteStatus status = writeRecord(fcb, n, patternRecord(n));
      if (status != WriteStatus::written) {
        return {n, status};
      }
    }
    return {most, WriteStatus::written};
  }
};

// No space is reserved ahead, so the full disk shows when the write-behind window goes to disk:
// the write that pushed it out, or the next one, says disk full. The piece it cut short is
// removed when it is closed; the piece before keeps every byte.
TEST_F(LinuxDiskFull, ARealDiskFullIsReportedByAWriteAndThePieceItCutShortGoesAtTheClose) {
  if (!runningAsRoot() || !directory.mountTmpfs("size=64k")) {
    GTEST_SKIP() << "a real full disk needs root to mount a small tmpfs";
  }
  restartDisk();
  installHandler();
  writeWholeFile(fcbFor("DATA", "001"), 100);  // 12800 bytes, closed
  FileControlBlock second = fcbFor("DATA", "002");
  ASSERT_EQ(disk().createFile(second), FcbResult::ok);
  const auto [refused, status] = fill(second, 1000);
  EXPECT_EQ(status, WriteStatus::diskFull);
  // More than fits on the disk was accepted, but no more than one window beyond it.
  const auto page = static_cast<std::uint32_t>(::sysconf(_SC_PAGESIZE));
  const auto firstPages = static_cast<std::uint32_t>((100 * recordSize + page - 1) / page * page);
  const std::uint32_t fitting = (64U * 1024U - firstPages) / recordSize;
  EXPECT_GT(refused, fitting);
  EXPECT_LE(refused, fitting + HostFile::writeBufferBytes / recordSize + 1);
  // The file layer closes a file at once after disk full; nothing more is reported, and the
  // piece the full disk cut short goes.
  EXPECT_EQ(disk().closeFile(second), FcbResult::ok);
  EXPECT_EQ(handler.criticalErrors, 0);
  EXPECT_EQ(hostFile("DATA.001"), patternBytes(100));
  EXPECT_THAT(entries(), ElementsAre("DATA.001"));
}

TEST_F(LinuxDiskFull, TheFileSizeLimitRefusesTheRecordThatWouldPassIt) {
  std::uint32_t refused = 0;
  WriteStatus status = WriteStatus::written;
  FileControlBlock piece = fcbFor("DATA", "001");
  {
    const FileSizeLimit limit(10000);
    restartDisk();
    installHandler();
    ASSERT_EQ(disk().createFile(piece), FcbResult::ok);
    std::tie(refused, status) = fill(piece, 1000);
    expectOnDisk(fcbFor("DATA", "001"), patternBytes(refused));
    ASSERT_EQ(disk().closeFile(piece), FcbResult::ok);
  }
  EXPECT_EQ(status, WriteStatus::diskFull);
  EXPECT_EQ(refused, 10000 / recordSize);
  EXPECT_EQ(handler.criticalErrors, 0);
  EXPECT_THAT(entries(), IsEmpty());
}

TEST_F(LinuxDiskFull, ALimitLoweredWhileWritingIsReportedByTheWriteThatMeetsIt) {
  installHandler();
  FileControlBlock piece = fcbFor("DATA", "001");
  ASSERT_EQ(disk().createFile(piece), FcbResult::ok);
  const FileSizeLimit limit(10000);  // the disk does not know of it
  const auto [refused, status] = fill(piece, 1000);
  EXPECT_EQ(status, WriteStatus::diskFull);
  // Only when the first buffer goes to disk does the limit show.
  EXPECT_EQ(refused * recordSize, HostFile::writeBufferBytes);
  EXPECT_EQ(disk().closeFile(piece), FcbResult::ok);
  EXPECT_EQ(handler.criticalErrors, 0);
  EXPECT_THAT(entries(), IsEmpty());
}

// A lack of room met only by the records held back is no critical error: the close fails and
// says why, so that the program can report the full disk as a write would.
TEST_F(LinuxDiskFull, ALimitMetOnlyByTheLastDataFailsTheCloseForLackOfSpace) {
  installHandler();
  FileControlBlock piece = fcbFor("DATA", "001");
  ASSERT_EQ(disk().createFile(piece), FcbResult::ok);
  const FileSizeLimit limit(1000);
  for (std::uint32_t n = 0; n < 10; ++n) {
    ASSERT_EQ(writeRecord(piece, n, patternRecord(n)), WriteStatus::written);
  }
  const std::size_t descriptors = openDescriptors();
  EXPECT_EQ(disk().closeFile(piece), FcbResult::failed);
  EXPECT_EQ(disk().getExtendedError(), ExtendedError::insufficientDiskSpace);
  EXPECT_EQ(handler.criticalErrors, 0);
  // The file is released all the same, and a second close has nothing left to report. What
  // could not be completed is not left behind.
  EXPECT_EQ(openDescriptors(), descriptors - 1);
  EXPECT_EQ(disk().closeFile(piece), FcbResult::failed);
  EXPECT_EQ(handler.criticalErrors, 0);
  EXPECT_THAT(entries(), IsEmpty());
}

TEST_F(LinuxDiskFull, AFailureFoundWhileReadingIsReportedByTheWriterAfterwards) {
  installHandler();
  FileControlBlock writer = fcbFor("DATA", "001");
  ASSERT_EQ(disk().createFile(writer), FcbResult::ok);
  FileControlBlock reader = fcbFor("DATA", "001");
  {
    const FileSizeLimit limit(1000);
    for (std::uint32_t n = 0; n < 10; ++n) {
      ASSERT_EQ(writeRecord(writer, n, patternRecord(n)), WriteStatus::written);
    }
    ASSERT_EQ(disk().openFile(reader), FcbResult::ok);
    // The reader's read puts the writer's records on the disk, as far as the limit lets them.
    EXPECT_EQ(readRecord(reader, 0), ReadStatus::fullRecord);
    EXPECT_EQ(area, patternRecord(0));
  }
  EXPECT_EQ(writeRecord(writer, 10, patternRecord(10)), WriteStatus::diskFull);
  EXPECT_EQ(disk().closeFile(reader), FcbResult::ok);
  EXPECT_EQ(disk().closeFile(writer), FcbResult::ok);
  EXPECT_EQ(handler.criticalErrors, 0);
  EXPECT_THAT(entries(), IsEmpty());
}

TEST_F(LinuxDiskFull, ABrokenFileAnotherProgramPutInItsPlaceStays) {
  installHandler();
  FileControlBlock piece = fcbFor("DATA", "001");
  ASSERT_EQ(disk().createFile(piece), FcbResult::ok);
  {
    const FileSizeLimit limit(10000);  // the disk does not know of it
    EXPECT_EQ(fill(piece, 1000).second, WriteStatus::diskFull);
  }
  putHostFile("theirs", "another program's");
  fs::rename(hostPath("theirs"), hostPath("DATA.001"));
  EXPECT_EQ(disk().closeFile(piece), FcbResult::ok);
  EXPECT_EQ(hostFile("DATA.001"), "another program's");
}

TEST_F(LinuxDiskFaults, AFileMadeButNeverClosedGoesWithTheDiskAndAFileFoundStays) {
  putHostFile("DATA.TXT", "input");
  FileControlBlock input = fcbFor("DATA", "TXT");
  ASSERT_EQ(disk().openFile(input), FcbResult::ok);
  FileControlBlock piece = fcbFor("DATA", "001");
  ASSERT_EQ(disk().createFile(piece), FcbResult::ok);
  ASSERT_EQ(writeRecord(piece, 0, patternRecord(0)), WriteStatus::written);
  FileControlBlock done = fcbFor("DATA", "002");
  writeWholeFile(done, 2);
  restartDisk();
  EXPECT_THAT(entries(), ElementsAre("DATA.002", "DATA.TXT"));
  EXPECT_EQ(hostFile("DATA.002"), patternBytes(2));
  EXPECT_EQ(hostFile("DATA.TXT"), "input");
}

TEST_F(LinuxDiskFaults, AReadOnlyFileSystemIsWriteProtected) {
  if (!runningAsRoot() || !directory.mountTmpfs("size=64k")) {
    GTEST_SKIP() << "a read-only file system needs root to mount a tmpfs";
  }
  putHostFile("DATA.001", "old piece");
  putHostFile("DATA.TXT", "input");
  ASSERT_TRUE(directory.remountReadOnly());
  restartDisk();
  installHandler();
  // The descriptor the disk keeps for watching its directory, from its first look for a name in
  // another case on, is no call's.
  FileControlBlock missing = fcbFor("NONE", "TXT");
  ASSERT_EQ(disk().openFile(missing), FcbResult::failed);
  const std::size_t descriptors = openDescriptors();

  FileControlBlock piece = fcbFor("DATA", "002");
  try {
    disk().createFile(piece);
    ADD_FAILURE() << "create reported nothing";
  } catch (const CriticalErrorRaised& raised) {
    EXPECT_EQ(raised.dosError, writeProtected);
  }
  // An old file is not this run's to delete: refused before the file system is asked.
  FileControlBlock old = fcbFor("data", "001");
  EXPECT_EQ(disk().deleteFile(old), FcbResult::failed);
  EXPECT_EQ(disk().getExtendedError(), ExtendedError::accessDenied);
  EXPECT_EQ(openDescriptors(), descriptors);
  EXPECT_EQ(handler.criticalErrors, 1);

  // Reading goes on as before.
  FileControlBlock input = fcbFor("DATA", "TXT");
  ASSERT_EQ(disk().openFile(input), FcbResult::ok);
  EXPECT_EQ(readRecord(input, 0), ReadStatus::partialRecord);
  EXPECT_EQ(disk().closeFile(input), FcbResult::ok);
  EXPECT_THAT(entries(), ElementsAre("DATA.001", "DATA.TXT"));
}

TEST_F(LinuxDiskFaults, DeletingItsOwnFileOnAFileSystemMadeReadOnlyIsWriteProtected) {
  if (!runningAsRoot() || !directory.mountTmpfs("size=64k")) {
    GTEST_SKIP() << "a read-only file system needs root to mount a tmpfs";
  }
  restartDisk();
  installHandler();
  FileControlBlock piece = fcbFor("DATA", "001");
  writeWholeFile(piece, 1);
  ASSERT_TRUE(directory.remountReadOnly());
  try {
    disk().deleteFile(piece);
    ADD_FAILURE() << "delete reported nothing";
  } catch (const CriticalErrorRaised& raised) {
    EXPECT_EQ(raised.dosError, writeProtected);
  }
  EXPECT_EQ(disk().getExtendedError(), ExtendedError::writeProtect);
  EXPECT_EQ(hostFile("DATA.001"), patternBytes(1));
}

// Vector 24h leads nowhere: each critical error simply makes its call fail.
TEST_F(LinuxDiskFaults, WithoutTheProgramsHandlerTheCallsFail) {
  putHostFile("DATA.TXT", "input");
  FileControlBlock input = fcbFor("DATA", "TXT");
  ASSERT_EQ(disk().openFile(input), FcbResult::ok);
  EXPECT_EQ(writeRecord(input, 0, patternRecord(0)), WriteStatus::diskFull);
  ASSERT_EQ(disk().closeFile(input), FcbResult::ok);
  EXPECT_EQ(readRecord(input, 0), ReadStatus::endOfFile);
  EXPECT_EQ(writeRecord(input, 0, patternRecord(0)), WriteStatus::diskFull);
  EXPECT_EQ(hostFile("DATA.TXT"), "input");
}

TEST_F(LinuxDiskFaults, WithoutTheProgramsHandlerAReadOnlyFileSystemMakesTheCallsFail) {
  if (!runningAsRoot() || !directory.mountTmpfs("size=64k")) {
    GTEST_SKIP() << "a read-only file system needs root to mount a tmpfs";
  }
  putHostFile("DATA.001", "old piece");
  ASSERT_TRUE(directory.remountReadOnly());
  restartDisk();
  FileControlBlock piece = fcbFor("DATA", "002");
  EXPECT_EQ(disk().createFile(piece), FcbResult::failed);
  FileControlBlock old = fcbFor("DATA", "001");
  EXPECT_EQ(disk().deleteFile(old), FcbResult::failed);
  EXPECT_THAT(entries(), ElementsAre("DATA.001"));
  EXPECT_EQ(hostFile("DATA.001"), "old piece");
}

TEST_F(LinuxDiskFaults, AFileFoundByOpenIsNeverWritten) {
  installHandler();
  putHostFile("DATA.TXT", "input");
  FileControlBlock input = fcbFor("DATA", "TXT");
  ASSERT_EQ(disk().openFile(input), FcbResult::ok);
  try {
    writeRecord(input, 0, patternRecord(0));
    ADD_FAILURE() << "the write reported nothing";
  } catch (const CriticalErrorRaised& raised) {
    EXPECT_EQ(raised.dosError, writeProtected);
  }
  EXPECT_EQ(disk().closeFile(input), FcbResult::ok);
  EXPECT_EQ(hostFile("DATA.TXT"), "input");
}

TEST_F(LinuxDiskFaults, TransfersOnAClosedFileAreGeneralFailures) {
  installHandler();
  FileControlBlock piece = fcbFor("DATA", "001");
  writeWholeFile(piece, 1);
  EXPECT_EQ(disk().closeFile(piece), FcbResult::failed);
  for (const bool reading : {true, false}) {
    try {
      reading ? static_cast<void>(readRecord(piece, 0))
              : static_cast<void>(writeRecord(piece, 1, patternRecord(1)));
      ADD_FAILURE() << (reading ? "the read" : "the write") << " reported nothing";
    } catch (const CriticalErrorRaised& raised) {
      EXPECT_EQ(raised.dosError, generalFailure);
    }
  }
  EXPECT_EQ(hostFile("DATA.001"), patternBytes(1));
}

}  // namespace
}  // namespace kvelit::platform::linux_host::testing
