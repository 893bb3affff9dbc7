/*
 * Finds a path under which user 65534 can run a given program, and gives the command prefix that
 * switches to that user. The file's own path is tried first by a probe run as that user; only when
 * it fails is the file copied to a scratch folder and the copy probed in the same way.
 */
#include "other_user.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "tmux_session.h"

namespace kvelit::e2e {

namespace fs = std::filesystem;

std::vector<std::string> asNobody() {
  const std::string id = std::to_string(nobodyId);
  return {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
}

namespace {

// The test runs as that user, so it also fails when a parent folder cannot be entered, which the
// file's own mode would not show.
bool nobodyCanRun(const std::string& program) {
  auto words = asNobody();
  words.insert(words.end(), {"test", "-x", program});
  return runCommand(words).status == 0;
}

// The copies' folder lives as long as the test process; the system's temporary directory is
// cleared of it at the next boot at the latest.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "kvelit-program-XXXXXX").string();
    // mkdtemp fills in the X's in place and makes the folder with mode 0700, so it must be opened
    // to others. After a failure `folder_` stays empty, and copyOf() then returns an empty path.
    if (::mkdtemp(pattern.data()) != nullptr && ::chmod(pattern.c_str(), 0755) == 0) {
      folder_ = pattern;
    }
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!folder_.empty()) {
      fs::remove_all(folder_, ignored);
    }
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // A copy of `file` that anyone may read and run, made once; empty when it cannot be made.
  std::string copyOf(const std::string& file) {
    if (folder_.empty()) {
      return {};
    }
    const fs::path copy = fs::path(folder_) / fs::path(file).filename();
    std::error_code error;
    if (!fs::exists(copy, error)) {
      fs::copy_file(file, copy, error);
      if (error || ::chmod(copy.c_str(), 0755) != 0) {
        return {};
      }
    }
    return copy.string();
  }

 private:
  std::string folder_;
};

}  // namespace

std::optional<std::string> reachableByNobody(const std::string& file, std::string* whyNot) {
  const auto refuse = [whyNot](const char* reason) -> std::optional<std::string> {
    if (whyNot != nullptr) {
      *whyNot = reason;
    }
    return std::nullopt;
  };
  if (::geteuid() != 0) {
    return refuse("needs root to run the program as user 65534");
  }
  if (runCommand({"sh", "-c", "command -v setpriv >/dev/null"}).status != 0) {
    return refuse("needs setpriv (util-linux) to run the program as user 65534");
  }
  if (nobodyCanRun(file)) {
    return file;
  }
  // Made by the first call that needs a copy, then shared by later calls until the process exits.
  static ScratchFolder scratch;
  const std::string copy = scratch.copyOf(file);
  if (copy.empty() || !nobodyCanRun(copy)) {
    return refuse(
        "user 65534 can reach neither the build's files nor copies of them in the "
        "temporary directory");
  }
  return copy;
}

}  // namespace kvelit::e2e
