#include "platform/linux/disk/disk.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "disk_directory.h"
#include "disk_errors.h"
#include "disk_host_file.h"
#include "disk_last_written.h"
#include "disk_naming.h"
#include "disk_open_files.h"
#include "interrupted_calls.h"
#include "platform/linux/disk/disk_names.h"

// Drive C is one directory of the host, opened once; every name is looked up relative to it and
// holds no path, so nothing typed reaches outside it.
//
// What this disk never does: delete, replace or write through a directory entry that it did
// not create in this run, whatever that entry is (a regular file of any permissions, a link,
// a dangling link or a loop, a directory, a FIFO, a device). Create (16h) is exclusive and
// never follows a link: a name that is taken is not used, and the create fails with "file
// exists". Delete (13h) removes only an entry this disk created in this run, and only while it
// is still the file it created (same device and inode); anything else stays and the delete
// fails. Files found by open (0Fh) are opened for reading only: a write to one is refused as
// write-protected.
//
// A piece left on the disk is complete or gone. A file this run creates gets its name only when
// it is closed complete (FileNaming): until then it has none, or one of its own that no DOS name
// matches, so a process killed at any moment leaves nothing broken under a piece's name. A
// file whose data did not all reach the disk (a write refused for lack of space, a failure
// found only when the data was put out or at the close) is never named; where a file had to be
// made under its name at once, it is removed when it is closed, while it is still the file
// created. A file created in this run that the program never closed has no end and goes too.
// An entry that should go but cannot be removed is kept in a list the host tells at the end.
//
// Durable: when the last file open is closed (the end of a split closes the piece, then the
// input), everything named since the last time is put on the disk (syncfs), before the program
// goes on to its next tone. Each file's write-back is started as it is named, so that little
// is left to wait for then. (Not on a file system held in memory alone: no disk is there.)
//
// How the host's answers reach the program (get extended error, 59h, tells why a call failed):
// - open: no entry of that name in any case is "file not found"; an entry that is there but is
//   no regular file that may be read (no permission, a link loop, a directory, a FIFO, a device,
//   a link to one of those, a link leading nowhere) is "access denied"; a lack of descriptors is
//   "too many open files", a lack of memory "insufficient memory";
// - create: a name that is taken is "file exists", and so is a name taken by someone else
//   between the create and the close, told by the close that would have named the file (which
//   then is not named); a refusal for permissions or a read-only
//   file system is the write-protect critical error; a lack of descriptors or memory as for
//   open; a directory that can take no more entries is "access denied", as DOS says of a full
//   directory;
// - a lack of space, a quota or the file-size limit on writing is status 1, disk full; found
//   only at the close, by the data held back, it fails the close with insufficient disk space;
// - an I/O error, and any other failure of a transfer or of completing a file, is the
//   general-failure critical error. Critical errors go through interrupt 24h before the call
//   returns. The program's handler does not come back (it throws); if no handler is installed,
//   the call fails: FFh (with 13h plus the critical error as extended error), no data, or disk
//   full.

namespace kvelit::platform::linux_host {
namespace {

constexpr std::uint8_t currentDrive = 2;  // C, counted from A = 0
constexpr std::uint8_t driveC = 3;        // in a file control block, counted from A = 1

bool namesDriveC(const FileControlBlock& fcb) {
  return fcb.drive == 0 || fcb.drive == driveC;
}

std::uint64_t offsetOf(const FileControlBlock& fcb) {
  return static_cast<std::uint64_t>(fcb.randomRecord) * recordSize;
}

std::uint64_t fileSizeLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return UINT64_MAX;
  }
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

// A write beyond the file-size limit then fails with EFBIG (disk full) instead of ending the
// process. Windows of write-behind stay below the limit, so this only matters if it is lowered
// while the program runs.
void keepFileSizeLimitFromKilling() {
  struct sigaction current {};
  if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
    static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
  }
}

// A directory that cannot be listed can still be used by exact names.
UniqueFd openDirectory(const std::string& path) {
  UniqueFd directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory) {
    directory = UniqueFd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  return directory;
}

