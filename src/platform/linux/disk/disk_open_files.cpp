/*
 * Keeps the table that leads from a handle to its open host file. The pointers at hand refer to
 * files the table owns, so taking a file out must clear them too. Handles count upward from the
 * last one given, so a closed handle is not given out again until the counter wraps.
 */
#include "disk_open_files.h"

#include <optional>
#include <utility>

#include "platform/linux/disk/disk_names.h"

namespace kvelit::platform::linux_host {

std::uint32_t OpenFiles::enter(OpenHostFile&& open) {
  for (auto& [handle, other] : files_) {
    if (open.createdAs.empty() && other.file->sameFileAs(*open.file)) {
      other.file->markShared();
      open.file->markShared();
    }
  }
  // After 4294967295 the counter wraps to 0, which marks an empty place at hand, so the loop steps
  // on to 1, and further while that handle is still open.
  do {
    ++lastHandle_;
  } while (lastHandle_ == 0 || files_.contains(lastHandle_));
  files_.emplace(lastHandle_, std::move(open));
  return lastHandle_;
}

HostFile* OpenFiles::lookUp(std::uint32_t handle) {
  const auto found = files_.find(handle);
  if (found == files_.end()) {
    return nullptr;
  }
  atHand_[nextAtHand_] = {handle, found->second.file.get()};
  // Flips between 0 and 1, so the place filled longer ago is overwritten next.
  nextAtHand_ ^= 1U;
  return found->second.file.get();
}

OpenHostFile* OpenFiles::find(std::uint32_t handle) {
  const auto found = files_.find(handle);
  return found != files_.end() ? &found->second : nullptr;
}

bool OpenFiles::take(std::uint32_t handle, OpenHostFile& open) {
  const auto found = files_.find(handle);
  if (found == files_.end()) {
    return false;
  }
  // Released whatever happens to it then, so that a second close finds nothing to do.
  open = std::move(found->second);
  files_.erase(found);
  atHand_ = {};
  return true;
}

OpenHostFile* OpenFiles::inProgress(std::string_view dosName) {
  // Put in capitals only when some file is in progress: an open usually finds none.
  std::optional<std::string> capitals;
  for (auto& [handle, open] : files_) {
    if (open.createdAs.empty() || open.named || open.abandoned) {
      continue;
    }
    if (!capitals) {
      capitals = inCapitals(dosName);
    }
    if (open.dosCapitals == *capitals) {
      return &open;
    }
  }
  return nullptr;
}

}  // namespace kvelit::platform::linux_host
