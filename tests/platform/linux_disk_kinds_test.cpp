// What kinds of host entries drive C opens, and that none it did not make in this run is ever
// removed, replaced or written through: only regular files are opened, nothing blocks, create
// is exclusive, delete takes only the disk's own files, and a refusing directory makes the
// create fail.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <cstring>
#include <functional>
#include <map>

#include "linux_disk_fixture.h"

namespace kvelit::platform::linux_host::testing {
namespace {

using ::testing::ElementsAre;

using LinuxDiskKinds = LinuxDiskTest;

// Serves as user and group id for an ordinary user without root's rights.
constexpr uid_t nobody = 65534;

// Everything that can be seen of a directory entry without changing it: its kind, mode and
// owner, a link's target, a regular file's bytes, a directory's names.
struct EntrySnapshot {
  // When false, the other fields keep their defaults, so two snapshots of missing entries are
  // equal.
  bool exists = false;
  mode_t mode = 0;
  uid_t owner = 0;
  // Can give away a file that was replaced by another with the same mode, owner and bytes.
  ino_t inode = 0;
  std::string linkTarget;
  std::string bytes;
  std::vector<std::string> names;
  bool operator==(const EntrySnapshot&) const = default;
};

// GoogleTest finds this by its name and argument type when a comparison fails. It prints the mode
// in octal and contents as sizes, so snapshots that differ only in bytes of equal number print
// alike.
void PrintTo(const EntrySnapshot& e, std::ostream* out) {
  *out << (e.exists ? "" : "missing ") << std::oct << e.mode << std::dec << " owner " << e.owner
       << " inode " << e.inode << " -> '" << e.linkTarget << "', " << e.bytes.size() << " bytes, "
       << e.names.size() << " names";
}

EntrySnapshot snapshotOf(const fs::path& path) {
  EntrySnapshot snapshot;
  struct stat status {};
  // lstat looks at the entry itself, so a link is recorded as a link, and a dangling one still
  // exists.
  if (::lstat(path.c_str(), &status) != 0) {
    return snapshot;
  }
  snapshot.exists = true;
  snapshot.mode = status.st_mode;
  snapshot.owner = status.st_uid;
  snapshot.inode = status.st_ino;
  if (S_ISLNK(status.st_mode)) {
    snapshot.linkTarget = fs::read_symlink(path).string();
  } else if (S_ISREG(status.st_mode)) {
    // Only regular files are read, because opening a FIFO here could block. A file this process
    // may not read gets the same marker before and after, so its bytes are not compared, but its
    // mode, owner and inode are.
    snapshot.bytes = readWholeFile(path).value_or("<unreadable>");
  } else if (S_ISDIR(status.st_mode)) {
    for (const auto& entry : fs::directory_iterator(path)) {
      snapshot.names.push_back(entry.path().filename().string());
    }
    std::sort(snapshot.names.begin(), snapshot.names.end());
  }
  return snapshot;
}

// Every entry of a directory, as seen.
std::map<std::string, EntrySnapshot> treeOf(const fs::path& directory) {
  std::map<std::string, EntrySnapshot> tree;
  for (const auto& entry : fs::directory_iterator(directory)) {
    // One level deep: of a subdirectory, snapshotOf records the names but not the contents of its
    // files. Keys in a map make the order of the listing irrelevant.
    tree[entry.path().filename().string()] = snapshotOf(entry.path());
  }
  return tree;
}

// The members are public because the makers in kinds() are lambdas outside the class and reach
// them through a reference.
class LinuxDiskEntryKinds : public LinuxDiskTest {
 public:
  ~LinuxDiskEntryKinds() override {
    // Descriptor 0 is a valid one, so -1 marks that no socket was made.
    if (socket_ >= 0) {
      ::close(socket_);
    }
  }
  void makeSocket(const fs::path& path) {
    // Binding makes the entry in the file system, and the descriptor stays open until the fixture
    // is destroyed. There is room for one descriptor, so a fixture makes one socket.
    socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket_, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a small fixed array. The strict comparison leaves room for the ending zero,
    // which the copy below includes with size() + 1.
    ASSERT_LT(path.string().size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.c_str(), path.string().size() + 1);
    ASSERT_EQ(::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  }
  // Where links lead: outside drive C.
  TempDirectory elsewhere;

 private:
  int socket_ = -1;
};

struct Kind {
  const char* what;
  // Called while nothing has the name `piece`, and must leave an entry there.
  std::function<void(LinuxDiskEntryKinds& test, const fs::path& piece)> make;
  bool readsAsAFile;  // open finds a regular file to read there
};

void putFile(const fs::path& path, std::string_view bytes, mode_t mode) {
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before its mode changes. Setting the mode afterwards lets even a file of mode 000 be filled
  // and keeps the umask out of the result.
  std::ofstream(path, std::ios::binary) << bytes;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Each is made under the name DATA.001, as a piece would be called.
const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = {
      {"a readable file", [](auto&, const fs::path& p) { putFile(p, "an old piece\r\n", 0644); },
       true},
      {"a file of mode 000", [](auto&, const fs::path& p) { putFile(p, "secret", 0); }, true},
      {"another user's file of mode 600",
       [](auto&, const fs::path& p) {
         putFile(p, "theirs", 0600);
         // Giving a file away takes privilege. For an ordinary user this fails and the file stays
         // the user's own; the result may be dropped because the test asks access() what can be
         // read.
         static_cast<void>(::chown(p.c_str(), nobody, nobody));
       },
       true},
      {"a read-only file", [](auto&, const fs::path& p) { putFile(p, "read only", 0444); }, true},
      {"a file with a second name",
       [](LinuxDiskEntryKinds& t, const fs::path& p) {
         // The second name lies in `elsewhere`, so a write through the first would also show in
         // the comparison of that directory.
         putFile(t.elsewhere.path() / "second", "two names", 0644);
         fs::create_hard_link(t.elsewhere.path() / "second", p);
       },
       true},
      {"a link to a file outside",
       [](LinuxDiskEntryKinds& t, const fs::path& p) {
         putFile(t.elsewhere.path() / "target.txt", "keep me", 0644);
         fs::create_symlink(t.elsewhere.path() / "target.txt", p);
       },
       true},
      {"a dangling link",
       [](LinuxDiskEntryKinds& t, const fs::path& p) {
         // The target is not made. A create that followed the link would make it, and it would
         // show up in `elsewhere`.
         fs::create_symlink(t.elsewhere.path() / "made-through-the-link", p);
       },
       false},
      {"a link loop", [](auto&, const fs::path& p) { fs::create_symlink(p.filename(), p); }, false},
      {"a link to a directory",
       [](LinuxDiskEntryKinds& t, const fs::path& p) {
         fs::create_directory_symlink(t.elsewhere.path(), p);
       },
       false},
      {"a link to /dev/null", [](auto&, const fs::path& p) { fs::create_symlink("/dev/null", p); },
       false},
      {"a link to a FIFO",
       [](LinuxDiskEntryKinds& t, const fs::path& p) {
         ASSERT_EQ(::mkfifo((t.elsewhere.path() / "fifo").c_str(), 0666), 0);
         fs::create_symlink(t.elsewhere.path() / "fifo", p);
       },
       false},
      {"a directory",
       [](auto&, const fs::path& p) {
         fs::create_directory(p);
         // With a file inside, the snapshot's list of names also shows whether the directory was
         // emptied.
         putFile(p / "inside", "in the directory", 0644);
       },
       false},
      {"a FIFO", [](auto&, const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }, false},
      {"a socket", [](LinuxDiskEntryKinds& t, const fs::path& p) { t.makeSocket(p); }, false},
  };
  return all;
}

TEST_F(LinuxDiskEntryKinds, NoEntryTheDiskDidNotMakeIsRemovedReplacedOrWrittenThrough) {
  // Should an open ever block on a FIFO, the test program ends here instead of hanging.
  ::alarm(60);
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.what);
    const fs::path piece = hostPath("DATA.001");
    kind.make(*this, piece);
    const EntrySnapshot before = snapshotOf(piece);
    const auto outsideBefore = treeOf(elsewhere.path());
    // A maker that failed to leave an entry must not let the checks below run on a free name.
    ASSERT_TRUE(before.exists);