// What stands under a host name: nothing, a regular file (or a link to one), or any other
// entry. `error` is the errno when the entry could not be looked at.
struct Lookup {
  enum class Kind : std::uint8_t { none, regularFile, other } kind = Kind::none;
  int error = 0;
};

// An entry this run created, with the file it was created as.
struct MadeEntry {
  // Asked of the host when first needed: at the close, or of the open file before then.
  std::optional<FileIdentity> identity;
  std::string dosCapitals;    // its DOS name in capitals, for deletes in another case
  std::uint32_t creator = 0;  // the handle it was created with
};

std::string describe(int error) {
  const char* const text = ::strerrordesc_np(error);
  return text != nullptr ? text : "error " + std::to_string(error);
}

}  // namespace

struct LinuxDisk::State {
  LowMemory& memory;
  UniqueFd directory;
  int directoryFailure = directory ? 0 : errno;
  DirectoryIndex index{directory.get()};
  FileNaming naming{directory.get()};
  bool unsynced = false;          // a file has been named since the disk was last synced
  std::vector<std::string> left;  // entries that should have gone, and why they are there
  bool leftUntold = false;        // and one more, without memory to say which
  std::uint64_t sizeLimit = fileSizeLimit();
  std::array<std::uint8_t, recordSize> defaultArea{};
  RecordBuffer area{defaultArea};
  OpenFiles files;
  std::map<std::string, MadeEntry> made;  // by host name: what this run created and still has
  // The entries of `made` as (DOS name in capitals, host name), in byte order: a delete looks
  // up the others of its name here rather than going through every piece made so far. Both
  // are views of the strings an entry of `made` holds, which stay where they are while it is
  // there.
  std::set<std::pair<std::string_view, std::string_view>> madeByCapitals;
  LastWrittenStart lastWritten{index.fileSystem().local};
  ExtendedError lastError = ExtendedError::none;
  // A delete that found nothing of this run's to remove says why only when asked (59h):
  // whether anything else answers to the name takes two looks at the directory, and a program
  // that deletes before it creates does not ask.
  std::optional<DiskName> deleteToExplain;
  int unlinkFailure = 0;

  State(LowMemory& lowMemory, const std::string& path)
      : memory(lowMemory), directory(openDirectory(path)) {}

  void criticalError(CriticalError error) {
    memory.callInterrupt(vector::criticalError, static_cast<std::uint16_t>(error));
  }
  void setLastError(ExtendedError why) {
    lastError = why;
    deleteToExplain.reset();
  }
  ExtendedError extendedError() {
    if (deleteToExplain) {
      lastError = anyEntryNamed(*deleteToExplain) ? ExtendedError::accessDenied
                                                  : ExtendedError::fileNotFound;
      deleteToExplain.reset();
    }
    return lastError;
  }
  // A call that fails, telling why; a critical error is delivered first.
  FcbResult fail(ExtendedError why) {
    setLastError(why);
    if (const auto critical = criticalErrorOf(why)) {
      criticalError(*critical);
    }
    return FcbResult::failed;
  }

  // A descriptor from `open`; when none is left, the directory's watch gives its own up and
  // `open` is tried once more, so the watch never costs the program a file.
  template <typename Open>
  int withDescriptor(Open open) {
    const int fd = open();
    if (fd < 0 && (errno == EMFILE || errno == ENFILE) && index.stopWatching()) {
      return open();
    }
    return fd;
  }

  FcbResult enter(FileControlBlock& fcb, std::unique_ptr<HostFile> file) {
    return enter(fcb, OpenHostFile{std::move(file), {}, {}, false, false, {}});
  }
  FcbResult enter(FileControlBlock& fcb, OpenHostFile open) {
    fcb.dosHandle = files.enter(std::move(open));
    fcb.recordSize = recordSize;
    return FcbResult::ok;
  }

