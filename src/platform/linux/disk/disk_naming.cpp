#include "disk_naming.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "interrupted_calls.h"

namespace kvelit::platform::linux_host {
namespace {

constexpr int newFileFlags = O_RDWR | O_NOCTTY | O_CLOEXEC;
constexpr int temporaryNameTries = 100;

// What an open with O_TMPFILE fails with where the file system (or the kernel) cannot make a
// file without a name; anything else is a failure of the create itself.
bool unnamedFilesUnknown(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// What renameat2 fails with where RENAME_NOREPLACE is not known.
bool noReplaceUnknown(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// The link in /proc that names the file open as `fd`, in a buffer of its own: naming a piece
// takes no memory, so a piece is still named when memory has run out.
struct ProcLink {
  std::array<char, 32> path{};
  explicit ProcLink(int fd) { std::snprintf(path.data(), path.size(), "/proc/self/fd/%d", fd); }
  const char* c_str() const { return path.data(); }
};

ProcLink procLink(int fd) {
  return ProcLink(fd);
}

}  // namespace

int FileNaming::createUnnamed(UniqueFd& fd) {
  fd = UniqueFd(retryInterrupted(
      [this] { return ::openat(directory_, ".", O_TMPFILE | newFileFlags, 0666); }));
  return fd ? 0 : errno;
}

bool FileNaming::procLinkWorks(int fd) const {
  struct stat linked {};
  struct stat own {};
  return ::stat(procLink(fd).c_str(), &linked) == 0 && ::fstat(fd, &own) == 0 &&
         linked.st_dev == own.st_dev && linked.st_ino == own.st_ino;
}

std::string FileNaming::nextTemporaryName() {
  ++temporaries_;
  return ".kvelit-" + std::to_string(::getpid()) + "-" + std::to_string(temporaries_) + ".tmp";
}

int FileNaming::createTemporary(NewFile& file) {
  for (int attempt = 0; attempt < temporaryNameTries; ++attempt) {
    std::string entry = nextTemporaryName();
    file.fd = UniqueFd(retryInterrupted([this, &entry] {
      return ::openat(directory_, entry.c_str(), newFileFlags | O_CREAT | O_EXCL | O_NOFOLLOW,
                      0666);
    }));
    if (!file.fd && errno == EEXIST) {
      continue;  // a name left by an earlier process of the same number
    }
    if (!file.fd) {
      return errno;
    }
    if (way_ == Way::undecided) {
      // Whether a rename that never replaces is known here, tried on the new entry itself.
      std::string moved = nextTemporaryName();
      if (retryInterrupted([this, &entry, &moved] {
            return ::renameat2(directory_, entry.c_str(), directory_, moved.c_str(),
                               RENAME_NOREPLACE);
          }) != 0) {
        const int failure = errno;
        static_cast<void>(::unlinkat(directory_, entry.c_str(), 0));
        file.fd = UniqueFd();
        if (noReplaceUnknown(failure)) {
          way_ = Way::atOnce;
          return -1;  // not an errno: made at once instead
        }
        return failure;
      }
      entry = std::move(moved);
      way_ = Way::temporary;
    }
    file.entry = std::move(entry);
    file.named = false;
    return 0;
  }
  return EEXIST;
}

int FileNaming::createAtOnce(const std::string& hostName, NewFile& file) {
  // Exclusive and without following links: whatever stands there already stays as it is.
  file.fd = UniqueFd(retryInterrupted([this, &hostName] {
    return ::openat(directory_, hostName.c_str(), newFileFlags | O_CREAT | O_EXCL | O_NOFOLLOW,
                    0666);
  }));
  if (!file.fd) {
    return errno;
  }
  file.entry = hostName;
  file.named = true;
  return 0;
}

int FileNaming::create(const std::string& hostName, NewFile& file, bool knownFree) {
  if (way_ != Way::atOnce && !knownFree) {
    // The name must be free now, as for an exclusive create; it is taken only at the end.
    struct stat status {};
    if (retryInterrupted([this, &hostName, &status] {
          return ::fstatat(directory_, hostName.c_str(), &status, AT_SYMLINK_NOFOLLOW);
        }) == 0) {
      return EEXIST;
    }
    if (errno != ENOENT) {
      return errno;
    }
  }
  if (way_ == Way::undecided || way_ == Way::unnamed) {
    const int failure = createUnnamed(file.fd);
    if (failure == 0 && (way_ == Way::unnamed || procLinkWorks(file.fd.get()))) {
      way_ = Way::unnamed;
      file.entry.clear();
      file.named = false;
      return 0;
    }
    file.fd = UniqueFd();
    if (failure != 0 && !unnamedFilesUnknown(failure)) {
      return failure;
    }
    way_ = Way::undecided;
  }
  if (way_ == Way::undecided || way_ == Way::temporary) {
    if (const int failure = createTemporary(file); failure >= 0) {
      return failure;
    }
  }
  return createAtOnce(hostName, file);
}

int FileNaming::linkUnnamed(int fd, const std::string& hostName) {
  if (linkByDescriptor_) {
    // By the descriptor alone, without a walk through /proc: a kernel from 6.10 on allows it to
    // everyone, an older one only with CAP_DAC_READ_SEARCH, refusing others with ENOENT.
    if (retryInterrupted([this, fd, &hostName] {
          return ::linkat(fd, "", directory_, hostName.c_str(), AT_EMPTY_PATH);
        }) == 0) {
      return 0;
    }
    if (errno != ENOENT) {
      return -1;
    }
  }
  const ProcLink link = procLink(fd);
  const int result = retryInterrupted([this, &link, &hostName] {
    return ::linkat(AT_FDCWD, link.c_str(), directory_, hostName.c_str(), AT_SYMLINK_FOLLOW);
  });
  if (result == 0) {
    // The refusal was the kernel's, not the directory's: every later piece goes through /proc.
    linkByDescriptor_ = false;
  }
  return result;
}

int FileNaming::name(int fd, std::string& entry, const std::string& hostName) {
  if (entry == hostName) {
    return 0;  // made under its name
  }
  int result = 0;
  if (entry.empty()) {
    result = linkUnnamed(fd, hostName);
  } else {
    result = retryInterrupted([this, &entry, &hostName] {
      return ::renameat2(directory_, entry.c_str(), directory_, hostName.c_str(), RENAME_NOREPLACE);
    });
  }
  if (result != 0) {
    return errno;
  }
  entry = hostName;
  return 0;
}

}  // namespace kvelit::platform::linux_host
