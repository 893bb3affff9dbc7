// A file that drive C wrote and closed, opened again (as the program does with each piece it
// has just written): what is read is what the entry holds now, whoever changed it since the
// close, and only a file this run made is taken for its own.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "linux_disk_fixture.h"

namespace kvelit::platform::linux_host::testing {
namespace {

constexpr uid_t nobody = 65534;
constexpr std::uint32_t piecesRecords = 80;  // more than the first 4 KiB

// Rewrites `bytes` at `offset` of the file at `path` in place, then sets its times to a moment
// long past, so that the change shows in its times however coarse the file system's clock.
void rewriteInPlace(const fs::path& path, std::uint64_t offset, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
            static_cast<ssize_t>(bytes.size()));
  const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::futimens(fd, past), 0);
  ::close(fd);
}

struct ChangeCase {
  const char* name;
  // What another program does to DATA.001 after the disk closed it.
  std::function<void(const fs::path& piece, const fs::path& directory)> change;
  // Records 0 and 40 as they are read afterwards; empty: the open fails with `why`.
  std::string record0;
  std::string record40;
  ExtendedError why = ExtendedError::none;
};

void PrintTo(const ChangeCase& given, std::ostream* out) {
  *out << given.name;
}

std::string recordBytes(std::uint32_t number) {
  const Record record = patternRecord(number);
  return {record.begin(), record.end()};
}

std::string padded(std::string_view text) {
  std::string record(text);
  record.resize(recordSize, '\0');
  return record;
}

const std::string ours0 = recordBytes(0);
const std::string ours40 = recordBytes(40);
const std::string theirs(recordSize, 'T');

class LinuxDiskReopen : public LinuxDiskTest, public ::testing::WithParamInterface<ChangeCase> {
 protected:
  // Opens DATA.001 and reads records 0 and 40 into `record0` and `record40`; false when the open
  // fails.
  bool readBack(std::string& record0, std::string& record40) {
    FileControlBlock fcb = fcbFor("DATA", "001");
    if (disk().openFile(fcb) != FcbResult::ok) {
      return false;
    }
    const auto take = [&](std::uint32_t number, std::string& bytes) {
      bytes.clear();
      if (readRecord(fcb, number) != ReadStatus::endOfFile) {
        bytes.assign(area.begin(), area.end());
      }
    };
    take(0, record0);
    take(40, record40);
    EXPECT_EQ(disk().closeFile(fcb), FcbResult::ok);
    return true;
  }
};

TEST_P(LinuxDiskReopen, WhatIsReadIsWhatTheEntryHoldsNow) {
  const ChangeCase& given = GetParam();
  writeWholeFile(fcbFor("DATA", "001"), piecesRecords);
  given.change(hostPath("DATA.001"), directory.path());
  std::string record0;
  std::string record40;
  if (given.record0.empty()) {
    EXPECT_FALSE(readBack(record0, record40));
    EXPECT_EQ(disk().getExtendedError(), given.why);
    return;
  }
  ASSERT_TRUE(readBack(record0, record40));
  EXPECT_EQ(record0, given.record0);
  EXPECT_EQ(record40, given.record40);
  // And again: the second open finds the same.
  ASSERT_TRUE(readBack(record0, record40));
  EXPECT_EQ(record0, given.record0);
  EXPECT_EQ(record40, given.record40);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LinuxDiskReopen,
    ::testing::Values(
        ChangeCase{"Unchanged", [](const fs::path&, const fs::path&) {}, ours0, ours40},
        ChangeCase{"FirstRecordRewrittenInPlace",
                   [](const fs::path& piece, const fs::path&) { rewriteInPlace(piece, 0, theirs); },
                   theirs, ours40},
        ChangeCase{"RecordBeyondTheStartRewrittenInPlace",
                   [](const fs::path& piece, const fs::path&) {
                     rewriteInPlace(piece, 40 * recordSize, theirs);
                   },
                   ours0, theirs},
        ChangeCase{"Truncated",
                   [](const fs::path& piece, const fs::path&) {
                     ASSERT_EQ(::truncate(piece.c_str(), 5), 0);
                   },
                   padded(ours0.substr(0, 5)), ""},
        ChangeCase{"ReplacedByAnotherFile",
                   [](const fs::path& piece, const fs::path& directory) {
                     std::ofstream(directory / "theirs", std::ios::binary) << theirs << theirs;
                     fs::rename(directory / "theirs", piece);
                   },
                   theirs, ""},
        ChangeCase{"ReplacedByALinkToAnotherFile",
                   [](const fs::path& piece, const fs::path& directory) {
                     std::ofstream(directory / "theirs", std::ios::binary) << theirs;
                     fs::remove(piece);
                     fs::create_symlink("theirs", piece);
                   },
                   theirs, ""},
        ChangeCase{"Removed", [](const fs::path& piece, const fs::path&) { fs::remove(piece); }, "",
                   "", ExtendedError::fileNotFound},
        ChangeCase{"ReplacedByADirectory",
                   [](const fs::path& piece, const fs::path&) {
                     fs::remove(piece);
                     fs::create_directory(piece);
                   },
                   "", "", ExtendedError::accessDenied}),
    [](const ::testing::TestParamInfo<ChangeCase>& param) {
      return std::string(param.param.name);
    });

