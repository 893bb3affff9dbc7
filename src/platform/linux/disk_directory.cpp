/*
 * Finds the entries of one directory that share a DOS name regardless of case, from a map built by
 * listing the directory. The map serves only while the directory's modification and change times
 * equal the stamp kept with it; otherwise the next lookup lists again. Around a change of its own,
 * the caller asks current() beforehand and hands the answer to added() or removed(), which adjust
 * the map and its stamp.
 */
#include "disk_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "disk_names.h"

namespace kvelit::platform::linux_host {
namespace {

bool lacksResources(int error) {
  return error == EMFILE || error == ENFILE || error == ENOMEM;
}

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool DirectoryIndex::readStamp(Stamp& stamp) const {
  struct stat status {};
  if (::fstat(directory_, &status) != 0) {
    return false;
  }
  stamp.modified = status.st_mtim;
  stamp.changed = status.st_ctim;
  return true;
}

bool DirectoryIndex::current() {
  Stamp now;
  if (!valid_ || !readStamp(now) || !sameTime(now.modified, stamp_.modified) ||
      !sameTime(now.changed, stamp_.changed)) {
    valid_ = false;
  }
  return valid_;
}

int DirectoryIndex::rebuild() {
  valid_ = false;
  byCapitals_.clear();
  // Stamped before reading, so that a change made while it is read shows at the next look.
  Stamp before;
  const bool stamped = readStamp(before);
  // A descriptor of its own, because closedir closes the one it reads through, and directory_ must
  // stay open.
  const int listing = ::openat(directory_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) {
    // A directory that may not be listed: only exact names are found. A lack of descriptors or
    // memory says nothing about the names, and is told.
    return lacksResources(errno) ? errno : 0;
  }
  DIR* const entries = ::fdopendir(listing);
  if (entries == nullptr) {
    const int failure = errno;
    ::close(listing);
    return lacksResources(failure) ? failure : 0;
  }
  int failure = 0;
  for (;;) {
    // readdir returns null both at the end and on failure; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    const dirent* const entry = ::readdir(entries);
    if (entry == nullptr) {
      failure = errno;
      break;
    }
    const auto dos = dosNameOf(entry->d_name);
    if (dos && !dos->empty() && dos->size() <= longestDosName) {
      byCapitals_[inCapitals(*dos)].emplace_back(entry->d_name);
    }
  }
  ::closedir(entries);
  if (failure != 0) {
    // Part of a listing would pass for the whole, so it is dropped; valid_ stays false and the
    // next lookup tries again.
    byCapitals_.clear();
    return failure == EIO || lacksResources(failure) ? failure : 0;
  }
  stamp_ = before;
  // Without a stamp the names just read still answer this lookup, but the next one lists again.
  valid_ = stamped;
  return 0;
}

std::vector<std::string> DirectoryIndex::caseVariants(std::string_view dosName, int& error) {
  error = 0;
  if (!current()) {
    error = rebuild();
  }
  std::vector<std::string> names;
  if (const auto found = byCapitals_.find(inCapitals(dosName)); found != byCapitals_.end()) {
    names = found->second;
  }
  // readdir promises no order and added() appends, so sorting gives the same order either way.
  std::sort(names.begin(), names.end());
  return names;
}

void DirectoryIndex::afterOwnChange(bool wasCurrent) {
  Stamp now;
  // A map already out of date must not get the new stamp, which would hide the changes it missed.
  if (!wasCurrent || !readStamp(now)) {
    valid_ = false;
    return;
  }
  stamp_ = now;
}

void DirectoryIndex::added(bool wasCurrent, const std::string& hostName) {
  afterOwnChange(wasCurrent);
  if (!valid_) {
    return;
  }
  const auto dos = dosNameOf(hostName);
  if (dos && dos->size() <= longestDosName) {
    auto& names = byCapitals_[inCapitals(*dos)];
    if (std::find(names.begin(), names.end(), hostName) == names.end()) {
      names.push_back(hostName);
    }
  }
}

void DirectoryIndex::removed(bool wasCurrent, const std::string& hostName) {
  afterOwnChange(wasCurrent);
  if (!valid_) {
    return;
  }
  const auto dos = dosNameOf(hostName);
  if (!dos) {
    return;
  }
  if (const auto found = byCapitals_.find(inCapitals(*dos)); found != byCapitals_.end()) {
    std::erase(found->second, hostName);
    if (found->second.empty()) {
      byCapitals_.erase(found);
    }
  }
}

}  // namespace kvelit::platform::linux_host
