#pragma once
// What stands under a name of drive C, in any case of its letters: the file an open reads, and
// whether any entry at all answers to the name. Looks only; nothing is opened or changed.

#include <cstdint>
#include <optional>
#include <string>

#include "disk_directory.h"
#include "platform/dos_files.h"
#include "platform/linux/disk/disk_names.h"

namespace kvelit::platform::linux_host {

// What stands under a host name: nothing, a regular file (or a link to one), or any other
// entry. `error` is the errno when the entry could not be looked at.
struct Lookup {
  enum class Kind : std::uint8_t { none, regularFile, other } kind = Kind::none;
  int error = 0;
};

class EntryLookup {
 public:
  EntryLookup(int directoryFd, DirectoryIndex& index) : directory_(directoryFd), index_(index) {}

  Lookup lookUp(const std::string& hostName) const;

  // The host name of the file `name` designates for reading: the exact spelling if a regular
  // file stands there, else the first, in byte order of the host names, of those that differ
  // from it only in the case of letters. Without one, `why` says whether any entry of that name
  // is there at all.
  std::optional<std::string> findToRead(const DiskName& name, ExtendedError& why);

  // Whether any entry, of any kind, stands under `name` in any case. When the directory cannot
  // be listed, only the exact spelling is known.
  bool anyEntryNamed(const DiskName& name);

  // Whether the last look of all was a `findToRead` of `name` that found no entry in any case:
  // the probe for a free piece number, just before the piece is created. Asked once; a second
  // time says no.
  bool foundFreeJustNow(const DiskName& name);

 private:
  int directory_;
  DirectoryIndex& index_;
  std::string freeAtLastLook_;  // host name; empty when the last look was another
};

}  // namespace kvelit::platform::linux_host