    // The exact spelling and the other case both lead to this entry, so both are refused for what
    // it is and neither is reported as missing.
    for (const auto* name : {"DATA", "data"}) {
      FileControlBlock fcb = fcbFor(name, "001");
      EXPECT_EQ(disk().deleteFile(fcb), FcbResult::failed);
      EXPECT_EQ(disk().getExtendedError(), ExtendedError::accessDenied);
    }
    FileControlBlock created = fcbFor("DATA", "001");
    // A dangling link counts as well: its target does not exist, but the name itself is taken.
    EXPECT_EQ(disk().createFile(created), FcbResult::failed);
    EXPECT_EQ(disk().getExtendedError(), ExtendedError::fileExists);

    // Open reads what may be read and says why it cannot read the rest: never "not found".
    FileControlBlock opened = fcbFor("data", "001");
    // The answer depends on who runs the test. For the file of mode 000, root gets true from
    // access() and the open must succeed; an ordinary user gets false and the open must fail.
    // Kinds that are not regular files are expected to fail for both.
    const bool mayRead = kind.readsAsAFile && ::access(piece.c_str(), R_OK) == 0;
    const FcbResult result = disk().openFile(opened);
    EXPECT_EQ(result, mayRead ? FcbResult::ok : FcbResult::failed);
    if (result == FcbResult::ok) {
      // The open gave reading only: the write is refused even where the file's mode would allow
      // it.
      EXPECT_EQ(writeRecord(opened, 0, patternRecord(0)), WriteStatus::diskFull);  // no handler
      EXPECT_EQ(disk().closeFile(opened), FcbResult::ok);
    } else {
      EXPECT_EQ(disk().getExtendedError(), ExtendedError::accessDenied);
    }