  // Opens for reading a file this run is still writing, through its descriptor or the entry
  // it is written under.
  FcbResult openInProgress(FileControlBlock& fcb, OpenHostFile& writing) {
    UniqueFd fd(withDescriptor([this, &writing] {
      return retryInterrupted([this, &writing] {
        constexpr int flags = O_RDONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;
        if (writing.entry.empty()) {
          const std::string link = "/proc/self/fd/" + std::to_string(writing.file->descriptor());
          return ::open(link.c_str(), flags & ~O_NOFOLLOW);
        }
        return ::openat(directory.get(), writing.entry.c_str(), flags);
      });
    }));
    struct stat status {};
    if (!fd) {
      return fail(meaningOf(errno).opening);
    }
    if (::fstat(fd.get(), &status) != 0 || identityOf(status) != writing.file->identity()) {
      return fail(ExtendedError::accessDenied);
    }
    return enter(fcb, std::make_unique<HostFile>(std::move(fd), sizeLimit, status));
  }

  Lookup lookUp(const std::string& hostName) const {
    struct stat status {};
    if (::fstatat(directory.get(), hostName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      const int error = errno;
      return error == ENOENT ? Lookup{} : Lookup{Lookup::Kind::other, error};
    }
    if (S_ISLNK(status.st_mode) && ::fstatat(directory.get(), hostName.c_str(), &status, 0) != 0) {
      return {Lookup::Kind::other, 0};  // a link leading nowhere, or a loop
    }
    return {S_ISREG(status.st_mode) ? Lookup::Kind::regularFile : Lookup::Kind::other, 0};
  }

  // The host name of the file `name` designates for reading: the exact spelling if a regular
  // file stands there, else the first, in byte order of the host names, of those that differ
  // from it only in the case of letters. Without one, `lastError` says whether any entry of
  // that name is there at all.
  std::optional<std::string> findToRead(const DiskName& name) {
    ExtendedError why = ExtendedError::fileNotFound;
    const auto readable = [this, &why](const std::string& hostName) {
      const Lookup found = lookUp(hostName);
      if (found.kind == Lookup::Kind::other && why == ExtendedError::fileNotFound) {
        why = meaningOf(found.error).opening;
      }
      return found.kind == Lookup::Kind::regularFile;
    };
    int error = 0;
    std::vector<std::string> candidates;
    bool listed = false;
    if (index.watched()) {
      // An index that follows every change of the directory answers for a name it lacks (the
      // probe for a free piece number) without a look at the name.
      candidates = index.caseVariants(name.dos, error);
      listed = true;
      if (error == 0 && candidates.empty() && index.holdsEveryName()) {
        fail(ExtendedError::fileNotFound);
        return std::nullopt;
      }
    }
    if (readable(name.host)) {
      return name.host;
    }
    if (!listed) {
      candidates = index.caseVariants(name.dos, error);
    }
    if (error != 0) {
      // Without the listing nothing can be said of the other spellings.
      fail(why != ExtendedError::fileNotFound ? why : meaningOf(error).opening);
      return std::nullopt;
    }
    for (const auto& candidate : candidates) {
      if (candidate != name.host && readable(candidate)) {
        return candidate;
      }
    }
    fail(why);
    return std::nullopt;
  }

  // Whether any entry answers to the name, as an open looks for one; reports nothing.
  bool hasEntry(const FileControlBlock& fcb) {
    const auto name = diskName(fcb);
    if (!namesDriveC(fcb) || !name) {
      return false;
    }
    if (files.inProgress(inCapitals(name->dos)) != nullptr ||
        lookUp(name->host).kind != Lookup::Kind::none) {
      return true;
    }
    int error = 0;
    const std::vector<std::string> candidates = index.caseVariants(name->dos, error);
    return std::any_of(candidates.begin(), candidates.end(), [this](const std::string& candidate) {
      return lookUp(candidate).kind != Lookup::Kind::none;
    });
  }

  FcbResult open(FileControlBlock& fcb) {
    const auto name = diskName(fcb);
    if (!namesDriveC(fcb) || !name) {
      return fail(ExtendedError::fileNotFound);
    }
    if (!directory) {
      // The directory itself could not be opened: a lack of descriptors or memory is told as
      // itself, never as a file that may not be read.
      return fail(meaningOf(directoryFailure).opening);
    }
    if (OpenHostFile* const writing = files.inProgress(inCapitals(name->dos))) {
      return openInProgress(fcb, *writing);
    }
    if (std::unique_ptr<HostFile> own = openOwn(name->host)) {
      return enter(fcb, std::move(own));
    }
    const auto hostName = findToRead(*name);
    if (!hostName) {
      return FcbResult::failed;
    }
    // Not blocking even if the name has become a FIFO or a device since it was looked at; what
    // opens must still be a regular file.
    UniqueFd fd(withDescriptor([this, &hostName] {
      return retryInterrupted([this, &hostName] {
        return ::openat(directory.get(), hostName->c_str(),
                        O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      });
    }));
    if (!fd) {
      const int failure = errno;
      if (failure == ENOENT && lookUp(*hostName).kind == Lookup::Kind::none) {
        return fail(ExtendedError::fileNotFound);  // gone in the meantime
      }
      return fail(meaningOf(failure).opening);
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
      return fail(ExtendedError::accessDenied);
    }
    // O_NONBLOCK stays: it changes nothing for a regular file, whose reads Linux completes
    // whatever the flag says.
    return enter(fcb, std::make_unique<HostFile>(std::move(fd), sizeLimit, status));
  }

  // The identity of a file this run created, from the open file while it has not been closed.
  FileIdentity identityOfMade(const std::string& hostName, MadeEntry& entry) {
    if (!entry.identity) {
      if (const OpenHostFile* const open = files.find(entry.creator);
          open != nullptr && open->createdAs == hostName) {
        entry.identity = open->file->identity();
      }
    }
    // An entry whose file could not be looked at matches nothing, so nothing goes in its name.
    return entry.identity.value_or(FileIdentity{});
  }

  // Opens the file this run created as `hostName` for reading, if that entry is still `identity`
  // and a regular file: 0 or why not.
  int openMade(const std::string& hostName, FileIdentity identity, UniqueFd& opened,
               struct stat& status) {
    UniqueFd fd(withDescriptor([this, &hostName] {
      return retryInterrupted([this, &hostName] {
        return ::openat(directory.get(), hostName.c_str(),
                        O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
      });
    }));
    if (!fd) {
      return errno;
    }
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        identityOf(status) != identity) {
      return ESTALE;
    }
    opened = std::move(fd);
    return 0;
  }

  // A file this run created, opened for reading under the spelling it was created as when that
  // entry is still that file; else nothing, and the open looks for the name as for any other.
  // The one closed last is looked at first, for its kept start; any other is opened without a
  // look first, which would cost a call for every piece the probe finds. (Only an entry put in
  // its place since then by someone else, and neither a link nor a regular file, can be reached
  // by that open before the check turns it down.)
  std::unique_ptr<HostFile> openOwn(const std::string& hostName) {
    const auto entry = made.find(hostName);
    if (entry == made.end()) {
      return nullptr;
    }
    // A record beyond the kept start opens the file, which must still be the same; else the
    // read fails as a transfer that found its file gone.
    const auto reopenFor = [this](const std::string& name, FileIdentity identity) -> Reopen {
      return [this, name, identity](UniqueFd& fd) {
        struct stat found {};
        return openMade(name, identity, fd, found);
      };
    };
    if (std::unique_ptr<HostFile> kept = lastWritten.open(directory.get(), hostName, reopenFor)) {
      return kept;
    }
    UniqueFd fd;
    struct stat status {};
    if (openMade(hostName, identityOfMade(hostName, entry->second), fd, status) != 0) {
      return nullptr;
    }
    return std::make_unique<HostFile>(std::move(fd), sizeLimit, status);
  }

  // How removing an entry this run made went.
  enum class Removal : std::uint8_t { removed, notOurs, failed };

  // Removes `entry` if it is still the file `identity`. A failure (of the look or of the
  // unlink) leaves its errno in `unlinkFailure`; an entry that is gone or is another file now
  // is not this run's.
  Removal removeIfSame(const std::string& entry, FileIdentity identity) {
    struct stat status {};
    if (retryInterrupted([this, &entry, &status] {
          return ::fstatat(directory.get(), entry.c_str(), &status, AT_SYMLINK_NOFOLLOW);
        }) != 0) {
      unlinkFailure = errno;
      return unlinkFailure == ENOENT ? Removal::notOurs : Removal::failed;
    }
    if (!S_ISREG(status.st_mode)) {
      return Removal::notOurs;
    }
    if (identity == FileIdentity{}) {
      // The file's own identity could not be read: whether the entry is still it is unknown,
      // so it stays, and is told.
      unlinkFailure = EIO;
      return Removal::failed;
    }
    if (identityOf(status) != identity) {
      return Removal::notOurs;
    }
    // Between the look and the unlink another program could put a file of its own there; no
    // call of Linux removes a name only if it is still a given file.
    const bool indexCurrent = index.current();
    if (retryInterrupted(
            [this, &entry] { return ::unlinkat(directory.get(), entry.c_str(), 0); }) != 0) {
      unlinkFailure = errno;
      return Removal::failed;
    }
    index.removed(indexCurrent, entry);
    return Removal::removed;
  }

  // An entry that should have gone stays: the host tells which, and why.
  void tellLeft(const std::string& entry, int error) {
    try {
      std::string what = entry;
      if (const auto dos = dosNameOf(entry); dos && dos->size() <= longestDosName) {
        what = *dos;
      }
      left.push_back(what + ": incomplete, and could not be removed (" + describe(error) + ")");
    } catch (const std::bad_alloc&) {
      leftUntold = true;
    }
  }

  // Removes `hostName` if it is still the file this run created as it; true when it went. A
  // refused unlink leaves its errno in `unlinkFailure`. `broken`: the file is not complete, and
  // an entry of it that cannot be removed is told.
  bool removeMade(const std::string& hostName, FileIdentity identity, bool broken = false) {
    lastWritten.forget(hostName);
    const Removal removal = removeIfSame(hostName, identity);
    if (removal == Removal::failed) {
      if (broken) {
        tellLeft(hostName, unlinkFailure);
      }
      return false;
    }
    forgetMade(hostName);  // gone, replaced or removed: no longer this run's
    return removal == Removal::removed;
  }

  void rememberMade(const std::string& hostName, MadeEntry entry) {
    forgetMade(hostName);
    const auto& [name, kept] = *made.emplace(hostName, std::move(entry)).first;
    madeByCapitals.emplace(kept.dosCapitals, name);
  }

  void forgetMade(const std::string& hostName) {
    const auto entry = made.find(hostName);
    if (entry == made.end()) {
      return;
    }
    madeByCapitals.erase({entry->second.dosCapitals, entry->first});
    made.erase(entry);
  }

  FcbResult remove(FileControlBlock& fcb) {
    const auto name = diskName(fcb);
    if (!namesDriveC(fcb) || !name) {
      return fail(ExtendedError::fileNotFound);
    }
    if (!directory) {
      return fail(meaningOf(directoryFailure).opening);
    }
    if (OpenHostFile* const writing = files.inProgress(inCapitals(name->dos))) {
      writing->abandoned = true;  // it will not be named when closed
      return FcbResult::ok;
    }
    // Only a file this run created goes: the exact spelling first, then the others of that name
    // in byte order. Never a link, nor anything another program put under the name.
    std::vector<std::string> ours;
    if (made.contains(name->host)) {
      ours.push_back(name->host);
    }
    const std::string capitals = inCapitals(name->dos);
    for (auto same = madeByCapitals.lower_bound({capitals, {}});
         same != madeByCapitals.end() && same->first == capitals; ++same) {
      if (same->second != name->host) {
        ours.emplace_back(same->second);
      }
    }
    for (const auto& hostName : ours) {
      const auto entry = made.find(hostName);
      if (entry == made.end()) {
        continue;
      }
      unlinkFailure = 0;
      if (removeMade(hostName, identityOfMade(hostName, entry->second))) {
        return FcbResult::ok;
      }
      if (const ExtendedError why = meaningOf(unlinkFailure).removing; why != ExtendedError::none) {
        return fail(why);
      }
    }
    // Access denied when any entry answers to the name, else file not found: found out when
    // asked.
    setLastError(ExtendedError::none);
    // A new name moved in: GCC 14 takes a copy into the optional for a read of unset strings.
    deleteToExplain = DiskName{name->dos, name->host};
    return FcbResult::failed;
  }

  // Whether any entry, of any kind, stands under `name` in any case. When the directory cannot
  // be listed, only the exact spelling is known.
  bool anyEntryNamed(const DiskName& name) {
    if (lookUp(name.host).kind != Lookup::Kind::none) {
      return true;
    }
    int error = 0;
    const std::vector<std::string> candidates = index.caseVariants(name.dos, error);
    return std::ranges::any_of(candidates, [this](const std::string& candidate) {
      return lookUp(candidate).kind != Lookup::Kind::none;
    });
  }

  FcbResult create(FileControlBlock& fcb) {
    const auto name = diskName(fcb);
    if (!namesDriveC(fcb)) {
      return fail(ExtendedError::invalidDrive);
    }
    if (!name) {
      return fail(ExtendedError::pathNotFound);
    }
    if (!directory) {
      return fail(meaningOf(directoryFailure).creating);
    }
    if (files.inProgress(inCapitals(name->dos)) != nullptr) {
      return fail(ExtendedError::fileExists);  // as if it stood under its name already
    }
    // A new regular file that stands under its name only when it is complete, and never
    // replaces what stands there: a name that is taken now is refused here, one taken later
    // at the close.
    const bool indexCurrent = index.current();
    FileNaming::NewFile newFile;
    int failure = naming.create(name->host, newFile);
    if ((failure == EMFILE || failure == ENFILE) && index.stopWatching()) {
      failure = naming.create(name->host, newFile);
    }
    if (failure != 0) {
      return fail(meaningOf(failure).creating);
    }
    if (!newFile.entry.empty()) {
      index.added(indexCurrent, newFile.entry);
    }
    OpenHostFile open{std::make_unique<HostFile>(std::move(newFile.fd), sizeLimit),
                      name->host,
                      newFile.entry,
                      newFile.named,
                      false,
                      inCapitals(name->dos)};
    enter(fcb, std::move(open));
    if (newFile.named) {
      rememberMade(name->host, MadeEntry{std::nullopt, inCapitals(name->dos), fcb.dosHandle});
    }
    return FcbResult::ok;
  }

  // Puts the file's data on the disk and closes it: 0 or the first failure. A file this run
  // created is named when it is complete and `keep`; one that was named at its create goes
  // when it is broken or not kept, while its descriptor is still open where possible, as then
  // its inode cannot have been given to another file.
  int complete(std::uint32_t handle, OpenHostFile& open, bool keep) {
    const bool created = !open.createdAs.empty();
    int failure = open.file->complete();
    if (created && !open.named) {
      return completeUnnamed(handle, open, keep, failure);
    }
    const bool goesNow = created && (!keep || open.file->broken());
    if (goesNow) {
      removeMade(open.createdAs, open.file->identity(), true);
    }
    // What a file that stays is like as it is closed: its identity, from now on that of its
    // entry, and the stamp that tells whether it has changed since.
    std::optional<FileStamp> stamp;
    if (created && !goesNow) {
      stamp = open.file->stamp();
      if (const auto entry = made.find(open.createdAs);
          entry != made.end() && entry->second.creator == handle) {
        entry->second.identity = open.file->identity();
      }
      unsynced = true;
    }
    if (const int closed = open.file->close(); failure == 0) {
      failure = closed;
    }
    if (created && !goesNow && open.file->broken()) {
      removeMade(open.createdAs, open.file->identity(), true);  // a failure only the close found
    } else if (created && !goesNow) {
      lastWritten.keep(open.createdAs, *open.file, stamp);
    }
    return failure;
  }

  // A file created that has no name yet: named when complete and kept; otherwise it goes (with
  // its descriptor, or its temporary entry is removed). EEXIST: its name was taken meanwhile.
  int completeUnnamed(std::uint32_t handle, OpenHostFile& open, bool keep, int failure) {
    if (keep && !open.abandoned && failure == 0 && !open.file->broken()) {
      if (!index.fileSystem().inMemory) {
        open.file->startWriteBack();
      }
      const bool indexCurrent = index.current();
      failure = naming.name(open.file->descriptor(), open.entry, open.createdAs);
      if (failure == 0) {
        open.named = true;
        unsynced = true;
        index.added(indexCurrent, open.createdAs);
        remember(handle, open);
        const int closed = open.file->close();
        if (open.file->broken()) {
          removeMade(open.createdAs, open.file->identity(), true);  // found only by the close
        }
        return closed;
      }
    }
    if (!open.entry.empty()) {
      if (removeIfSame(open.entry, open.file->identity()) == Removal::failed) {
        tellLeft(open.entry, unlinkFailure);
      }
    }
    static_cast<void>(open.file->close());
    return failure;
  }

  // What the disk keeps of a file it has just named: that it is this run's, and its start.
  // Without memory for that, the file stays as it is, complete, and is only not known as this
  // run's (so nothing will ever remove it).
  void remember(std::uint32_t handle, OpenHostFile& open) {
    try {
      // The stamp first: it gives the identity too, without a second look.
      const std::optional<FileStamp> stamp = open.file->stamp();
      rememberMade(open.createdAs, MadeEntry{open.file->identity(), open.dosCapitals, handle});
      lastWritten.keep(open.createdAs, *open.file, stamp);
    } catch (const std::bad_alloc&) {
      forgetMade(open.createdAs);
      lastWritten.forget(open.createdAs);
    }
  }

  // When no file is open any more, what was named since the last time is put on the disk.
  int syncIfIdle() {
    if (!files.empty() || !unsynced) {
      return 0;
    }
    unsynced = false;
    if (index.fileSystem().inMemory) {
      return 0;  // nothing of it would survive a power cut anyway
    }
    if (::syncfs(directory.get()) == 0) {
      return 0;
    }
    if (errno == EBADF) {
      ::sync();  // a directory that may not be read is held by a descriptor syncfs refuses
      return 0;
    }
    return errno;
  }

  FcbResult close(FileControlBlock& fcb) {
    // The file is released whatever happens, so a failure is reported once.
    OpenHostFile open;
    if (!files.take(fcb.dosHandle, open)) {
      return FcbResult::failed;
    }
    int failure = complete(fcb.dosHandle, open, true);
    if (const int synced = syncIfIdle(); failure == 0) {
      failure = synced;
    }
    if (failure == 0) {
      return FcbResult::ok;
    }
    if (failure == EEXIST) {
      // The name was taken by someone else while the file was written: it is not named, and
      // what stands there stays.
      setLastError(ExtendedError::fileExists);
      return FcbResult::failed;
    }
    if (open.abandoned) {
      return FcbResult::ok;  // deleted while written: its failures concern no file any more
    }
    // Records the write-behind held back that found no room say what a write that found the
    // disk full says, told by the close (the piece they belonged to is gone).
    return fail(meaningOf(failure).completing);
  }

  // One path for a record read. The usual record leaves early: its file at hand, no other
  // handle on it, and the record whole in what was read ahead with nothing waiting to be
  // written. Every other goes through the host's buffers (`readThroughBuffers`).
  ReadStatus read(FileControlBlock& fcb) {
    HostFile* const file = files.fileOf(fcb.dosHandle);
    if (file == nullptr) [[unlikely]] {
      criticalError(CriticalError::generalFailure);
      return ReadStatus::endOfFile;
    }
    if (!file->shared() && file->readAheadHolds(offsetOf(fcb), area)) [[likely]] {
      return ReadStatus::fullRecord;
    }
    return readThroughBuffers(*file, offsetOf(fcb));
  }
  [[gnu::noinline]] ReadStatus readThroughBuffers(HostFile& file, std::uint64_t offset) {
    // A reader sees what was written through any control block, its own included.
    files.eachOpenOn(file, [](HostFile& same) { same.flushForReader(); });
    const ReadResult result = file.read(offset, area);
    if (result.error != 0) {
      criticalError(criticalErrorOfTransfer(result.error));
      return ReadStatus::endOfFile;
    }
    if (result.bytes == recordSize) {
      return ReadStatus::fullRecord;
    }
    if (result.bytes == 0) {
      return ReadStatus::endOfFile;
    }
    std::fill(area.begin() + static_cast<std::ptrdiff_t>(result.bytes), area.end(), 0);
    return ReadStatus::partialRecord;
  }

  // One path for a record written. The usual record leaves early: the next record of the window
  // its file has open, no other handle on the file.
  WriteStatus write(FileControlBlock& fcb) {
    HostFile* const file = files.fileOf(fcb.dosHandle);
    if (file == nullptr) [[unlikely]] {
      criticalError(CriticalError::generalFailure);
      return WriteStatus::diskFull;
    }
    if (!file->writable()) [[unlikely]] {
      criticalError(CriticalError::writeProtected);
      return WriteStatus::diskFull;
    }
    if (!file->shared() && file->windowTakes(offsetOf(fcb), area)) [[likely]] {
      return WriteStatus::written;
    }
    return writeThroughBuffers(*file, offsetOf(fcb));
  }
  [[gnu::noinline]] WriteStatus writeThroughBuffers(HostFile& file, std::uint64_t offset) {
    // What any control block of the file read ahead is old now.
    files.eachOpenOn(file, [](HostFile& same) { same.forgetReadAhead(); });
    const int failure = file.write(offset, area);
    if (failure == 0) {
      return WriteStatus::written;
    }
    if (!isLackOfSpace(failure)) {
      criticalError(criticalErrorOfTransfer(failure));
    }
    return WriteStatus::diskFull;
  }
};

LinuxDisk::LinuxDisk(LowMemory& memory, const std::string& directory)
    : state_(std::make_unique<State>(memory, directory)) {
  keepFileSizeLimitFromKilling();
}

LinuxDisk::~LinuxDisk() {
  // A file still open here was never closed by the program: one it created lacks its end and
  // goes; nobody is left to hear of a failure.
  try {
    state_->files.closeAll([this](std::uint32_t handle, OpenHostFile& open) {
      static_cast<void>(state_->complete(handle, open, false));
    });
    static_cast<void>(state_->syncIfIdle());
  } catch (const std::bad_alloc&) {
    // Nothing more can be done: an unnamed file goes with its descriptor all the same.
  }
}

void LinuxDisk::tellEntriesLeft(std::FILE* to) const {
  for (const std::string& entry : state_->left) {
    std::fprintf(to, "kvelit: %s\n", entry.c_str());
  }
  if (state_->leftUntold) {
    std::fputs("kvelit: an incomplete file could not be removed\n", to);
  }
}
bool LinuxDisk::leftAny() const {
  return !state_->left.empty() || state_->leftUntold;
}

FcbResult LinuxDisk::openFile(FileControlBlock& fcb) {
  return state_->open(fcb);
}
bool LinuxDisk::hasEntry(const FileControlBlock& fcb) {
  return state_->hasEntry(fcb);
}
FcbResult LinuxDisk::closeFile(FileControlBlock& fcb) {
  return state_->close(fcb);
}
FcbResult LinuxDisk::deleteFile(FileControlBlock& fcb) {
  return state_->remove(fcb);
}
FcbResult LinuxDisk::createFile(FileControlBlock& fcb) {
  return state_->create(fcb);
}
std::uint8_t LinuxDisk::getCurrentDrive() {
  return currentDrive;
}
void LinuxDisk::setTransferAddress(RecordBuffer area) {
  state_->area = area;
}
ReadStatus LinuxDisk::randomRead(FileControlBlock& fcb) {
  return state_->read(fcb);
}
WriteStatus LinuxDisk::randomWrite(FileControlBlock& fcb) {
  return state_->write(fcb);
}
ExtendedError LinuxDisk::getExtendedError() {
  return state_->extendedError();
}

}  // namespace kvelit::platform::linux_host
