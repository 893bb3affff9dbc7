#include "disk_file_system.h"

#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>

#include <array>

namespace kvelit::platform::linux_host {
namespace {

constexpr auto localTypes = std::to_array<unsigned long>({
    EXT4_SUPER_MAGIC,  // also ext2 and ext3
    XFS_SUPER_MAGIC,
    BTRFS_SUPER_MAGIC,
    F2FS_SUPER_MAGIC,
    TMPFS_MAGIC,
    RAMFS_MAGIC,
});

}  // namespace

FileSystemTraits fileSystemOf(int directoryFd) {
  FileSystemTraits traits;
  struct statfs status {};
  if (::fstatfs(directoryFd, &status) != 0) {
    return traits;
  }
  const auto type = static_cast<unsigned long>(status.f_type);
  for (const unsigned long local : localTypes) {
    traits.local = traits.local || type == local;
  }
  traits.inMemory = type == TMPFS_MAGIC || type == RAMFS_MAGIC;
  // ext4, F2FS and tmpfs can fold case in a directory marked so; a directory whose flags cannot
  // be read is taken to fold.
  int flags = 0;
  traits.exactNames = traits.local && ::ioctl(directoryFd, FS_IOC_GETFLAGS, &flags) == 0 &&
                      (static_cast<unsigned>(flags) & FS_CASEFOLD_FL) == 0;
  return traits;
}

}  // namespace kvelit::platform::linux_host
