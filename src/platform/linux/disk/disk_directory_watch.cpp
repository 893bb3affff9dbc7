/*
 * Turns the kernel's inotify queue for one directory into calls that say which name came or went.
 * A watch is started on an open directory; each drain then reads the queue, sorts the notices by
 * their masks and hands entry changes to the listener. A notice that breaks the sequence ends the
 * drain early, and the outcome tells the caller whether the watch itself still stands.
 */
#include "disk_directory_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

namespace kvelit::platform::linux_host {
namespace {

constexpr std::uint32_t entryChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t watched = entryChanges | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// 16 + 255 + 1 = 272 bytes, so a read of at most 16112 of the buffer's 16384 bytes ends a drain.
constexpr std::size_t longestNotice = sizeof(inotify_event) + NAME_MAX + 1;

DirectoryWatch::Outcome outcomeOf(std::uint32_t mask) {
  if ((mask & (IN_DELETE_SELF | IN_UNMOUNT | IN_IGNORED)) != 0) {
    return DirectoryWatch::Outcome::stopped;
  }
  // A move of the directory itself changes none of its names; looking again is only caution.
  if ((mask & (IN_Q_OVERFLOW | IN_MOVE_SELF)) != 0) {
    return DirectoryWatch::Outcome::lost;
  }
  return DirectoryWatch::Outcome::told;
}

}  // namespace

bool DirectoryWatch::start(int directoryFd) {
  UniqueFd queue(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!queue) {
    return false;
  }
  // The descriptor's own link names exactly the directory opened, whatever became of its path.
  const std::string self = "/proc/self/fd/" + std::to_string(directoryFd);
  if (::inotify_add_watch(queue.get(), self.c_str(), watched) < 0) {
    return false;
  }
  // Kept only once the watch exists: on a failure above, the new queue closes itself and the
  // member stays as it was.
  queue_ = std::move(queue);
  return true;
}

DirectoryWatch::Outcome DirectoryWatch::drain(const Listener& listener) {
  for (;;) {
    const ssize_t length = ::read(queue_.get(), buffer_.data(), buffer_.size());
    if (length < 0 && errno == EINTR) {
      continue;
    }
    if (length < 0 && errno == EAGAIN) {
      return Outcome::told;
    }
    if (length <= 0) {
      stop();
      return Outcome::stopped;
    }
    const auto end = static_cast<std::size_t>(length);
    for (std::size_t at = 0; at + sizeof(inotify_event) <= end;) {
      inotify_event notice{};
      std::memcpy(&notice, buffer_.data() + at, sizeof notice);
      const char* const name = buffer_.data() + at + sizeof notice;
      // Steps on by the padded length, so the next header is found whatever this notice turns out
      // to be.
      at += sizeof notice + notice.len;
      if (const Outcome outcome = outcomeOf(notice.mask); outcome != Outcome::told) {
        if (outcome == Outcome::stopped) {
          stop();
        }
        // The rest of the buffer is dropped, though the listener may already have been told of
        // earlier changes.
        return outcome;
      }
      if (notice.len > 0 && (notice.mask & entryChanges) != 0) {
        listener((notice.mask & (IN_CREATE | IN_MOVED_TO)) != 0,
                 std::string_view(name, ::strnlen(name, notice.len)));
      }
    }
    // A read that left room for the longest notice took all there was.
    if (end + longestNotice <= buffer_.size()) {
      return Outcome::told;
    }
  }
}

}  // namespace kvelit::platform::linux_host
