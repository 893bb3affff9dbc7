#include "disk.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <map>
#include <vector>

#include "disk_directory.h"
#include "disk_host_file.h"
#include "disk_names.h"

// Drive C is one directory of the host, opened once; every name is looked up relative to it and
// holds no path, so nothing typed reaches outside it.
//
// How the host's answers reach the program:
// - a file that cannot be found or made is FFh (open, delete, create), as is a refused open or
//   create (no permission, too many open files, a full directory);
// - a lack of space, a quota or the file-size limit on writing is status 1, disk full;
// - a read-only file system is the write-protect critical error; an I/O error, and any other
//   failure of a transfer or of completing a file, is the general-failure critical error. Both
//   go through interrupt 24h before the call returns. The program's handler does not come back
//   (it throws); if no handler is installed, the call fails: FFh, no data, or disk full.
// Files found by open (0Fh) are opened for reading only: the program never changes a file it
// has not created, and a write to one is refused as write-protected.

namespace kvelit::platform::linux_host {
namespace {

constexpr std::uint8_t currentDrive = 2;  // C, counted from A = 0
constexpr std::uint8_t driveC = 3;        // in a file control block, counted from A = 1

bool namesDriveC(const FileControlBlock& fcb) {
  return fcb.drive == 0 || fcb.drive == driveC;
}

bool isLackOfSpace(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG;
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

enum class Wanted : std::uint8_t {
  regularFile,  // what open may open: a regular file, or a link to one
  removable,    // what delete may remove: a regular file, or a link itself
};

}  // namespace

struct LinuxDisk::State {
  LowMemory& memory;
  UniqueFd directory;
  DirectoryIndex index{directory.get()};
  std::uint64_t sizeLimit = fileSizeLimit();
  std::array<std::uint8_t, recordSize> defaultArea{};
  RecordBuffer area{defaultArea};
  std::uint32_t lastHandle = 0;
  std::map<std::uint32_t, std::unique_ptr<HostFile>> files;

  State(LowMemory& lowMemory, const std::string& path)
      : memory(lowMemory), directory(openDirectory(path)) {}

  void criticalError(CriticalError error) {
    memory.callInterrupt(vector::criticalError, static_cast<std::uint16_t>(error));
  }
  // A failure of the host that the program hears of as a critical error.
  void criticalErrorFor(int error) {
    criticalError(error == EROFS ? CriticalError::writeProtected : CriticalError::generalFailure);
  }

  HostFile* fileOf(const FileControlBlock& fcb) {
    const auto found = files.find(fcb.dosHandle);
    return found == files.end() ? nullptr : found->second.get();
  }

  FcbResult enter(FileControlBlock& fcb, std::unique_ptr<HostFile> file) {
    for (auto& [handle, other] : files) {
      if (other->sameFileAs(*file)) {
        other->markShared();
        file->markShared();
      }
    }
    do {
      ++lastHandle;
    } while (lastHandle == 0 || files.contains(lastHandle));
    files.emplace(lastHandle, std::move(file));
    fcb.dosHandle = lastHandle;
    fcb.recordSize = recordSize;
    return FcbResult::ok;
  }

  bool qualifies(const std::string& hostName, Wanted wanted) {
    struct stat status {};
    const int flags = wanted == Wanted::removable ? AT_SYMLINK_NOFOLLOW : 0;
    if (::fstatat(directory.get(), hostName.c_str(), &status, flags) != 0) {
      return false;
    }
    return S_ISREG(status.st_mode) || (wanted == Wanted::removable && S_ISLNK(status.st_mode));
  }

  // The host name of the file `name` designates: the exact spelling if it qualifies, else the
  // first, in byte order of the host names, of those that differ from it only in the case of
  // letters.
  std::optional<std::string> find(const DiskName& name, Wanted wanted) {
    if (qualifies(name.host, wanted)) {
      return name.host;
    }
    int error = 0;
    const std::vector<std::string> candidates = index.caseVariants(name.dos, error);
    if (error != 0) {
      criticalError(CriticalError::generalFailure);
      return std::nullopt;
    }
    for (const auto& candidate : candidates) {
      if (candidate != name.host && qualifies(candidate, wanted)) {
        return candidate;
      }
    }
    return std::nullopt;
  }

