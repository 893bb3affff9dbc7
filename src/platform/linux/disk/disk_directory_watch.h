#pragma once
// Notice of every entry made, removed or renamed in one directory, through inotify. Linux
// queues the notice of a change before the call that made it returns, so after `drain` every
// change completed before it has been seen, whoever made it: a look costs one read of the
// queue instead of a look at the directory.

#include <array>
#include <functional>
#include <string_view>

#include "disk_host_file.h"

namespace kvelit::platform::linux_host {

class DirectoryWatch {
 public:
  // What the notices since the last drain say.
  enum class Outcome : unsigned char {
    told,     // every change was passed on, if there was one
    lost,     // some were lost (the queue overflowed, the directory moved): look again
    stopped,  // the watch has ended (the directory is gone, or no longer watched)
  };
  // Told of each entry that came (`came` true) or went, by its name, in the order of changes.
  using Listener = std::function<void(bool came, std::string_view name)>;

  // Starts watching `directoryFd`; false when no watch could be made (no inotify, no
  // descriptor left, no /proc to name the directory by), and then nothing is watched.
  bool start(int directoryFd);
  bool active() const { return static_cast<bool>(queue_); }
  void stop() { queue_ = UniqueFd(); }

  // Takes every notice queued so far. After `stopped` the watch is no longer active.
  Outcome drain(const Listener& listener);

 private:
  UniqueFd queue_;
  alignas(8) std::array<char, 16384> buffer_{};
};

}  // namespace kvelit::platform::linux_host
