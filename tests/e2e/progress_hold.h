#pragma once
// Holds the real program at a known point of its progress, whatever the machine's speed: the
// program is stopped (SIGSTOP) as soon as a given entry appears in its directory, so that a
// fault can be struck while its work is known to be under way.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace kvelit::e2e {

class EntryWatch {
 public:
  // Watches `directory` from now on: make it before the work that makes the entry begins.
  explicit EntryWatch(const std::filesystem::path& directory);
  ~EntryWatch();
  EntryWatch(const EntryWatch&) = delete;
  EntryWatch& operator=(const EntryWatch&) = delete;

  // Waits until `name` appears (made, linked or renamed there), then stops `pid` at once;
  // true once the process is seen stopped. False after `limit`, or if the process ended.
  bool stopWhenItAppears(pid_t pid, const std::string& name, std::chrono::milliseconds limit);

 private:
  std::filesystem::path directory_;
  int fd_ = -1;
};

// The process is stopped by a signal (state T in /proc), waited for within `limit`.
bool waitUntilStopped(pid_t pid, std::chrono::milliseconds limit);

}  // namespace kvelit::e2e
