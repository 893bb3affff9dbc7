// The text files on a real directory of the Linux host, as drive C.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "files_fixture.h"
#include "platform/linux/disk/disk.h"

namespace kvelit::files::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;

class LinuxDirectory : public ::testing::Test {
 protected:
  LinuxDirectory() {
    std::string pattern = (fs::temp_directory_path() / "kvelit-files-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    // Searchable by everyone, so that a test may look at it as another user.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    drive = root / "c";
    fs::create_directory(drive);
    installCriticalErrorExit(pc.memory, exit);
  }

  ~LinuxDirectory() override {
    files.reset();
    disk.reset();
    if (mounted) {
      ::umount2(drive.c_str(), MNT_DETACH);
    }
    std::error_code ignored;
    fs::permissions(drive, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root, ignored);
  }

  // The disk opens its directory when it is made: mount first, then call this.
  TextFiles& textFiles() {
    if (!files) {
      disk = std::make_unique<platform::linux_host::LinuxDisk>(pc.memory, drive.string());
      files = std::make_unique<TextFiles>(*disk, pc, pc.memory);
      files->prepareDevices();
    }
    return *files;
  }

  bool mountTmpfs(const std::string& options) {
    if (::mount("tmpfs", drive.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      return false;
    }
    mounted = true;
    return true;
  }

  static void put(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string contents(const fs::path& path) {
    std::string bytes(fs::file_size(path), '\0');
    std::ifstream(path, std::ios::binary)
        .read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
  }

  fs::path root;
  fs::path drive;
  bool mounted = false;
  platform::sim::SimulatedPc pc;
  CriticalErrorExit exit;
  std::unique_ptr<platform::linux_host::LinuxDisk> disk;
  std::unique_ptr<TextFiles> files;
};

std::string pieceOf(std::string_view text) {
  const Bytes bytes = singleRecordOf(text);
  return {bytes.begin(), bytes.end()};
}

TEST_F(LinuxDirectory, OpenFindsANameInAnyCase) {
  put(drive / "data.txt", "hello\r\nworld\r\n\x1a");
  TextFiles& t = textFiles();
  t.openInput(1, "DATA.TXT");
  EXPECT_EQ(t.readLine(1), "hello");
  t.openInput(2, "Data.Txt");
  EXPECT_EQ(t.readLine(2), "hello");
  EXPECT_EQ(t.readLine(1), "world");
  EXPECT_EQ(t.atEndOfFile(1), -1);
  EXPECT_EQ(errorOf([&] { t.openInput(3, "DATA.TX"); }), error::fileNotFound);
  t.closeAll();
  EXPECT_EQ(contents(drive / "data.txt"), "hello\r\nworld\r\n\x1a");
}

TEST_F(LinuxDirectory, APieceIsWrittenWholeAndReadBack) {
  TextFiles& t = textFiles();
  t.openOutput(2, "DATA.001");
  t.writeLine(2, std::string(200, 'x'));
  t.writeLine(2, "end");
  t.closeFile(2);
  const std::string file = contents(drive / "DATA.001");
  ASSERT_EQ(file.size(), 256U);
  EXPECT_EQ(file.substr(0, 208), std::string(200, 'x') + "\r\nend\r\n\x1a");
  t.openInput(1, "DATA.001");
  EXPECT_EQ(t.readLine(1), std::string(200, 'x'));
  EXPECT_EQ(t.readLine(1), "end");
  EXPECT_EQ(t.atEndOfFile(1), -1);
}

struct LinkCase {
  std::string linkName;
  bool targetExists;
  std::optional<runctl::ErrorCode> error;  // what creating DATA.001 gives
};

void PrintTo(const LinkCase& c, std::ostream* out) {
  *out << c.linkName << (c.targetExists ? " to a file" : " to nothing");
}

class PieceBesideALink : public LinuxDirectory, public ::testing::WithParamInterface<LinkCase> {};

// The link is never removed nor written through: a name it takes is not used (58); one that
// differs in case is the host's other name, and the piece is made beside it.
TEST_P(PieceBesideALink, NeverTouchesTheLinkNorItsTarget) {
  const fs::path outside = root / "outside";
  fs::create_directory(outside);
  const fs::path target = outside / "target.txt";
  if (GetParam().targetExists) {
    put(target, "not yours");
  }
  fs::create_symlink(target, drive / GetParam().linkName);
  TextFiles& t = textFiles();
  const auto failure = errorOf([&] { t.openOutput(2, "DATA.001"); });
  EXPECT_EQ(failure, GetParam().error);
  if (!failure) {
    t.writeLine(2, "piece");
    t.closeFile(2);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(drive / "DATA.001")));
    EXPECT_EQ(contents(drive / "DATA.001"), pieceOf("piece\r\n"));
  }
  EXPECT_EQ(t.find(2), nullptr);
  if (GetParam().targetExists) {
    EXPECT_EQ(contents(target), "not yours");
  } else {
    EXPECT_FALSE(fs::exists(target));
  }
  EXPECT_EQ(fs::read_symlink(drive / GetParam().linkName), target);
  EXPECT_EQ(std::distance(fs::directory_iterator(drive), fs::directory_iterator()),
            failure ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(Links, PieceBesideALink,
                         ::testing::Values(LinkCase{"DATA.001", true, error::fileAlreadyExists},
                                           LinkCase{"data.001", true, std::nullopt},
                                           LinkCase{"DATA.001", false, error::fileAlreadyExists}));

TEST_F(LinuxDirectory, AFifoOrADirectoryNamedLikeTheInputIsAnAccessErrorAndNothingBlocks) {
  ASSERT_EQ(::mkfifo((drive / "DATA.TXT").c_str(), 0644), 0);
  fs::create_directory(drive / "DATA.001");
  TextFiles& t = textFiles();
  // An open that blocked on the FIFO would hang here; the alarm ends the test program instead.
  ::alarm(60);
  EXPECT_EQ(errorOf([&] { t.openInput(1, "DATA.TXT"); }), error::pathFileAccessError);
  EXPECT_EQ(errorOf([&] { t.openInput(1, "data.txt"); }), error::pathFileAccessError);
  EXPECT_EQ(errorOf([&] { t.openInput(1, "data.001"); }), error::pathFileAccessError);
  ::alarm(0);
  EXPECT_EQ(t.find(1), nullptr);
  EXPECT_TRUE(fs::is_fifo(drive / "DATA.TXT"));
  EXPECT_TRUE(fs::is_directory(drive / "DATA.001"));
}

// Permission checks for this thread as user nobody, also when the tests run as root.
class AsNobody {
 public:
  AsNobody() : was_(::geteuid() == 0 ? static_cast<uid_t>(::setfsuid(nobody)) : ::geteuid()) {}
  ~AsNobody() {
    if (was_ == 0) {
      ::setfsuid(0);
    }
  }
  AsNobody(const AsNobody&) = delete;
  AsNobody& operator=(const AsNobody&) = delete;

 private:
  uid_t was_;
};

TEST_F(LinuxDirectory, AReadOnlyDirectoryRefusesTheCreate) {
  put(drive / "DATA.TXT", "in\r\n\x1a");
  fs::permissions(drive, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
  TextFiles& t = textFiles();
  const AsNobody nobodysView;
  t.openInput(1, "DATA.TXT");
  EXPECT_EQ(t.readLine(1), "in");
  EXPECT_EQ(errorOf([&] { t.openOutput(2, "DATA.001"); }), error::diskWriteProtect);
  EXPECT_EQ(t.find(2), nullptr);
  EXPECT_FALSE(fs::exists(drive / "DATA.001"));
}

// A file there that may not be read is no free piece number, whoever owns it.
TEST_F(LinuxDirectory, AnUnreadableFileIsAnAccessErrorNeverNotFound) {
  put(drive / "DATA.001", "mine, unreadable");
  fs::permissions(drive / "DATA.001", fs::perms::none);
  // Root's file in a directory the user may write (only when the tests run as root).
  const bool asRoot = ::geteuid() == 0;
  put(drive / "DATA.002", "root's");
  fs::permissions(drive / "DATA.002", fs::perms::owner_read | fs::perms::owner_write);
  if (asRoot) {
    ASSERT_EQ(::chown((drive / "DATA.001").c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chown(drive.c_str(), nobody, nobody), 0);
  }
  TextFiles& t = textFiles();
  const AsNobody nobodysView;
  ASSERT_LT(::open((drive / "DATA.001").c_str(), O_RDONLY | O_CLOEXEC), 0) << "still readable";
  EXPECT_EQ(errorOf([&] { t.openInput(2, "DATA.001"); }), error::pathFileAccessError);
  EXPECT_EQ(errorOf([&] { t.openOutput(2, "DATA.001"); }), error::fileAlreadyExists);
  if (asRoot) {
    EXPECT_EQ(errorOf([&] { t.openInput(2, "data.002"); }), error::pathFileAccessError);
    EXPECT_EQ(errorOf([&] { t.openOutput(2, "DATA.002"); }), error::fileAlreadyExists);
  }
  // The names are taken: nothing is deleted and nothing made.
  EXPECT_EQ(t.find(2), nullptr);
  EXPECT_EQ(std::distance(fs::directory_iterator(drive), fs::directory_iterator()), 2);
  EXPECT_EQ(fs::status(drive / "DATA.001").permissions(), fs::perms::none);
}

TEST_F(LinuxDirectory, AReadOnlyFileSystemIsWriteProtected) {
  if (::geteuid() != 0 || !mountTmpfs("ro,size=64k")) {
    GTEST_SKIP() << "needs root to mount a read-only tmpfs";
  }
  TextFiles& t = textFiles();
  EXPECT_EQ(errorOf([&] { t.openOutput(2, "DATA.001"); }), error::diskWriteProtect);
  EXPECT_EQ(t.find(2), nullptr);
}

TEST_F(LinuxDirectory, ARealFullDiskGives61AndThePieceItCutGoes) {
  if (::geteuid() != 0 || !mountTmpfs("size=64k,mode=0755")) {
    GTEST_SKIP() << "needs root to mount a small tmpfs";
  }
  TextFiles& t = textFiles();
  t.openOutput(2, "DATA.001");
  t.writeLine(2, "first piece");
  t.closeFile(2);

  t.openOutput(2, "DATA.002");
  const std::string line = std::string(98, 'L');  // 100 bytes with CR LF
  std::string written;
  std::optional<runctl::ErrorCode> failure;
  for (int i = 0; i < 2000 && !failure; ++i) {
    failure = errorOf([&] { t.writeLine(2, line); });
    if (!failure) {
      written += line + "\r\n";
    }
  }
  ASSERT_EQ(failure, error::diskFull);
  EXPECT_EQ(t.find(2), nullptr);
  EXPECT_GT(written.size(), 40U * 1024U);
  EXPECT_EQ(contents(drive / "DATA.001"), pieceOf("first piece\r\n"));
  // The second piece, cut short, is gone: only complete pieces stay.
  EXPECT_FALSE(fs::exists(fs::symlink_status(drive / "DATA.002")));
  EXPECT_EQ(std::distance(fs::directory_iterator(drive), fs::directory_iterator()), 1);
}

// A piece that the disk holds back whole until its close, and that finds no room then, is
// reported as a write finding the disk full would be: 61, its number free, and it is gone.
TEST_F(LinuxDirectory, APieceFoundNotToFitOnlyAtItsCloseGives61AndGoes) {
  if (::geteuid() != 0 || !mountTmpfs("size=64k,mode=0755")) {
    GTEST_SKIP() << "needs root to mount a small tmpfs";
  }
  TextFiles& t = textFiles();
  const std::string line = std::string(98, 'L');  // 100 bytes with CR LF
  t.openOutput(2, "DATA.001");
  std::string first;
  for (int i = 0; i < 400; ++i) {
    t.writeLine(2, line);
    first += line + "\r\n";
  }
  t.closeFile(2);

  t.openOutput(2, "DATA.002");
  for (int i = 0; i < 300; ++i) {
    ASSERT_FALSE(errorOf([&] { t.writeLine(2, line); })) << "line " << i;
  }
  EXPECT_EQ(errorOf([&] { t.closeFile(2); }), error::diskFull);
  EXPECT_EQ(t.find(2), nullptr);
  EXPECT_EQ(errorOf([&] { t.closeAll(); }), std::nullopt);
  const std::string kept = contents(drive / "DATA.001");
  EXPECT_EQ(kept.substr(0, first.size()), first);
  EXPECT_FALSE(fs::exists(fs::symlink_status(drive / "DATA.002")));
  EXPECT_EQ(std::distance(fs::directory_iterator(drive), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace kvelit::files::testing
