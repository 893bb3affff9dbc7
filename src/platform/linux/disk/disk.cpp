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
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "disk_directory.h"
#include "disk_entry_lookup.h"
#include "disk_errors.h"
#include "disk_host_file.h"
#include "disk_last_written.h"
#include "disk_naming.h"
#include "disk_open_files.h"
#include "disk_own_entries.h"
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
// (The rule and its list: OwnEntries, disk_own_entries.h.)
//
// Durable: when the last file open is closed (the end of a split closes the piece, then the
// input), everything named since the last time is put on the disk (syncfs), before the program
// goes on to its next tone. Each file's write-back is started as it is named, so that little
// is left to wait for then. (Not on a file system held in memory alone: no disk is there.)
//
// How the host's answers reach the program (get extended error, 59h, tells why a call failed;
// the errno of each answer in a row of the table in disk_errors.cpp):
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

}  // namespace

struct LinuxDisk::State {
  LowMemory& memory;
  UniqueFd directory;
  int directoryFailure = directory ? 0 : errno;
  DirectoryIndex index{directory.get()};
  FileNaming naming{directory.get()};
  bool unsynced = false;  // a file has been named since the disk was last synced
  std::uint64_t sizeLimit = fileSizeLimit();
  std::array<std::uint8_t, recordSize> defaultArea{};
  RecordBuffer area{defaultArea};
  OpenFiles files;
  EntryLookup entries{directory.get(), index};
  OwnEntries own{directory.get(), index, files, sizeLimit};
  ExtendedError lastError = ExtendedError::none;
  // A delete that found nothing of this run's to remove says why only when asked (59h):
  // whether anything else answers to the name takes two looks at the directory, and a program
  // that deletes before it creates does not ask.
  std::optional<DiskName> deleteToExplain;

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
      lastError = entries.anyEntryNamed(*deleteToExplain) ? ExtendedError::accessDenied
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

  FcbResult enter(FileControlBlock& fcb, std::unique_ptr<HostFile> file) {
    return enter(fcb, OpenHostFile{std::move(file), {}, {}, false, false, {}});
  }
  FcbResult enter(FileControlBlock& fcb, OpenHostFile&& open) {
    fcb.dosHandle = files.enter(std::move(open));
    fcb.recordSize = recordSize;
    return FcbResult::ok;
  }

