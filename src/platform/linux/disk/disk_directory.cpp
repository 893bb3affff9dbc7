#include "disk_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/disk/disk_names.h"

namespace kvelit::platform::linux_host {
namespace {

bool lacksResources(int error) {
  return error == EMFILE || error == ENFILE || error == ENOMEM;
}

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether an entry of the index (DOS name in capitals, host name) is `hostName`.
auto spelledAs(std::string_view hostName) {
  return [hostName](const auto& entry) { return entry.second == hostName; };
}

}  // namespace

DirectoryIndex::DirectoryIndex(int directoryFd)
    : directory_(directoryFd), fileSystem_(fileSystemOf(directoryFd)) {}

bool DirectoryIndex::stopWatching() {
  if (!watch_.active()) {
    return false;
  }
  // The times were not followed while watched: the next look reads the directory again.
  watch_.stop();
  valid_ = false;
  return true;
}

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
  if (watch_.active()) {
    // The notice of the coming change queues behind those of earlier ones: the index stays
    // usable, and is brought up to date when it is next looked at.
    return valid_;
  }
  Stamp now;
  if (!valid_ || !readStamp(now) || !sameTime(now.modified, stamp_.modified) ||
      !sameTime(now.changed, stamp_.changed)) {
    valid_ = false;
  }
  return valid_;
}

void DirectoryIndex::followChanges() {
  if (!watch_.active()) {
    current();
    return;
  }
  const auto outcome =
      watch_.drain([this](bool came, std::string_view name) { came ? insert(name) : erase(name); });
  if (outcome != DirectoryWatch::Outcome::told) {
    valid_ = false;
  }
}

void DirectoryIndex::insert(std::string_view hostName) {
  const auto dos = dosNameOf(hostName);
  if (!dos || dos->empty() || dos->size() > longestDosName) {
    return;
  }
  std::string capitals = inCapitals(*dos);
  const auto [first, last] = byCapitals_.equal_range(capitals);
  if (std::find_if(first, last, spelledAs(hostName)) == last) {
    byCapitals_.emplace(std::move(capitals), hostName);
  }
}

void DirectoryIndex::erase(std::string_view hostName) {
  const auto dos = dosNameOf(hostName);
  if (!dos) {
    return;
  }
  const auto [first, last] = byCapitals_.equal_range(inCapitals(*dos));
  if (const auto found = std::find_if(first, last, spelledAs(hostName)); found != last) {
    byCapitals_.erase(found);
  }
}

int DirectoryIndex::rebuild() {
  valid_ = false;
  listedWhole_ = false;
  byCapitals_.clear();
  if (!watchTried_ && fileSystem_.local) {
    // Watched from before the first listing, so that no change made while it is read is missed.
    // (Only when the index is first needed: a program that never looks for a name in another
    // case keeps the descriptor.)
    watchTried_ = true;
    watch_.start(directory_);
  } else if (watch_.active()) {
    // What is queued is older than the listing, which shows it.
    while (watch_.drain([](bool, std::string_view) {}) == DirectoryWatch::Outcome::lost) {
    }
  }
  // Stamped before reading, so that a change made while it is read shows at the next look.
  Stamp before;
  bool stamped = watch_.active() || readStamp(before);
  int listing = ::openat(directory_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0 && (errno == EMFILE || errno == ENFILE) && stopWatching()) {
    listing = ::openat(directory_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    stamped = readStamp(before);
  }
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
    errno = 0;
    const dirent* const entry = ::readdir(entries);
    if (entry == nullptr) {
      failure = errno;
      break;
    }
    insert(entry->d_name);
  }
  ::closedir(entries);
  if (failure != 0) {
    byCapitals_.clear();
    return failure == EIO || lacksResources(failure) ? failure : 0;
  }
  stamp_ = before;
  valid_ = stamped;
  listedWhole_ = true;
  return 0;
}

std::vector<std::string> DirectoryIndex::caseVariants(std::string_view dosName, int& error) {
  error = 0;
  followChanges();
  if (!valid_) {
    error = rebuild();
  }
  std::vector<std::string> names;
  const auto [first, last] = byCapitals_.equal_range(inCapitals(dosName));
  for (auto same = first; same != last; ++same) {
    names.push_back(same->second);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool DirectoryIndex::holdsEveryName() const {
  return watch_.active() && valid_ && listedWhole_ && fileSystem_.exactNames;
}

void DirectoryIndex::afterOwnChange(bool wasCurrent) {
  if (watch_.active()) {
    return;  // the change's own notice tells the index at the next look
  }
  Stamp now;
  if (!wasCurrent || !readStamp(now)) {
    valid_ = false;
    return;
  }
  stamp_ = now;
}

void DirectoryIndex::added(bool wasCurrent, const std::string& hostName) {
  afterOwnChange(wasCurrent);
  if (valid_ && !watch_.active()) {
    insert(hostName);
  }
}

void DirectoryIndex::removed(bool wasCurrent, const std::string& hostName) {
  afterOwnChange(wasCurrent);
  if (valid_ && !watch_.active()) {
    erase(hostName);
  }
}

}  // namespace kvelit::platform::linux_host
