#include "disk_own_entries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>

#include "disk_errors.h"
#include "interrupted_calls.h"
#include "platform/linux/disk/disk_names.h"

namespace kvelit::platform::linux_host {
namespace {

std::string describe(int error) {
  const char* const text = ::strerrordesc_np(error);
  return text != nullptr ? text : "error " + std::to_string(error);
}

}  // namespace

void OwnEntries::createdNamed(const std::string& hostName, const std::string& dosCapitals,
                              std::uint32_t creator) {
  rememberMade(hostName, MadeEntry{std::nullopt, dosCapitals, creator});
}

void OwnEntries::named(std::uint32_t handle, OpenHostFile& open) {
  try {
    // The stamp first: it gives the identity too, without a second look.
    const std::optional<FileStamp> stamp = open.file->stamp();
    rememberMade(open.createdAs, MadeEntry{open.file->identity(), open.dosCapitals, handle});
    lastWritten_.keep(open.createdAs, *open.file, stamp);
  } catch (const std::bad_alloc&) {
    forgetMade(open.createdAs);
    lastWritten_.forget(open.createdAs);
  }
}

void OwnEntries::settleIdentity(std::uint32_t handle, OpenHostFile& open) {
  if (const auto entry = made_.find(open.createdAs);
      entry != made_.end() && entry->second.creator == handle) {
    entry->second.identity = open.file->identity();
  }
}

// The identity of a file this run created, from the open file while it has not been closed.
FileIdentity OwnEntries::identityOfMade(const std::string& hostName, MadeEntry& entry) {
  if (!entry.identity) {
    if (const OpenHostFile* const open = files_.find(entry.creator);
        open != nullptr && open->createdAs == hostName) {
      entry.identity = open->file->identity();
    }
  }
  // An entry whose file could not be looked at matches nothing, so nothing goes in its name.
  return entry.identity.value_or(FileIdentity{});
}

// Opens the file this run created as `hostName` for reading, if that entry is still `identity`
// and a regular file: 0 or why not.
int OwnEntries::openMade(const std::string& hostName, FileIdentity identity, UniqueFd& opened,
                         struct stat& status) {
  UniqueFd fd(withDescriptor([this, &hostName] {
    return retryInterrupted([this, &hostName] {
      return ::openat(directory_, hostName.c_str(),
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

// The one closed last is looked at first, for its kept start; any other is opened without a
// look first, which would cost a call for every piece the probe finds. (Only an entry put in
// its place since then by someone else, and neither a link nor a regular file, can be reached
// by that open before the check turns it down.)
std::unique_ptr<HostFile> OwnEntries::openOwn(const std::string& hostName) {
  const auto entry = made_.find(hostName);
  if (entry == made_.end()) {
    return nullptr;
  }
  // A record beyond the kept start opens the file, which must still be the same; else the
  // read fails as a transfer that found its file gone.
  const Reopen reopen = [this](const std::string& name, FileIdentity identity, UniqueFd& fd) {
    struct stat found {};
    return openMade(name, identity, fd, found);
  };
  if (std::unique_ptr<HostFile> kept = lastWritten_.open(directory_, hostName, reopen)) {
    return kept;
  }
  UniqueFd fd;
  struct stat status {};
  if (openMade(hostName, identityOfMade(hostName, entry->second), fd, status) != 0) {
    return nullptr;
  }
  return std::make_unique<HostFile>(std::move(fd), sizeLimit_, status);
}

// Removes `entry` if it is still the file `identity`. A failure (of the look or of the unlink)
// leaves its errno in `unlinkFailure_`; an entry that is gone or is another file now is not this
// run's.
OwnEntries::Removal OwnEntries::removeIfSame(const std::string& entry, FileIdentity identity) {
  struct stat status {};
  if (retryInterrupted([this, &entry, &status] {
        return ::fstatat(directory_, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW);
      }) != 0) {
    unlinkFailure_ = errno;
    return unlinkFailure_ == ENOENT ? Removal::notOurs : Removal::failed;
  }
  if (!S_ISREG(status.st_mode)) {
    return Removal::notOurs;
  }
  if (identity == FileIdentity{}) {
    // The file's own identity could not be read: whether the entry is still it is unknown, so
    // it stays, and is told.
    unlinkFailure_ = EIO;
    return Removal::failed;
  }
  if (identityOf(status) != identity) {
    return Removal::notOurs;
  }
  const bool indexCurrent = index_.current();
  if (retryInterrupted([this, &entry] { return ::unlinkat(directory_, entry.c_str(), 0); }) != 0) {
    unlinkFailure_ = errno;
    return Removal::failed;
  }
  index_.removed(indexCurrent, entry);
  return Removal::removed;
}

// Removes `hostName` if it is still the file this run created as it; true when it went. A
// refused unlink leaves its errno in `unlinkFailure_`. `broken`: the file is not complete, and
// an entry of it that cannot be removed is told.
bool OwnEntries::removeMade(const std::string& hostName, FileIdentity identity, bool broken) {
  lastWritten_.forget(hostName);
  const Removal removal = removeIfSame(hostName, identity);
  if (removal == Removal::failed) {
    if (broken) {
      noteLeft(hostName, unlinkFailure_);
    }
    return false;
  }
  forgetMade(hostName);  // gone, replaced or removed: no longer this run's
  return removal == Removal::removed;
}

void OwnEntries::removeIncomplete(const std::string& hostName, FileIdentity identity) {
  static_cast<void>(removeMade(hostName, identity, true));
}

void OwnEntries::removeTemporary(const std::string& entry, FileIdentity identity) {
  if (removeIfSame(entry, identity) == Removal::failed) {
    noteLeft(entry, unlinkFailure_);
  }
}

OwnEntries::Deletion OwnEntries::removeNamed(const std::string& hostName,
                                             const std::string& dosCapitals) {
  std::vector<std::string> ours;
  if (made_.contains(hostName)) {
    ours.push_back(hostName);
  }
  const auto othersFrom = ours.size();
  const auto [first, last] = madeByCapitals_.equal_range(dosCapitals);
  for (auto same = first; same != last; ++same) {
    if (same->second != hostName) {
      ours.emplace_back(same->second);
    }
  }
  std::sort(ours.begin() + static_cast<std::ptrdiff_t>(othersFrom), ours.end());
  for (const auto& name : ours) {
    const auto entry = made_.find(name);
    if (entry == made_.end()) {
      continue;
    }
    unlinkFailure_ = 0;
    if (removeMade(name, identityOfMade(name, entry->second), false)) {
      return {true, ExtendedError::none};
    }
    if (const ExtendedError why = meaningOf(unlinkFailure_).removing; why != ExtendedError::none) {
      return {false, why};
    }
  }
  return {};
}

void OwnEntries::rememberMade(const std::string& hostName, MadeEntry entry) {
  forgetMade(hostName);
  const auto& [name, kept] = *made_.emplace(hostName, std::move(entry)).first;
  madeByCapitals_.emplace(kept.dosCapitals, name);
}

void OwnEntries::forgetMade(const std::string& hostName) {
  const auto entry = made_.find(hostName);
  if (entry == made_.end()) {
    return;
  }
  const auto [first, last] = madeByCapitals_.equal_range(entry->second.dosCapitals);
  const auto same = std::find_if(first, last, [&entry](const auto& capitalsAndName) {
    return capitalsAndName.second == entry->first;
  });
  if (same != last) {
    madeByCapitals_.erase(same);
  }
  made_.erase(entry);
}

// An entry that should have gone stays: the host tells which, and why.
void OwnEntries::noteLeft(const std::string& entry, int error) {
  try {
    std::string what = entry;
    if (const auto dos = dosNameOf(entry); dos && dos->size() <= longestDosName) {
      what = *dos;
    }
    left_.push_back(what + ": incomplete, and could not be removed (" + describe(error) + ")");
  } catch (const std::bad_alloc&) {
    leftUntold_ = true;
  }
}

void OwnEntries::tellLeft(std::FILE* to) const {
  for (const std::string& entry : left_) {
    std::fprintf(to, "kvelit: %s\n", entry.c_str());
  }
  if (leftUntold_) {
    std::fputs("kvelit: an incomplete file could not be removed\n", to);
  }
}

}  // namespace kvelit::platform::linux_host
