#pragma once
// The start of the file drive C created and closed last, and its stamp at the close. The
// program opens each piece again right after it wrote it, reads its first record and closes
// it: while the entry shows the same stamp, that record is known without opening the file.
//
// Not seen by the stamp: a change by someone else that leaves the size and both times as they
// were, as a write within the same tick of a coarse file system clock can, or a write through a
// memory mapping where the file system does not stamp those; and another program's write in the
// moment between the disk's last write and its look at the file before closing it, when it
// keeps the size. A file opened before its start is needed would have shown the same, read
// ahead at its first read.

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "disk_host_file.h"

namespace kvelit::platform::linux_host {

class LastWrittenStart {
 public:
  explicit LastWrittenStart(bool localFileSystem) : localFileSystem_(localFileSystem) {}

  // Keeps the start of `file`, created as `hostName` and complete, with `stamp`, its stamp
  // before the close, if that shows only what the disk wrote and a later open could read it: a
  // regular file of this process's owner that the owner may read, on a file system whose
  // stamps this kernel sets. The start is taken from `file`, which is written no more, rather
  // than copied. Whatever was kept before is forgotten.
  void keep(const std::string& hostName, HostFile& file, const std::optional<FileStamp>& stamp);
  // The entry is gone or changed by the disk itself.
  void forget(const std::string& hostName);

  // The file `hostName` opened from its kept start, when the entry still shows its stamp;
  // else nothing (and nothing is kept any more). `reopen` opens it for a record beyond the
  // start.
  std::unique_ptr<HostFile> open(int directoryFd, const std::string& hostName,
                                 const Reopen& reopen);

 private:
  struct Kept {
    std::string hostName;
    FileStamp stamp;
    HostFile::FirstBlock start;
  };
  bool localFileSystem_;
  uid_t processOwner_ = ::geteuid();
  std::optional<Kept> kept_;
};

}  // namespace kvelit::platform::linux_host
