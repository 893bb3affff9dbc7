// What kinds of host entries drive C opens, removes and replaces: only regular files are
// opened, nothing blocks, links are never written through, and a refusing directory makes the
// create fail.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <cstring>

#include "linux_disk_fixture.h"

namespace kvelit::platform::linux_host::testing {
namespace {

using ::testing::ElementsAre;

using LinuxDiskKinds = LinuxDiskTest;

class LinuxDiskEntryKinds : public LinuxDiskTest {
 public:
  void makeSocket(std::string_view name) {
    socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket_, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = hostPath(name).string();
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  }
  ~LinuxDiskEntryKinds() override {
    if (socket_ >= 0) {
      ::close(socket_);
    }
  }

 protected:
  int socket_ = -1;
};

struct Kind {
  const char* what;
  void (*make)(LinuxDiskEntryKinds& test, const fs::path& path);
  bool removable;  // delete takes it away (a link goes itself)
};

// Each entry is named DATA.TXT; open must find nothing, at once, and create must not go through
// it.
const Kind kinds[] = {
    {"a directory", [](LinuxDiskEntryKinds&, const fs::path& p) { fs::create_directory(p); },
     false},
    {"a FIFO",
     [](LinuxDiskEntryKinds&, const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); },
     false},
    {"a socket", [](LinuxDiskEntryKinds& t, const fs::path&) { t.makeSocket("DATA.TXT"); }, false},
    {"a link to a device",
     [](LinuxDiskEntryKinds&, const fs::path& p) { fs::create_symlink("/dev/zero", p); }, true},
    {"a link to a FIFO",
     [](LinuxDiskEntryKinds&, const fs::path& p) {
       fs::remove(p.string() + ".fifo");
       ASSERT_EQ(::mkfifo((p.string() + ".fifo").c_str(), 0666), 0);
       fs::create_symlink(p.filename().string() + ".fifo", p);
     },
     true},
    {"a link to a directory",
     [](LinuxDiskEntryKinds&, const fs::path& p) { fs::create_directory_symlink("/tmp", p); },
     true},
    {"a dangling link",
     [](LinuxDiskEntryKinds&, const fs::path& p) { fs::create_symlink("missing", p); }, true},
};

TEST_F(LinuxDiskEntryKinds, OnlyRegularFilesOpenAndNothingBlocks) {
  // Should an open ever block on the FIFO, the test program ends here instead of hanging.
  ::alarm(60);
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    kind.make(*this, hostPath("DATA.TXT"));
    FileControlBlock input = fcbFor("data", "txt");  // by another case, too
    EXPECT_EQ(disk().openFile(input), FcbResult::failed);
    FileControlBlock exact = fcbFor("DATA", "TXT");
    EXPECT_EQ(disk().openFile(exact), FcbResult::failed);

    EXPECT_EQ(disk().deleteFile(exact), kind.removable ? FcbResult::ok : FcbResult::failed);
    EXPECT_EQ(fs::exists(fs::symlink_status(hostPath("DATA.TXT"))), !kind.removable);

    // Create replaces only what delete may remove, and never follows a link.
    fs::remove(hostPath("DATA.TXT"));
    kind.make(*this, hostPath("DATA.TXT"));
    FileControlBlock piece = fcbFor("DATA", "TXT");
    const FcbResult created = disk().createFile(piece);
    EXPECT_EQ(created, kind.removable ? FcbResult::ok : FcbResult::failed);
    if (created == FcbResult::ok) {
      ASSERT_EQ(writeRecord(piece, 0, patternRecord(0)), WriteStatus::written);
      ASSERT_EQ(disk().closeFile(piece), FcbResult::ok);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(hostPath("DATA.TXT"))));
    }

    if (socket_ >= 0) {
      ::close(socket_);
      socket_ = -1;
    }
    fs::remove(hostPath("DATA.TXT"));
    fs::remove(hostPath("DATA.TXT.fifo"));
  }
  ::alarm(0);
}

