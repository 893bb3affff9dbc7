/*
 * Holds the first bytes of at most one file and answers a later open of it from memory, once a
 * single fstatat shows the entry's stamp unchanged.
 */
#include "disk_last_written.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvelit::platform::linux_host {

void LastWrittenStart::keep(const std::string& hostName, HostFile& file,
                            const std::optional<FileStamp>& stamp) {
  kept_.reset();
  // A size of 384 where 256 bytes were written means another writer extended the file, so nothing
  // is kept.
  if (!stamp || !localFileSystem_ || !S_ISREG(stamp->mode) || (stamp->mode & S_IRUSR) == 0 ||
      stamp->owner != processOwner_ ||
      static_cast<std::uint64_t>(stamp->size) != file.sizeWritten()) {
    return;
  }
  kept_ = Kept{hostName, *stamp, file.takeFirstBlock()};
}

void LastWrittenStart::forget(const std::string& hostName) {
  if (kept_ && kept_->hostName == hostName) {
    kept_.reset();
  }
}

std::unique_ptr<HostFile> LastWrittenStart::open(int directoryFd, const std::string& hostName,
                                                 const Reopen& reopen) {
  if (!kept_ || kept_->hostName != hostName) {
    return nullptr;
  }
  struct stat status {};
  // A symbolic link now under the name is examined itself, not its target, and so fails the
  // regular-file test.
  if (::fstatat(directoryFd, hostName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(status.st_mode) || stampOf(status) != kept_->stamp) {
    kept_.reset();
    return nullptr;
  }
  const FileIdentity identity = identityOf(status);
  // The entry stays kept, so a further open can be answered from it too.
  const std::span<const std::uint8_t> start(kept_->start.bytes.get(), kept_->start.size);
  return std::make_unique<HostFile>(start, identity, hostName, reopen);
}

}  // namespace kvelit::platform::linux_host
