#pragma once
// The real program run as a child of the test process, its keys from a pipe and its standard
// output and error kept in files: its pid is known at once, so a test can stop it, signal it
// or kill it at a point of its progress.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tmux_session.h"

namespace kvelit::e2e {

struct PipedRunSetup {
  std::string keys{};                      // all of standard input
  std::vector<std::string> arguments{};    // after the program's name
  std::vector<std::string> launcher{};     // words before it (prlimit ...)
  std::string program = KVELIT_BINARY;     // or a copy another user can reach
  std::vector<std::string> environment{};  // NAME=value, added to the test's own
  // Standard output: a file of its own unless one of these is asked for.
  enum class Output : unsigned char { file, full, closedPipe } output = Output::file;
  bool pipeSignalIgnored = false;  // started with SIGPIPE ignored, as `trap '' PIPE` does
};

class PipedRun {
 public:
  PipedRun(const std::filesystem::path& directory, const PipedRunSetup& setup);
  ~PipedRun();
  PipedRun(const PipedRun&) = delete;
  PipedRun& operator=(const PipedRun&) = delete;

  pid_t pid() const { return pid_; }
  // Waits for the end (bounded: a run still going after `limit` is killed): the status as a
  // shell gives it, 128 + N after signal N.
  int wait(std::chrono::milliseconds limit = 300s);
  std::string standardOutput() const;
  std::string standardError() const;

 private:
  TemporaryDirectory files_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The path of the fault shim (tests/support/fault_shim.cpp) and the environment that preloads
// it with `faults`; under the address sanitizer its run-time must not insist on coming first.
std::vector<std::string> faultShimEnvironment(const std::string& faults,
                                              const std::string& shim = KVELIT_FAULT_SHIM);

}  // namespace kvelit::e2e