    // Compared after delete, create, open and write have all been tried, so one check covers the
    // four.
    EXPECT_EQ(snapshotOf(piece), before);
    EXPECT_EQ(treeOf(elsewhere.path()), outsideBefore) << "something changed where it leads";
    EXPECT_THAT(entries(), ElementsAre("DATA.001"));
    // remove_all does not follow links, so for a link only the link goes. `elsewhere` is emptied
    // by removing and making it again, which lets the next kind start clean under the same path.
    fs::remove_all(piece);
    fs::remove_all(elsewhere.path());
    fs::create_directory(elsewhere.path());
  }
  ::alarm(0);
}

TEST_F(LinuxDiskKinds, NoEntryOfTheNameInAnyCaseIsNotFound) {
  // A neighbour that differs only in its extension must not count as a match.
  putHostFile("DATA.002", "another");
  FileControlBlock missing = fcbFor("DATA", "001");
  EXPECT_EQ(disk().openFile(missing), FcbResult::failed);
  EXPECT_EQ(disk().getExtendedError(), ExtendedError::fileNotFound);
  EXPECT_EQ(disk().deleteFile(missing), FcbResult::failed);
  EXPECT_EQ(disk().getExtendedError(), ExtendedError::fileNotFound);
  // Drive 1 is A, while DATA.002 lies on drive C, so the failure comes from the drive and not from
  // the name.
  FileControlBlock otherDrive = fcbFor("DATA", "002", 1);
  EXPECT_EQ(disk().openFile(otherDrive), FcbResult::failed);
  EXPECT_EQ(disk().getExtendedError(), ExtendedError::fileNotFound);
}

TEST_F(LinuxDiskKinds, AnInputReachedThroughALinkIsRead) {
  putHostFile("real.txt", "through the link");
  // The relative target is resolved from the link's own directory, so this link stays within drive
  // C.
  fs::create_symlink("real.txt", hostPath("DATA.TXT"));
  FileControlBlock input = fcbFor("DATA", "TXT");
  ASSERT_EQ(disk().openFile(input), FcbResult::ok);
  // The file holds 16 bytes, less than a record, so the read is partial and just those bytes are
  // compared.
  ASSERT_EQ(readRecord(input, 0), ReadStatus::partialRecord);
  EXPECT_EQ(std::string(area.begin(), area.begin() + 16), "through the link");
}

TEST_F(LinuxDiskKinds, DeleteTakesTheDisksOwnFileOnlyWhileItIsTheFileItMade) {
  FileControlBlock piece = fcbFor("DATA", "001");
  writeWholeFile(piece, 2);
  ASSERT_EQ(disk().deleteFile(piece), FcbResult::ok);
  EXPECT_THAT(entries(), ::testing::IsEmpty());
  // The name is free now, so the second delete reports a missing file and not a refusal.
  EXPECT_EQ(disk().deleteFile(piece), FcbResult::failed);
  EXPECT_EQ(disk().getExtendedError(), ExtendedError::fileNotFound);

  // Made here, then put aside by another program for a file of its own under the same name.
  writeWholeFile(piece, 2);
  putHostFile("theirs", "another program's");
  // rename puts the other file in place of the disk's own in one step. The name is one the disk
  // did create, so remembering names alone would delete a stranger's file here.
  fs::rename(hostPath("theirs"), hostPath("DATA.001"));
  EXPECT_EQ(disk().deleteFile(piece), FcbResult::failed);
  EXPECT_EQ(disk().getExtendedError(), ExtendedError::accessDenied);
  EXPECT_EQ(hostFile("DATA.001"), "another program's");

  // Made here, removed by another program, and the name taken again by a link.
  FileControlBlock second = fcbFor("DATA", "002");
  writeWholeFile(second, 1);
  fs::remove(hostPath("DATA.002"));
  // The link leads to an existing file, so the checks below cover both ways to go wrong: removing
  // the link, or following it and removing its target.
  fs::create_symlink("DATA.001", hostPath("DATA.002"));
  EXPECT_EQ(disk().deleteFile(second), FcbResult::failed);
  EXPECT_TRUE(fs::is_symlink(hostPath("DATA.002")));
  EXPECT_EQ(hostFile("DATA.001"), "another program's");
}

TEST_F(LinuxDiskKinds, AFileDeletedWhileOpenAndMadeAgainLeavesTheNameToTheNewFile) {
  FileControlBlock first = fcbFor("DATA", "001");
  ASSERT_EQ(disk().createFile(first), FcbResult::ok);
  ASSERT_EQ(writeRecord(first, 0, patternRecord(1)), WriteStatus::written);
  // On Linux an open file outlives the removal of its name, so `first` stays open while the name
  // is free for another create.
  ASSERT_EQ(disk().deleteFile(first), FcbResult::ok);
  FileControlBlock second = fcbFor("DATA", "001");
  ASSERT_EQ(disk().createFile(second), FcbResult::ok);
  ASSERT_EQ(writeRecord(second, 0, patternRecord(2)), WriteStatus::written);
  // The first file's close says nothing of the name, which is the second file's now.
  EXPECT_EQ(disk().closeFile(first), FcbResult::ok);
  FileControlBlock again = fcbFor("DATA", "001");
  // `second` is still open here. Reading pattern 2 and not pattern 1 shows that the name leads to
  // the newer file.
  ASSERT_EQ(disk().openFile(again), FcbResult::ok);
  ASSERT_EQ(readRecord(again, 0), ReadStatus::fullRecord);
  EXPECT_EQ(area, patternRecord(2));
  EXPECT_EQ(disk().closeFile(again), FcbResult::ok);
  // Delete goes by the name, so a block other than the one that created the file will do.
  EXPECT_EQ(disk().deleteFile(again), FcbResult::ok);
  EXPECT_THAT(entries(), ::testing::IsEmpty());
  // Closing a file whose name is gone still succeeds and must not bring the name back.
  EXPECT_EQ(disk().closeFile(second), FcbResult::ok);
  EXPECT_THAT(entries(), ::testing::IsEmpty());
}

TEST_F(LinuxDiskKinds, ANameTakenByTheDisksOwnFileIsFreedByDeleteAndCreatedAnew) {
  FileControlBlock piece = fcbFor("DATA", "001");
  writeWholeFile(piece, 3);
  // Create refuses even a file this disk made itself; a program has to delete it first.
  EXPECT_EQ(disk().createFile(piece), FcbResult::failed);
  EXPECT_EQ(disk().getExtendedError(), ExtendedError::fileExists);
  ASSERT_EQ(disk().deleteFile(piece), FcbResult::ok);
  // One record where there were three: anything left of the earlier file would make the result
  // longer than patternBytes(1).
  writeWholeFile(piece, 1);
  EXPECT_EQ(hostFile("DATA.001"), patternBytes(1));
}

TEST_F(LinuxDiskKinds, CreatedFilesTakeTheUsualPermissions) {
  // The umask belongs to the whole process, so it is fixed here to make the result independent of
  // the environment. A file asked for with 0666 comes out as 0644, the four permissions expected
  // below.
  const mode_t previous = ::umask(022);
  FileControlBlock piece = fcbFor("DATA", "001");
  ASSERT_EQ(disk().createFile(piece), FcbResult::ok);
  ::umask(previous);
  ASSERT_EQ(disk().closeFile(piece), FcbResult::ok);
  EXPECT_EQ(fs::status(hostPath("DATA.001")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

// A create the directory refuses: the piece cannot be made, write-protected, and nothing
// else happens. 0 when so, else what went otherwise.
int createInRefusingDirectory(const fs::path& directory) {
  // A memory and disk of its own, so that the disk is also started by the user who makes the call,
  // which in a child process is the one it has changed to. No handler is installed, so the refusal
  // comes back as a result.
  MachineMemory memory;
  LinuxDisk disk(memory, directory.string());
  FileControlBlock piece = fcbFor("DATA", "001");
  if (disk.createFile(piece) != FcbResult::failed) {
    return 1;
  }
  // The value serves as a child's exit status too; 2 is left out because the caller uses it for a
  // failed change of user.
  return disk.getExtendedError() == ExtendedError::writeProtect ? 0 : 3;
}

TEST_F(LinuxDiskKinds, AReadOnlyDirectoryRefusesTheCreateAsWriteProtected) {
  // Mode 0555: the directory can be listed and entered, but no name can be made in it.
  fs::permissions(directory.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
  if (!runningAsRoot()) {
    EXPECT_EQ(createInRefusingDirectory(directory.path()), 0);
  } else {
    // Permissions do not bind root: try as an ordinary user in a child process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must end with _exit and not return: returning would run the rest of the test
    // program twice and remove the parent's directory.
    if (child == 0) {
      // The group has to change first, because after setuid the process no longer has the right to
      // change it.
      if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
        ::_exit(2);
      }
      ::_exit(createInRefusingDirectory(directory.path()));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status to look at, so this is checked before the
    // status is taken apart.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "could not become an ordinary user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the create was not refused as write-protected";
  }
  EXPECT_TRUE(fs::is_empty(directory.path()));
}

TEST_F(LinuxDiskKinds, WithTheProgramsHandlerARefusedCreateIsTheWriteProtectCriticalError) {
  if (!runningAsRoot()) {
    GTEST_SKIP() << "needs root to make the directory refuse an ordinary user";
  }
  // Mode 0705: others may list and enter the directory but not make a name in it.
  fs::permissions(directory.path(),
                  fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
      ::_exit(2);
    }
    // The child has its own copy of the fixture, so the handler is not installed in the parent.
    // The disk used here was started before the fork, while still root.
    installHandler();
    FileControlBlock piece = fcbFor("DATA", "001");
    // The handler throws, so createFile must not return. Exit status 0 means the expected error, 4
    // another error number, 5 a create that returned, and 2 a failed change of user.
    try {
      disk().createFile(piece);
    } catch (const CriticalErrorRaised& raised) {
      ::_exit(raised.dosError == static_cast<std::uint16_t>(CriticalError::writeProtected) ? 0 : 4);
    }
    ::_exit(5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 2) << "could not become an ordinary user";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(fs::is_empty(directory.path()));
}

// With no descriptor left, neither open nor create says anything of the name.
TEST_F(LinuxDiskKinds, NoDescriptorLeftIsTooManyOpenFilesNeverNotFound) {
  putHostFile("DATA.001", "an old piece");
  putHostFile("data.002", "another old piece");
  // A child process takes the lowered limit and the used-up descriptors with it when it ends, so
  // later tests keep theirs.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Every descriptor taken up to a low limit.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // Only the soft limit is lowered, and a small one keeps the loop below short.
    limit.rlim_cur = 64;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      ::_exit(2);
    }
    // dup takes the lowest free number, so it fails once all numbers below 64 are in use.
    while (::dup(0) >= 0) {
    }
    // Each decimal place counts one kind of failure: two wrong errors after open add up to 20. An
    // exit status keeps only eight bits, so a sum could be cut to a misleading value; the child
    // therefore reports just 0 or 1.
    int failures = 0;
    // An exact match, a match in another case and a name that does not exist: without a descriptor
    // the disk must give the same answer for all three.
    for (const auto* extension : {"001", "002", "003"}) {
      FileControlBlock fcb = fcbFor("DATA", extension);
      failures += disk().openFile(fcb) != FcbResult::failed ? 1 : 0;
      failures += disk().getExtendedError() != ExtendedError::tooManyOpenFiles ? 10 : 0;
    }
    FileControlBlock piece = fcbFor("DATA", "004");
    failures += disk().createFile(piece) != FcbResult::failed ? 100 : 0;
    failures += disk().getExtendedError() != ExtendedError::tooManyOpenFiles ? 1000 : 0;
    ::_exit(failures == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The failed create left no DATA.004 behind, and the files that were there are still the only
  // ones.
  EXPECT_THAT(entries(), ElementsAre("DATA.001", "data.002"));
  EXPECT_EQ(hostFile("DATA.001"), "an old piece");
}

}  // namespace
}  // namespace kvelit::platform::linux_host::testing