  FcbResult open(FileControlBlock& fcb) {
    const auto name = diskName(fcb);
    if (!namesDriveC(fcb) || !name) {
      return FcbResult::failed;
    }
    const auto hostName = find(*name, Wanted::regularFile);
    if (!hostName) {
      return FcbResult::failed;
    }
    // Not blocking even if the name has become a FIFO or a device since it was looked at; what
    // opens must still be a regular file.
    UniqueFd fd(
        ::openat(directory.get(), hostName->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
      if (errno == EIO) {
        criticalError(CriticalError::generalFailure);
      }
      return FcbResult::failed;
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
      return FcbResult::failed;
    }
    // O_NONBLOCK stays: it changes nothing for a regular file, whose reads Linux completes
    // whatever the flag says.
    return enter(fcb, std::make_unique<HostFile>(std::move(fd), false, sizeLimit, status));
  }

  FcbResult remove(FileControlBlock& fcb) {
    const auto name = diskName(fcb);
    if (!namesDriveC(fcb) || !name) {
      return FcbResult::failed;
    }
    const auto hostName = find(*name, Wanted::removable);
    if (!hostName) {
      return FcbResult::failed;
    }
    // A link goes itself; what it leads to is never touched.
    const bool indexCurrent = index.current();
    if (::unlinkat(directory.get(), hostName->c_str(), 0) != 0) {
      const int failure = errno;
      if (failure == EROFS || failure == EIO) {
        criticalErrorFor(failure);
      }
      return FcbResult::failed;
    }
    index.removed(indexCurrent, *hostName);
    return FcbResult::ok;
  }

  FcbResult create(FileControlBlock& fcb) {
    const auto name = diskName(fcb);
    if (!namesDriveC(fcb) || !name) {
      return FcbResult::failed;
    }
    const char* const hostName = name->host.c_str();
    // Exclusive and without following links: the new file is always a new regular file of
    // exactly this name. What stands in the way goes first if it is a file or a link; anything
    // else (a directory, a FIFO, a device) stays, and the create fails.
    for (int attempt = 0; attempt < 4; ++attempt) {
      bool indexCurrent = index.current();
      UniqueFd fd(::openat(directory.get(), hostName,
                           O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
      const int failure = errno;
      if (fd) {
        index.added(indexCurrent, name->host);
        return enter(fcb, std::make_unique<HostFile>(std::move(fd), true, sizeLimit));
      }
      if (failure != EEXIST) {
        if (failure == EROFS || failure == EIO) {
          criticalErrorFor(failure);
        }
        return FcbResult::failed;
      }
      struct stat status {};
      if (::fstatat(directory.get(), hostName, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        continue;  // gone in the meantime
      }
      if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
        return FcbResult::failed;
      }
      indexCurrent = index.current();
      if (::unlinkat(directory.get(), hostName, 0) != 0) {
        const int refused = errno;
        if (refused == ENOENT) {
          continue;
        }
        if (refused == EROFS || refused == EIO) {
          criticalErrorFor(refused);
        }
        return FcbResult::failed;
      }
      index.removed(indexCurrent, name->host);
    }
    return FcbResult::failed;
  }

  FcbResult close(FileControlBlock& fcb) {
    const auto found = files.find(fcb.dosHandle);
    if (found == files.end()) {
      return FcbResult::failed;
    }
    // The file is released whatever happens, so a failure is reported once and a second close
    // finds nothing to do.
    std::unique_ptr<HostFile> file = std::move(found->second);
    files.erase(found);
    if (const int failure = file->finish(); failure != 0) {
      criticalErrorFor(failure);
      return FcbResult::failed;
    }
    return FcbResult::ok;
  }

  ReadStatus read(FileControlBlock& fcb) {
    HostFile* const file = fileOf(fcb);
    if (file == nullptr) {
      criticalError(CriticalError::generalFailure);
      return ReadStatus::endOfFile;
    }
    // A reader sees what was written through any control block, its own included.
    if (file->shared()) {
      for (auto& [handle, other] : files) {
        if (other->sameFileAs(*file)) {
          other->flushForReader();
        }
      }
    } else {
      file->flushForReader();
    }
    const ReadResult result = file->read(offsetOf(fcb), area);
    if (result.error != 0) {
      criticalErrorFor(result.error);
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

  WriteStatus write(FileControlBlock& fcb) {
    HostFile* const file = fileOf(fcb);
    if (file == nullptr) {
      criticalError(CriticalError::generalFailure);
      return WriteStatus::diskFull;
    }
    if (!file->writable()) {
      criticalError(CriticalError::writeProtected);
      return WriteStatus::diskFull;
    }
    if (file->shared()) {
      for (auto& [handle, other] : files) {
        if (other->sameFileAs(*file)) {
          other->forgetReadAhead();
        }
      }
    } else {
      file->forgetReadAhead();
    }
    const int failure = file->write(offsetOf(fcb), area);
    if (failure == 0) {
      return WriteStatus::written;
    }
    if (!isLackOfSpace(failure)) {
      criticalErrorFor(failure);
    }
    return WriteStatus::diskFull;
  }
};

LinuxDisk::LinuxDisk(LowMemory& memory, const std::string& directory)
    : state_(std::make_unique<State>(memory, directory)) {
  keepFileSizeLimitFromKilling();
}

LinuxDisk::~LinuxDisk() {
  // Files still open at the end are completed as well as can be; nobody is left to hear of a
  // failure.
  for (auto& [handle, file] : state_->files) {
    static_cast<void>(file->finish());
  }
}

FcbResult LinuxDisk::openFile(FileControlBlock& fcb) {
  return state_->open(fcb);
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

}  // namespace kvelit::platform::linux_host
