/*
 * Runs a program as a child with its input read from a file, and its output and error sent to
 * files in a temporary directory. The constructor forks and execs, wait() reaps the child and
 * keeps its status, and the destructor kills a child that was never waited for. The output readers
 * return what the files hold at that moment, so they are complete only after wait().
 */
#include "piped_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace kvelit::e2e {

namespace fs = std::filesystem;

PipedRun::PipedRun(const fs::path& directory, const PipedRunSetup& setup) {
  std::vector<std::string> words = setup.launcher;
  words.push_back(setup.program);
  words.insert(words.end(), setup.arguments.begin(), setup.arguments.end());
  files_.write("keys", setup.keys);
  const std::string keys = (files_.path() / "keys").string();
  const std::string output = (files_.path() / "stdout").string();
  const std::string error = (files_.path() / "stderr").string();
  int noReader[2] = {-1, -1};
  // The read end is closed before the fork, so no process holds it and the child's writes raise
  // SIGPIPE, or fail with EPIPE when that signal is ignored.
  if (setup.output == PipedRunSetup::Output::closedPipe && ::pipe(noReader) == 0) {
    ::close(noReader[0]);
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    // The child: only calls that are safe after fork, then exec.
    const int in = ::open(keys.c_str(), O_RDONLY);
    // Writes to /dev/full fail with ENOSPC. Here and with the closed pipe no stdout file is made,
    // so standardOutput() returns an empty string.
    const int out = setup.output == PipedRunSetup::Output::full ? ::open("/dev/full", O_WRONLY)
                    : setup.output == PipedRunSetup::Output::closedPipe
                        ? noReader[1]
                        : ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0 || ::chdir(directory.c_str()) != 0) {
      ::_exit(126);
    }
    // Nothing of the test process's own reaches the program (a limit on descriptors counts
    // them all).
    ::close_range(3, ~0U, 0);
    for (const std::string& assignment : setup.environment) {
      ::putenv(const_cast<char*>(assignment.c_str()));  // NOLINT: lives until the exec
    }
    ::signal(SIGPIPE, setup.pipeSignalIgnored ? SIG_IGN : SIG_DFL);
    std::vector<char*> argv;
    for (const std::string& word : words) {
      argv.push_back(const_cast<char*>(word.c_str()));  // NOLINT: execvp's signature
    }
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  if (noReader[1] >= 0) {
    ::close(noReader[1]);
  }
}

PipedRun::~PipedRun() {
  // A set `status_` means the child is already reaped and its pid may belong to another process,
  // which must not be killed.
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

int PipedRun::wait(std::chrono::milliseconds limit) {
  if (status_) {
    return *status_;
  }
  int status = 0;
  // With WNOHANG waitpid returns 0 while the child runs, and its pid once it has ended.
  const bool ended =
      waitUntil([this, &status] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
  if (!ended) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  // A child killed at the limit gives 128 + 9 = 137; one that exits with 1 gives 1.
  status_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  return *status_;
}

std::string PipedRun::standardOutput() const {
  return files_.read("stdout").value_or("");
}

std::string PipedRun::standardError() const {
  return files_.read("stderr").value_or("");
}

std::vector<std::string> faultShimEnvironment(const std::string& faults, const std::string& shim) {
  return {"LD_PRELOAD=" + shim, "KVELIT_FAULTS=" + faults, "ASAN_OPTIONS=verify_asan_link_order=0"};
}

}  // namespace kvelit::e2e
