#pragma once
// The rule of drive C: never remove, replace or write through an entry that this run did not
// make. What this run made is kept here by host name, with the file it was made as (device and
// inode); an entry is removed only while it is still that file, and opened again as this run's
// only while it is. An entry that should have gone (a file left incomplete) but could not be
// removed is kept in a list that the host tells at the end.
//
// Between the look at an entry and its unlink another program could put a file of its own
// there: no call of Linux removes a name only if it is still a given file.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "disk_directory.h"
#include "disk_host_file.h"
#include "disk_last_written.h"
#include "disk_open_files.h"
#include "platform/dos_files.h"

namespace kvelit::platform::linux_host {

class OwnEntries {
 public:
  OwnEntries(int directoryFd, DirectoryIndex& index, OpenFiles& files, std::uint64_t sizeLimit)
      : directory_(directoryFd), index_(index), files_(files), sizeLimit_(sizeLimit) {}

  // A file created under its name at once, open under `creator`: its identity is asked of the
  // open file when first needed.
  void createdNamed(const std::string& hostName, const std::string& dosCapitals,
                    std::uint32_t creator);
  // A file created without its name, named now at its close. Without memory to keep it, the
  // file stays as it is, complete, and is only not known as this run's (so nothing will ever
  // remove it).
  void named(std::uint32_t handle, OpenHostFile& open);
  // A file named at its create stays as `open` is closed: from now on its identity is that of
  // the entry.
  void settleIdentity(std::uint32_t handle, OpenHostFile& open);
  // The start of a file that stays, closed complete, with `stamp`, its stamp before the close.
  void keepStart(const std::string& hostName, HostFile& file,
                 const std::optional<FileStamp>& stamp) {
    lastWritten_.keep(hostName, file, stamp);
  }

  // A file this run created, opened for reading under the spelling it was created as when that
  // entry is still that file; else nothing, and the open looks for the name as for any other.
  std::unique_ptr<HostFile> openOwn(const std::string& hostName);

  // Removes the entry of a file this run created as `hostName`, incomplete, if it is still
  // `identity`; one that cannot be removed is told.
  void removeIncomplete(const std::string& hostName, FileIdentity identity);
  // Removes the entry a file stood under while it was written (a temporary name) if it is still
  // `identity`; one that cannot be removed is told.
  void removeTemporary(const std::string& entry, FileIdentity identity);

  // What came of a delete of a name: an entry of this run's went, or one could not (`why` the
  // reason to fail with), or no entry of this run's answers to the name (neither).
  struct Deletion {
    bool removed = false;
    ExtendedError why = ExtendedError::none;
  };
  // Removes the file this run created under the name: the exact spelling first, then the others
  // of that name in byte order. Never a link, nor anything another program put under the name.
  Deletion removeNamed(const std::string& hostName, const std::string& dosCapitals);

  // The entries that should have gone and stay: whether there is any, and each told on `to` as
  // "kvelit: ", its name and why.
  bool leftAny() const { return !left_.empty() || leftUntold_; }
  void tellLeft(std::FILE* to) const;

 private:
  // An entry this run created, with the file it was created as.
  struct MadeEntry {
    // Asked of the host when first needed: at the close, or of the open file before then.
    std::optional<FileIdentity> identity;
    std::string dosCapitals;    // its DOS name in capitals, for deletes in another case
    std::uint32_t creator = 0;  // the handle it was created with
  };
  enum class Removal : std::uint8_t { removed, notOurs, failed };

  template <typename Open>
  int withDescriptor(Open open) {
    return index_.withDescriptor(open);
  }
  FileIdentity identityOfMade(const std::string& hostName, MadeEntry& entry);
  int openMade(const std::string& hostName, FileIdentity identity, UniqueFd& opened,
               struct stat& status);
  Removal removeIfSame(const std::string& entry, FileIdentity identity);
  bool removeMade(const std::string& hostName, FileIdentity identity, bool broken);
  void rememberMade(const std::string& hostName, MadeEntry entry);
  void forgetMade(const std::string& hostName);
  void noteLeft(const std::string& entry, int error);

  int directory_;
  DirectoryIndex& index_;
  OpenFiles& files_;
  std::uint64_t sizeLimit_;
  // By host name: what this run created and still has. Looked up for every open, delete and
  // close of a piece, and never gone through in order.
  std::unordered_map<std::string, MadeEntry> made_;
  // The host names of `made_` by their DOS names in capitals: a delete looks up the others of
  // its name here rather than going through every piece made so far. Both are views of the
  // strings an entry of `made_` holds, which stay where they are while it is there.
  std::unordered_multimap<std::string_view, std::string_view> madeByCapitals_;
  LastWrittenStart lastWritten_{index_.fileSystem().local};
  int unlinkFailure_ = 0;          // the errno of the last removal that failed
  std::vector<std::string> left_;  // entries that should have gone, and why they are there
  bool leftUntold_ = false;        // and one more, without memory to say which
};

}  // namespace kvelit::platform::linux_host
