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

bool nobodyCanRun(const std::string& program) {
  auto words = asNobody();
  words.insert(words.end(), {"test", "-x", program});
  return runCommand(words).status == 0;
}

// The copy's folder lives as long as the test process; the system's temporary directory is
// cleared of it at the next boot at the latest.
struct ScratchCopy {
  std::string folder;
  std::string program;
  ScratchCopy() {
    std::string pattern = (fs::temp_directory_path() / "kvelit-program-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      return;
    }
    folder = pattern;
    std::error_code error;
    const fs::path copy = fs::path(folder) / "kvelit";
    fs::copy_file(KVELIT_BINARY, copy, error);
    if (!error && ::chmod(folder.c_str(), 0755) == 0 && ::chmod(copy.c_str(), 0755) == 0) {
      program = copy.string();
    }
  }
  ~ScratchCopy() {
    std::error_code ignored;
    if (!folder.empty()) {
      fs::remove_all(folder, ignored);
    }
  }
  ScratchCopy(const ScratchCopy&) = delete;
  ScratchCopy& operator=(const ScratchCopy&) = delete;
};

}  // namespace

std::optional<std::string> programForNobody(std::string* whyNot) {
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
  if (nobodyCanRun(KVELIT_BINARY)) {
    return std::string(KVELIT_BINARY);
  }
  static const ScratchCopy copy;
  if (copy.program.empty() || !nobodyCanRun(copy.program)) {
    return refuse(
        "user 65534 can reach neither the program nor a copy of it in the temporary "
        "directory");
  }
  return copy.program;
}

}  // namespace kvelit::e2e
