#pragma once
// The files of drive C open under DOS handles, with the two looked up last at hand: a split
// reads a record of one file and writes a record of another, turn about, for every two lines or
// so, and finds each without a search.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "disk_host_file.h"

namespace kvelit::platform::linux_host {

struct OpenHostFile {
  std::unique_ptr<HostFile> file;
  std::string createdAs;  // the host name, when this run created it; empty for a file found
  // Of a file created: the entry it stands under while it is written (none when unnamed, a
  // temporary name, or `createdAs` once named), and whether it is named.
  std::string entry;
  bool named = false;
  // Deleted by the program while it was written: it is never named, and its name is free.
  bool abandoned = false;
  std::string dosCapitals;  // of a file created, its DOS name in capitals
};

class OpenFiles {
 public:
  // Enters `open` under a handle of its own, which it returns. A file found that is the same as
  // one open already (a file just created is none of those: they hold their inodes, so its
  // inode is new) is marked shared, and so is that one.
  std::uint32_t enter(OpenHostFile&& open);

  // The file open under `handle` if it is one of the two at hand, else none. A place with no
  // file holds handle 0, which no file is given: a handle alone tells whether a place holds it.
  HostFile* atHand(std::uint32_t handle) const {
    for (const FileAtHand& at : atHand_) {
      if (at.handle == handle) {
        return at.file;
      }
    }
    return nullptr;
  }
  // The file open under `handle`, or none.
  HostFile* fileOf(std::uint32_t handle) {
    HostFile* const file = atHand(handle);
    return file != nullptr ? file : lookUp(handle);
  }
  OpenHostFile* find(std::uint32_t handle);
  // Takes the file open under `handle` out of the table into `open`; false when there is none.
  bool take(std::uint32_t handle, OpenHostFile& open);

  // A file this run is writing under that DOS name, in any case, not named yet: the program
  // sees it as DOS shows a file from its create on, though no other program does.
  OpenHostFile* inProgress(std::string_view dosName);

  // Runs `step` on `file` and on every other open host file that is the same file, so that a
  // transfer sees what went through any handle: only a file marked shared can have others.
  template <typename Step>
  void eachOpenOn(HostFile& file, Step step) {
    if (!file.shared()) {
      step(file);
      return;
    }
    for (auto& [handle, other] : files_) {
      if (other.file->sameFileAs(file)) {
        step(*other.file);
      }
    }
  }

  bool empty() const { return files_.empty(); }
  // Runs `each` on every open file, in the order of their handles, then forgets them all.
  template <typename Each>
  void closeAll(Each each) {
    for (auto& [handle, open] : files_) {
      each(handle, open);
    }
    files_.clear();
    atHand_ = {};
  }

 private:
  struct FileAtHand {
    std::uint32_t handle = 0;  // 0 while `file` is none
    HostFile* file = nullptr;
  };
  // The search, putting what it finds at hand in turn.
  HostFile* lookUp(std::uint32_t handle);

  std::uint32_t lastHandle_ = 0;
  std::map<std::uint32_t, OpenHostFile> files_;
  std::array<FileAtHand, 2> atHand_{};
  std::size_t nextAtHand_ = 0;
};

}  // namespace kvelit::platform::linux_host