  // Opens for reading a file this run is still writing, through its descriptor or the entry
  // it is written under.
  FcbResult openInProgress(FileControlBlock& fcb, OpenHostFile& writing) {
    UniqueFd fd(index.withDescriptor([this, &writing] {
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

  // Whether any entry answers to the name, as an open looks for one; reports nothing.
  bool hasEntry(const FileControlBlock& fcb) {
    const auto name = diskName(fcb);
    return namesDriveC(fcb) && name &&
           (files.inProgress(name->dos) != nullptr || entries.anyEntryNamed(*name));
  }

  // The name on drive C that an open or a delete of `fcb` is about; without one (another drive,
  // no name, no directory) the call has failed here.
  std::optional<DiskName> nameToFind(const FileControlBlock& fcb) {
    auto name = diskName(fcb);
    if (!namesDriveC(fcb) || !name) {
      fail(ExtendedError::fileNotFound);
      return std::nullopt;
    }
    if (!directory) {
      // The directory itself could not be opened: a lack of descriptors or memory is told as
      // itself, never as a file that may not be read.
      fail(meaningOf(directoryFailure).opening);
      return std::nullopt;
    }
    return name;
  }

  FcbResult open(FileControlBlock& fcb) {
    const auto name = nameToFind(fcb);
    if (!name) {
      return FcbResult::failed;
    }
    if (OpenHostFile* const writing = files.inProgress(name->dos)) {
      return openInProgress(fcb, *writing);
    }
    if (std::unique_ptr<HostFile> ours = own.openOwn(name->host)) {
      return enter(fcb, std::move(ours));
    }
    ExtendedError why = ExtendedError::none;
    const auto hostName = entries.findToRead(*name, why);
    if (!hostName) {
      return fail(why);
    }
    // Not blocking even if the name has become a FIFO or a device since it was looked at; what
    // opens must still be a regular file.
    UniqueFd fd(index.withDescriptor([this, &hostName] {
      return retryInterrupted([this, &hostName] {
        return ::openat(directory.get(), hostName->c_str(),
                        O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      });
    }));
    if (!fd) {
      const int failure = errno;
      if (failure == ENOENT && entries.lookUp(*hostName).kind == Lookup::Kind::none) {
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

  FcbResult remove(FileControlBlock& fcb) {
    const auto name = nameToFind(fcb);
    if (!name) {
      return FcbResult::failed;
    }
    const std::string capitals = inCapitals(name->dos);
    if (OpenHostFile* const writing = files.inProgress(capitals)) {
      writing->abandoned = true;  // it will not be named when closed
      return FcbResult::ok;
    }
    // Only a file this run created goes.
    const OwnEntries::Deletion deletion = own.removeNamed(name->host, capitals);
    if (deletion.removed) {
      return FcbResult::ok;
    }
    if (deletion.why != ExtendedError::none) {
      return fail(deletion.why);
    }
    // Access denied when any entry answers to the name, else file not found: found out when
    // asked.
    setLastError(ExtendedError::none);
    // A new name moved in: GCC 14 takes a copy into the optional for a read of unset strings.
    deleteToExplain = DiskName{name->dos, name->host};
    return FcbResult::failed;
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
    const std::string capitals = inCapitals(name->dos);
    if (files.inProgress(capitals) != nullptr) {
      return fail(ExtendedError::fileExists);  // as if it stood under its name already
    }
    // A new regular file that stands under its name only when it is complete, and never
    // replaces what stands there: a name that is taken now is refused here, one taken later
    // at the close. A name the look just before found free (the probe for a piece number) is
    // not looked at again; one taken in between is refused at the close too.
    const bool knownFree = entries.foundFreeJustNow(*name);
    const bool indexCurrent = index.current();
    FileNaming::NewFile newFile;
    int failure = naming.create(name->host, newFile, knownFree);
    if ((failure == EMFILE || failure == ENFILE) && index.stopWatching()) {
      failure = naming.create(name->host, newFile, knownFree);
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
                      capitals};
    enter(fcb, std::move(open));
    if (newFile.named) {
      own.createdNamed(name->host, capitals, fcb.dosHandle);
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
      own.removeIncomplete(open.createdAs, open.file->identity());
    }
    // What a file that stays is like as it is closed: its identity, from now on that of its
    // entry, and the stamp that tells whether it has changed since.
    std::optional<FileStamp> stamp;
    if (created && !goesNow) {
      stamp = open.file->stamp();
      own.settleIdentity(handle, open);
      unsynced = true;
    }
    if (const int closed = open.file->close(); failure == 0) {
      failure = closed;
    }
    if (created && !goesNow && open.file->broken()) {
      own.removeIncomplete(open.createdAs,
                           open.file->identity());  // a failure only the close found
    } else if (created && !goesNow) {
      own.keepStart(open.createdAs, *open.file, stamp);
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
        own.named(handle, open);
        const int closed = open.file->close();
        if (open.file->broken()) {
          own.removeIncomplete(open.createdAs, open.file->identity());  // found only by the close
        }
        return closed;
      }
    }
    if (!open.entry.empty()) {
      own.removeTemporary(open.entry, open.file->identity());
    }
    static_cast<void>(open.file->close());
    return failure;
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

  // One path for a record read. The usual record leaves it at once: its file at hand, no other
  // handle on the file, and the record whole in what was read ahead with nothing waiting to be
  // written. The rest of the path, out of line, keeps that exit free of a frame.
  ReadStatus read(FileControlBlock& fcb) {
    if (HostFile* const file = files.atHand(fcb.dosHandle);
        file != nullptr && !file->shared() && file->readAheadHolds(offsetOf(fcb), area))
        [[likely]] {
      return ReadStatus::fullRecord;
    }
    return readThroughBuffers(fcb);
  }
  [[gnu::noinline]] ReadStatus readThroughBuffers(FileControlBlock& fcb) {
    HostFile* const file = files.fileOf(fcb.dosHandle);
    if (file == nullptr) {
      criticalError(CriticalError::generalFailure);
      return ReadStatus::endOfFile;
    }
    // A reader sees what was written through any control block, its own included.
    files.eachOpenOn(*file, [](HostFile& same) { same.flushForReader(); });
    const ReadResult result = file->read(offsetOf(fcb), area);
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

  // Records at hand are those of the read-ahead, under the same conditions as the usual record
  // of `read`: any other file is left to `read`, which knows what to flush and to tell.
  std::size_t readAtHand(const FileControlBlock& fcb, std::span<std::uint8_t> into) {
    HostFile* const file = files.atHand(fcb.dosHandle);
    if (file == nullptr || file->shared()) {
      return 0;
    }
    return file->recordsReadAhead(offsetOf(fcb), into);
  }

  // One path for a record written. The usual record leaves it at once: the next record of the
  // window its file has open, no other handle on the file. (A file that may not be written has
  // no window.)
  WriteStatus write(FileControlBlock& fcb) {
    if (HostFile* const file = files.atHand(fcb.dosHandle);
        file != nullptr && !file->shared() && file->windowTakes(offsetOf(fcb), area)) [[likely]] {
      return WriteStatus::written;
    }
    return writeThroughBuffers(fcb);
  }
  // Records at hand are those the window has room for, under the same conditions as the usual
  // record of `write`: any other is left to `write`, which knows what to flush and to tell.
  std::size_t writeAtHand(const FileControlBlock& fcb, std::span<const std::uint8_t> records) {
    HostFile* const file = files.atHand(fcb.dosHandle);
    if (file == nullptr || file->shared()) {
      return 0;
    }
    return file->recordsWindowTakes(offsetOf(fcb), records);
  }
  [[gnu::noinline]] WriteStatus writeThroughBuffers(FileControlBlock& fcb) {
    HostFile* const file = files.fileOf(fcb.dosHandle);
    if (file == nullptr) {
      criticalError(CriticalError::generalFailure);
      return WriteStatus::diskFull;
    }
    if (!file->writable()) {
      criticalError(CriticalError::writeProtected);
      return WriteStatus::diskFull;
    }
    // What any control block of the file read ahead is old now.
    files.eachOpenOn(*file, [](HostFile& same) { same.forgetReadAhead(); });
    const int failure = file->write(offsetOf(fcb), area);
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
  state_->own.tellLeft(to);
}
bool LinuxDisk::leftAny() const {
  return state_->own.leftAny();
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
std::size_t LinuxDisk::readRecordsAtHand(FileControlBlock& fcb, std::span<std::uint8_t> area) {
  return state_->readAtHand(fcb, area);
}
WriteStatus LinuxDisk::randomWrite(FileControlBlock& fcb) {
  return state_->write(fcb);
}
std::size_t LinuxDisk::writeRecordsAtHand(FileControlBlock& fcb,
                                          std::span<const std::uint8_t> records) {
  return state_->writeAtHand(fcb, records);
}
ExtendedError LinuxDisk::getExtendedError() {
  return state_->extendedError();
}

}  // namespace kvelit::platform::linux_host