using LinuxDiskReopened = LinuxDiskTest;

// A piece written out of order, with holes and a record written twice in its first 4 KiB, opened
// again from what the disk kept of its start: it reads as its entry does, the holes as zeros.
TEST_F(LinuxDiskReopened, TheStartOfAPieceWrittenOutOfOrderReadsAsItsEntry) {
  struct Write {
    std::uint32_t number;
    std::uint32_t pattern;
  };
  // Each record but the last leaves the window as the next is written; the last lies beyond
  // the start.
  const std::vector<Write> writes = {{20, 20}, {3, 3}, {25, 25}, {0, 0}, {3, 100}, {40, 40}};
  FileControlBlock piece = fcbFor("DATA", "001");
  ASSERT_EQ(disk().createFile(piece), FcbResult::ok);
  std::string expected(41 * recordSize, '\0');
  for (const Write& write : writes) {
    const Record record = patternRecord(write.pattern);
    ASSERT_EQ(writeRecord(piece, write.number, record), WriteStatus::written);
    expected.replace(write.number * recordSize, recordSize,
                     std::string(record.begin(), record.end()));
  }
  ASSERT_EQ(disk().closeFile(piece), FcbResult::ok);
  ASSERT_EQ(hostFile("DATA.001"), expected);

  FileControlBlock again = fcbFor("DATA", "001");
  ASSERT_EQ(disk().openFile(again), FcbResult::ok);
  for (std::uint32_t n = 0; n <= 40; ++n) {
    ASSERT_EQ(readRecord(again, n), ReadStatus::fullRecord) << n;
    EXPECT_EQ(std::string(area.begin(), area.end()), expected.substr(n * recordSize, recordSize))
        << "record " << n;
  }
  EXPECT_EQ(disk().closeFile(again), FcbResult::ok);
}

// As the owner, not root, of its own piece of mode 000 (made so after its close, or so created
// under a umask that leaves no permission): 0 when each is refused as access denied; else
// which step went otherwise.
int ownPiecesOfMode000(const fs::path& directory) {
  MachineMemory memory;
  LinuxDisk disk(memory, directory.string());
  Record record = patternRecord(0);
  disk.setTransferAddress(record);
  const auto write = [&disk](FileControlBlock& piece) {
    return disk.createFile(piece) == FcbResult::ok &&
           disk.randomWrite(piece) == WriteStatus::written &&
           disk.closeFile(piece) == FcbResult::ok;
  };
  const auto refused = [&disk](std::string_view extension) {
    FileControlBlock again = fcbFor("DATA", extension);
    return disk.openFile(again) == FcbResult::failed &&
           disk.getExtendedError() == ExtendedError::accessDenied;
  };
  FileControlBlock first = fcbFor("DATA", "001");
  if (!write(first) || ::chmod((directory / "DATA.001").c_str(), 0) != 0) {
    return 1;
  }
  if (!refused("001")) {
    return 2;
  }
  ::umask(0777);
  FileControlBlock second = fcbFor("DATA", "002");
  if (!write(second)) {
    return 3;
  }
  return refused("002") ? 0 : 4;
}

TEST_F(LinuxDiskReopened, ItsOwnPieceOfMode000IsAccessDenied) {
  // Root reads a file of mode 000 as any other: the refusal shows only to an ordinary user.
  if (runningAsRoot()) {
    ASSERT_EQ(::chown(directory.path().c_str(), nobody, nobody), 0);
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (runningAsRoot() &&
        (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)) {
      ::_exit(100);
    }
    ::_exit(ownPiecesOfMode000(directory.path()));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 100) {
    GTEST_SKIP() << "cannot become user 65534";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that went otherwise";
}

TEST_F(LinuxDiskReopened, ARecordBeyondTheStartOfAFileReplacedSinceTheOpenIsAGeneralFailure) {
  writeWholeFile(fcbFor("DATA", "001"), piecesRecords);
  FileControlBlock fcb = fcbFor("DATA", "001");
  ASSERT_EQ(disk().openFile(fcb), FcbResult::ok);
  ASSERT_EQ(readRecord(fcb, 0), ReadStatus::fullRecord);
  EXPECT_EQ(std::string(area.begin(), area.end()), ours0);
  putHostFile("theirs", theirs + theirs);
  fs::rename(hostPath("theirs"), hostPath("DATA.001"));
  installHandler();
  try {
    readRecord(fcb, 40);
    ADD_FAILURE() << "the read reported nothing";
  } catch (const CriticalErrorRaised& raised) {
    EXPECT_EQ(raised.dosError, static_cast<std::uint16_t>(CriticalError::generalFailure));
  }
  EXPECT_EQ(disk().closeFile(fcb), FcbResult::ok);
  EXPECT_EQ(hostFile("DATA.001"), theirs + theirs);
}

}  // namespace
}  // namespace kvelit::platform::linux_host::testing
