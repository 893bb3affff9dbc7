/*
 * Stops a process once a named entry turns up in a directory, and confirms the stop through /proc.
 * The inotify watch starts in the constructor and queues events from then on, so an entry made
 * before stopWhenItAppears() is called is still found.
 */
#include "progress_hold.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tmux_session.h"

namespace kvelit::e2e {

namespace fs = std::filesystem;

EntryWatch::EntryWatch(const fs::path& directory)
    : directory_(directory), fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
  if (fd_ >= 0 && ::inotify_add_watch(fd_, directory.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

EntryWatch::~EntryWatch() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

bool EntryWatch::stopWhenItAppears(pid_t pid, const std::string& name,
                                   std::chrono::milliseconds limit) {
  if (fd_ < 0) {
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Events carry names that are not terminated within their own length; enough room for many.
  alignas(inotify_event) std::array<char, 64 * 1024> events{};
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return false;
    }
    pollfd ready{fd_, POLLIN, 0};
    // A short poll, so that a process that ended (without making the entry) is noticed.
    if (::poll(&ready, 1, static_cast<int>(std::min<long>(left.count(), 200))) < 0) {
      return false;
    }
    // The descriptor does not block: when the poll ran out with no event, read returns -1 and the
    // loop below is skipped.
    const ssize_t got = ::read(fd_, events.data(), events.size());
    for (ssize_t at = 0; at < got;) {
      inotify_event event{};
      std::memcpy(&event, events.data() + at, sizeof event);
      const char* eventName = events.data() + at + sizeof event;
      if (event.len > 0 && name == eventName) {
        // kill returns before the stop has necessarily taken effect, so the state is awaited too.
        return ::kill(pid, SIGSTOP) == 0 && waitUntilStopped(pid, limit);
      }
      // `len` counts the name with its zero padding: DATA.003 takes 16 bytes after a 16-byte
      // header, so the next event starts 32 bytes on.
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
    if (::kill(pid, 0) != 0) {
      return false;
    }
  }
}

bool waitUntilStopped(pid_t pid, std::chrono::milliseconds limit) {
  return waitUntil(
      [pid] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (command) state ...: the command may hold blanks and parentheses.
        const auto close = line.rfind(')');
        // In "12 (a (b) c) T 1" the last parenthesis ends the command, and the state stands two
        // characters after it. If the file cannot be read the line is empty and the answer is
        // false.
        return close != std::string::npos && close + 2 < line.size() &&
               (line[close + 2] == 'T' || line[close + 2] == 't');
      },
      limit);
}

}  // namespace kvelit::e2e
