#pragma once
// The names of drive C's directory that could stand for a DOS name, by the DOS name with its
// letters in capitals, so that finding a name regardless of case does not read the whole
// directory for every open and delete (splitting a file probes every piece name once or twice).
//
// The index is read again whenever the directory's modification or change time differs from
// when it was read; the disk's own creates and deletes update it in place, so splitting a file
// reads the directory once. The index may still name a file that has gone since; callers look at
// each name they are given. A file that another program gives a case-variant name within the
// same tick of the file system's clock as one of the disk's own changes may be missed: the worst
// that follows is a new file beside it under the spelling asked for.

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kvelit::platform::linux_host {

class DirectoryIndex {
 public:
  explicit DirectoryIndex(int directoryFd) : directory_(directoryFd) {}

  // The host names, in byte order, whose DOS names equal `dosName` but for the case of letters.
  // `error` is set to the errno of an I/O error when reading the directory, or of a lack of
  // descriptors or memory (EMFILE, ENFILE, ENOMEM) that kept it from being read.
  std::vector<std::string> caseVariants(std::string_view dosName, int& error);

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
  int rebuild();
  void afterOwnChange(bool wasCurrent);

  int directory_;
  bool valid_ = false;
  Stamp stamp_;
  std::unordered_map<std::string, std::vector<std::string>> byCapitals_;
};

}  // namespace kvelit::platform::linux_host
