#pragma once
// How a file the disk creates comes to stand under its name: only once it is complete, so that
// a process killed at any moment (SIGKILL, the OOM killer, a crash) leaves nothing under the
// name of a file that is not whole.
//
// The way is chosen at the first create, and kept:
// - unnamed: the file is made without a name in the directory (O_TMPFILE) and linked under its
//   name when complete, by its descriptor (AT_EMPTY_PATH) where the kernel allows it, otherwise
//   through its descriptor's link in /proc: the form an ordinary user may use on every kernel,
//   as AT_EMPTY_PATH needs a privilege before Linux 6.10. A file that is never linked goes with
//   its last descriptor, whatever ends the process.
// - temporary: where the file system cannot make unnamed files or /proc is not there, the file
//   is written under an entry of its own whose name no DOS name matches (a dot, "kvelit", the
//   process and a count), and renamed to its name when complete, never over another entry
//   (RENAME_NOREPLACE). A process killed while writing leaves that entry, never a piece.
// - atOnce: where neither can be done (no RENAME_NOREPLACE either), the file is created under
//   its name at once, exclusively, as a DOS create does.
//
// In every way, naming never replaces an entry: a name taken while the file was written makes
// it fail with EEXIST, and the file is not named.

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "disk_host_file.h"

namespace kvelit::platform::linux_host {

class FileNaming {
 public:
  enum class Way : std::uint8_t { undecided, unnamed, temporary, atOnce };

  explicit FileNaming(int directoryFd) : directory_(directoryFd) {}

  // A new file in progress, open for reading and writing.
  struct NewFile {
    UniqueFd fd;
    // The entry it stands under while written: empty when unnamed, a temporary name, or its
    // own name (then it is named already).
    std::string entry;
    bool named = false;
  };

  // Makes a file that is to be named `hostName`: 0, or the errno of the failure. A name
  // taken at this moment fails with EEXIST, as an exclusive create does; `knownFree`: the
  // caller has just found the name free, and it is not looked at again (a name taken since is
  // refused when the file is named, as one taken while the file is written is).
  int create(const std::string& hostName, NewFile& file, bool knownFree);
  // Gives the complete file `fd`, standing under `entry` (see NewFile), its name `hostName`: 0,
  // or the errno (EEXIST for a name taken since the create). Then `entry` is `hostName`.
  int name(int fd, std::string& entry, const std::string& hostName);

  Way way() const { return way_; }

 private:
  int createUnnamed(UniqueFd& fd);
  int createTemporary(NewFile& file);
  int createAtOnce(const std::string& hostName, NewFile& file);
  bool procLinkWorks(int fd) const;
  // Links the unnamed file `fd` as `hostName`: 0, or -1 with errno.
  int linkUnnamed(int fd, const std::string& hostName);
  std::string nextTemporaryName();

  int directory_;
  Way way_ = Way::undecided;
  std::uint32_t temporaries_ = 0;
  bool linkByDescriptor_ = true;
};

}  // namespace kvelit::platform::linux_host
