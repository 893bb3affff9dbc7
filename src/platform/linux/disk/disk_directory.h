#pragma once
// The names of drive C's directory that could stand for a DOS name, by the DOS name with its
// letters in capitals, so that finding a name regardless of case does not read the whole
// directory for every open and delete (splitting a file probes every piece name once or twice).
//
// The directory is read once, when a name is first looked for in another case. On a file
// system of this machine alone the index then follows the notices of changes the kernel queues
// for the directory (DirectoryWatch): the disk's own creates and deletes and those of any other
// program are all seen at the next look, which costs one read of the queue. When notices are
// lost (the queue overflowed) the directory is read again. The watch holds a descriptor; when
// the program has no other left, the watch gives its own up (`stopWatching`).
//
// Elsewhere, or when no watch can be made, the directory is read again whenever its
// modification or change time differs from when it was read, and the disk's own creates and
// deletes update it in place. Then a file that another program gives a case-variant name within
// the same tick of the file system's clock as one of the disk's own changes may be missed: the
// worst that follows is a new file beside it under the spelling asked for.
//
// The index may still name a file that has gone since; callers look at each name they are
// given.

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "disk_directory_watch.h"
#include "disk_file_system.h"

namespace kvelit::platform::linux_host {

class DirectoryIndex {
 public:
  explicit DirectoryIndex(int directoryFd);

  // The host names, in byte order, whose DOS names equal `dosName` but for the case of letters.
  // `error` is set to the errno of an I/O error when reading the directory, or of a lack of
  // descriptors or memory (EMFILE, ENFILE, ENOMEM) that kept it from being read.
  std::vector<std::string> caseVariants(std::string_view dosName, int& error);

  // After `caseVariants`: whether what it gave is every entry of the directory that a lookup of
  // any of those spellings could find, as of that call, so that a name it did not give
  // is known to be absent without a look.
  // True only for a watched directory that could be listed whole, on a file system that
  // matches names byte for byte.
  bool holdsEveryName() const;
  // What the directory's file system is.
  const FileSystemTraits& fileSystem() const { return fileSystem_; }
  // Whether the index follows the directory's change notices.
  bool watched() const { return watch_.active(); }
  // Gives up the watch and its descriptor, for a program that has no other left; the index
  // goes by the directory's times from then on. False when there was no watch.
  bool stopWatching();
  // A descriptor from `open`; when none is left, the watch gives its own up and `open` is tried
  // once more, so the watch never costs the program a file.
  template <typename Open>
  int withDescriptor(Open open) {
    const int fd = open();
    if (fd < 0 && (errno == EMFILE || errno == ENFILE) && stopWatching()) {
      return open();
    }
    return fd;
  }

  // For the disk's own changes: `current` before the change, then `added` or `removed` after a
  // change that took place.
  bool current();
  void added(bool wasCurrent, const std::string& hostName);
  void removed(bool wasCurrent, const std::string& hostName);

 private:
  struct Stamp {
    timespec modified{};
    timespec changed{};
  };
  bool readStamp(Stamp& stamp) const;
  // Brings the index up to date with the notices, or finds it out of date by the stamp.
  void followChanges();
  int rebuild();
  void afterOwnChange(bool wasCurrent);
  void insert(std::string_view hostName);
  void erase(std::string_view hostName);

  int directory_;
  bool valid_ = false;
  bool listedWhole_ = false;
  bool watchTried_ = false;
  FileSystemTraits fileSystem_;
  DirectoryWatch watch_;
  Stamp stamp_;
  // Host names by their DOS names in capitals, each name once.
  std::unordered_multimap<std::string, std::string> byCapitals_;
};

}  // namespace kvelit::platform::linux_host
