// How drive C of the Linux host keeps up with names that other programs make and remove while
// it runs: through the kernel's change notices for the directory where it can watch it, else by
// the directory's times. Either way a case variant made or removed by someone else between two
// calls is seen by the second.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <vector>

#include "linux_disk_fixture.h"

namespace kvelit::platform::linux_host::testing {
namespace {

using ::testing::ElementsAre;

// Descriptors of this process that are change-notice queues.
int notificationQueues() {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ignored;
    if (fs::read_symlink(entry.path(), ignored).string() == "anon_inode:inotify") {
      ++count;
    }
  }
  return count;
}

// Lets the process open exactly `more` descriptors more while it lives.
class DescriptorsLeft {
 public:
  explicit DescriptorsLeft(int more) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    std::vector<int> free;
    for (int n = 0; n <= more; ++n) {
      free.push_back(::dup(STDERR_FILENO));
    }
    for (const int fd : free) {
      ::close(fd);
    }
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(*std::max_element(free.begin(), free.end()));
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~DescriptorsLeft() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  DescriptorsLeft(const DescriptorsLeft&) = delete;
  DescriptorsLeft& operator=(const DescriptorsLeft&) = delete;

 private:
  rlimit saved_{};
};

std::string threeDigits(int number) {
  std::string digits = std::to_string(number);
  return std::string(3 - std::min<std::size_t>(3, digits.size()), '0') + digits;
}

enum class Following : std::uint8_t { notices, times };

class LinuxDiskChanges : public LinuxDiskTest {
 protected:
  bool opens(std::string_view name, std::string_view extension) {
    FileControlBlock fcb = fcbFor(name, extension);
    const bool opened = disk().openFile(fcb) == FcbResult::ok;
    if (opened) {
      disk().closeFile(fcb);
    }
    return opened;
  }

  // With the directory's time set back, every later change of it shows in its time, however
  // coarse the file system's clock.
  void ageDirectory() const {
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, directory.path().c_str(), past, 0), 0);
  }
};

class LinuxDiskIndex : public LinuxDiskChanges, public ::testing::WithParamInterface<Following> {
 protected:
  void SetUp() override {
    if (GetParam() == Following::times) {
      // The first look for a name in another case starts the watch; with one descriptor left,
      // the watch takes it and then gives it up to the listing, and the disk goes by the times.
      // The undefined-behaviour checks look once at each kind of object a call is made on, and
      // need two descriptors of their own to do so: those looks are made first.
      ageDirectory();
      static_cast<void>(disk().getExtendedError());
      const DescriptorsLeft one(1);
      EXPECT_FALSE(opens("NONE", "TXT"));
      EXPECT_EQ(disk().getExtendedError(), ExtendedError::fileNotFound);
    } else {
      EXPECT_FALSE(opens("NONE", "TXT"));
    }
    ASSERT_EQ(notificationQueues(), GetParam() == Following::notices ? 1 : 0);
  }
};

TEST_P(LinuxDiskIndex, CaseVariantsMadeOrRemovedByOthersBetweenCallsAreSeen) {
  ageDirectory();
  EXPECT_FALSE(opens("DATA", "TXT"));
  putHostFile("data.txt", "made by another program");
  EXPECT_TRUE(opens("DATA", "TXT"));
  fs::remove(hostPath("data.txt"));
  EXPECT_FALSE(opens("DATA", "TXT"));

  // The disk's own changes in between.
  ageDirectory();
  FileControlBlock piece = fcbFor("DATA", "001");
  writeWholeFile(piece, 1);
  EXPECT_TRUE(opens("data", "001"));
  EXPECT_FALSE(opens("DATA", "002"));
  ageDirectory();
  putHostFile("Data.002", "made by another program");
  EXPECT_TRUE(opens("DATA", "002"));
  ASSERT_EQ(disk().deleteFile(piece), FcbResult::ok);
  EXPECT_FALSE(opens("data", "001"));
  ageDirectory();
  fs::rename(hostPath("Data.002"), hostPath("dAta.003"));
  EXPECT_FALSE(opens("DATA", "002"));
  EXPECT_TRUE(opens("DATA", "003"));
  EXPECT_THAT(entries(), ElementsAre("dAta.003"));
}

INSTANTIATE_TEST_SUITE_P(Following, LinuxDiskIndex,
                         ::testing::Values(Following::notices, Following::times),
                         [](const ::testing::TestParamInfo<Following>& param) {
                           return param.param == Following::notices ? "Notices" : "Times";
                         });

using LinuxDiskWatchedIndex = LinuxDiskChanges;

// Where the file system's clock goes in coarse ticks, the directory's times cannot tell apart
// changes as close together as these; the change notices tell each of them.
TEST_F(LinuxDiskWatchedIndex, ChangesInQuickSuccessionAreAllSeen) {
  EXPECT_FALSE(opens("NONE", "TXT"));
  ASSERT_EQ(notificationQueues(), 1);
  for (int number = 1; number <= 40; ++number) {
    SCOPED_TRACE(number);
    const std::string own = threeDigits(number);
    const std::string next = threeDigits(number + 1);
    writeWholeFile(fcbFor("DATA", own), 1);
    EXPECT_FALSE(opens("DATA", next));
    const std::string other = std::string("data.") + next;
    putHostFile(other, "made by another program");
    EXPECT_TRUE(opens("DATA", next));
    fs::remove(hostPath(other));
    EXPECT_FALSE(opens("DATA", next));
  }
}

TEST_F(LinuxDiskWatchedIndex, NamesMadeAfterTheNoticesOverflowedAreSeen) {
  EXPECT_FALSE(opens("NONE", "TXT"));
  ASSERT_EQ(notificationQueues(), 1);
  int queueLength = 0;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queueLength;
  if (queueLength <= 0 || queueLength > 100000) {
    GTEST_SKIP() << "a notice queue of " << queueLength << " is too long to fill here";
  }
  EXPECT_FALSE(opens("DATA", "001"));
  for (int n = 0; n <= queueLength; ++n) {
    const int made = ::open(hostPath(std::string("x").append(std::to_string(n))).c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(made, 0);
    ::close(made);
  }
  putHostFile("data.001", "made by another program after the queue was full");
  EXPECT_TRUE(opens("DATA", "001"));
  fs::remove(hostPath("data.001"));
  EXPECT_FALSE(opens("DATA", "001"));
}

TEST_F(LinuxDiskWatchedIndex, TheWatchGivesItsDescriptorUpToAFileWhenNoneIsLeft) {
  ASSERT_EQ(notificationQueues(), 0) << "the watch starts with the first look in another case";
  EXPECT_FALSE(opens("NONE", "TXT"));
  ASSERT_EQ(notificationQueues(), 1);
  FileControlBlock piece = fcbFor("DATA", "001");
  {
    const DescriptorsLeft none(0);
    ASSERT_EQ(disk().createFile(piece), FcbResult::ok);
  }
  EXPECT_EQ(notificationQueues(), 0);
  ASSERT_EQ(writeRecord(piece, 0, patternRecord(0)), WriteStatus::written);
  ASSERT_EQ(disk().closeFile(piece), FcbResult::ok);
  EXPECT_EQ(hostFile("DATA.001"), patternBytes(1));
  // By the times from then on: changes by others are still seen.
  ageDirectory();
  EXPECT_FALSE(opens("DATA", "002"));
  putHostFile("data.002", "made by another program");
  EXPECT_TRUE(opens("DATA", "002"));
}

}  // namespace
}  // namespace kvelit::platform::linux_host::testing