TEST_F(LinuxDiskKinds, AnInputReachedThroughALinkIsRead) {
  putHostFile("real.txt", "through the link");
  fs::create_symlink("real.txt", hostPath("DATA.TXT"));
  FileControlBlock input = fcbFor("DATA", "TXT");
  ASSERT_EQ(disk().openFile(input), FcbResult::ok);
  ASSERT_EQ(readRecord(input, 0), ReadStatus::partialRecord);
  EXPECT_EQ(std::string(area.begin(), area.begin() + 16), "through the link");
}

TEST_F(LinuxDiskKinds, APieceMadeBesideALinkNeverTouchesItsTarget) {
  TempDirectory elsewhere;
  const fs::path outside = elsewhere.path() / "precious.txt";
  std::ofstream(outside) << "keep me";
  putHostFile("inside.txt", "keep me too");
  fs::create_symlink(outside, hostPath("DATA.001"));
  fs::create_symlink("inside.txt", hostPath("DATA.002"));

  // The way the file layer makes a piece: delete, then create.
  FileControlBlock first = fcbFor("DATA", "001");
  EXPECT_EQ(disk().deleteFile(first), FcbResult::ok);
  writeWholeFile(first, 3);
  // Create alone, with the link still standing.
  writeWholeFile(fcbFor("DATA", "002"), 2);

  EXPECT_EQ(readWholeFile(outside), "keep me");
  EXPECT_EQ(hostFile("inside.txt"), "keep me too");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(hostPath("DATA.001"))));
  EXPECT_EQ(hostFile("DATA.001"), patternBytes(3));
  EXPECT_EQ(hostFile("DATA.002"), patternBytes(2));
}

TEST_F(LinuxDiskKinds, CreateReplacesAFileOfThatNameWithAnEmptyOne) {
  putHostFile("DATA.001", std::string(1000, 'x'));
  fs::create_hard_link(hostPath("DATA.001"), hostPath("other-name"));
  FileControlBlock piece = fcbFor("DATA", "001");
  ASSERT_EQ(disk().createFile(piece), FcbResult::ok);
  EXPECT_EQ(readRecord(piece, 0), ReadStatus::endOfFile);
  ASSERT_EQ(disk().closeFile(piece), FcbResult::ok);
  EXPECT_EQ(hostFile("DATA.001"), "");
  // A second name of the old file keeps what it had.
  EXPECT_EQ(hostFile("other-name"), std::string(1000, 'x'));
}

TEST_F(LinuxDiskKinds, CreatedFilesTakeTheUsualPermissions) {
  const mode_t previous = ::umask(022);
  FileControlBlock piece = fcbFor("DATA", "001");
  ASSERT_EQ(disk().createFile(piece), FcbResult::ok);
  ::umask(previous);
  ASSERT_EQ(disk().closeFile(piece), FcbResult::ok);
  EXPECT_EQ(fs::status(hostPath("DATA.001")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

// A create the directory refuses: the piece cannot be made, and nothing else happens.
FcbResult createInRefusingDirectory(const fs::path& directory) {
  MachineMemory memory;
  LinuxDisk disk(memory, directory.string());
  FileControlBlock piece = fcbFor("DATA", "001");
  return disk.createFile(piece);
}

TEST_F(LinuxDiskKinds, AReadOnlyDirectoryRefusesTheCreate) {
  fs::permissions(directory.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
  if (!runningAsRoot()) {
    EXPECT_EQ(createInRefusingDirectory(directory.path()), FcbResult::failed);
  } else {
    // Permissions do not bind root: try as an ordinary user in a child process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
        ::_exit(2);
      }
      ::_exit(createInRefusingDirectory(directory.path()) == FcbResult::failed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "could not become an ordinary user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the create was not refused";
  }
  EXPECT_TRUE(fs::is_empty(directory.path()));
}

}  // namespace
}  // namespace kvelit::platform::linux_host::testing
