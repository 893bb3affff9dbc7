/*
 * Finds the host entry that answers to a DOS name. The index offers spellings and the file system
 * is asked about each, since a listed file may have gone; only a watched index that holds every
 * name can settle absence alone. A search that finds nothing leaves the host name behind for one
 * later question, and the next search wipes it.
 */
#include "disk_entry_lookup.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "disk_errors.h"

namespace kvelit::platform::linux_host {

Lookup EntryLookup::lookUp(const std::string& hostName) const {
  struct stat status {};
  if (::fstatat(directory_, hostName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    const int error = errno;
    // Only ENOENT counts as absence. Any other failure reports an entry, so a name that could not
    // be looked at is not taken for free.
    return error == ENOENT ? Lookup{} : Lookup{Lookup::Kind::other, error};
  }
  if (S_ISLNK(status.st_mode) && ::fstatat(directory_, hostName.c_str(), &status, 0) != 0) {
    return {Lookup::Kind::other, 0};  // a link leading nowhere, or a loop
  }
  // For a link, the second call has overwritten the status with the target's, so a link to a
  // directory is `other`.
  return {S_ISREG(status.st_mode) ? Lookup::Kind::regularFile : Lookup::Kind::other, 0};
}

std::optional<std::string> EntryLookup::findToRead(const DiskName& name, ExtendedError& why) {
  why = ExtendedError::fileNotFound;
  freeAtLastLook_.clear();
  const auto readable = [this, &why](const std::string& hostName) {
    const Lookup found = lookUp(hostName);
    // The first obstacle met decides the reason; later spellings do not replace it. A directory
    // under the name has error 0, which the last row of the table turns into access denied.
    if (found.kind == Lookup::Kind::other && why == ExtendedError::fileNotFound) {
      why = meaningOf(found.error).opening;
    }
    return found.kind == Lookup::Kind::regularFile;
  };
  int error = 0;
  std::vector<std::string> candidates;
  bool listed = false;
  if (index_.watched()) {
    // An index that follows every change of the directory answers for a name it lacks (the
    // probe for a free piece number) without a look at the name.
    candidates = index_.caseVariants(name.dos, error);
    listed = true;
    if (error == 0 && candidates.empty() && index_.holdsEveryName()) {
      freeAtLastLook_ = name.host;
      return std::nullopt;
    }
  }
  if (readable(name.host)) {
    return name.host;
  }
  if (!listed) {
    candidates = index_.caseVariants(name.dos, error);
  }
  if (error != 0) {
    // Without the listing nothing can be said of the other spellings.
    if (why == ExtendedError::fileNotFound) {
      why = meaningOf(error).opening;
    }
    return std::nullopt;
  }
  for (const auto& candidate : candidates) {
    if (candidate != name.host && readable(candidate)) {
      return candidate;
    }
  }
  // Candidates that have all vanished since the listing still keep the name from being noted as
  // free.
  if (candidates.empty() && why == ExtendedError::fileNotFound) {
    freeAtLastLook_ = name.host;
  }
  return std::nullopt;
}

bool EntryLookup::foundFreeJustNow(const DiskName& name) {
  const bool free = !freeAtLastLook_.empty() && freeAtLastLook_ == name.host;
  // Cleared whatever the answer, so asking about a different name uses up the note too.
  freeAtLastLook_.clear();
  return free;
}

bool EntryLookup::anyEntryNamed(const DiskName& name) {
  freeAtLastLook_.clear();
  if (lookUp(name.host).kind != Lookup::Kind::none) {
    return true;
  }
  int error = 0;
  const std::vector<std::string> candidates = index_.caseVariants(name.dos, error);
  return std::ranges::any_of(candidates, [this](const std::string& candidate) {
    return lookUp(candidate).kind != Lookup::Kind::none;
  });
}

}  // namespace kvelit::platform::linux_host
