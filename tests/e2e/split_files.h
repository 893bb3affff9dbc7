#pragma once
// What the whole-run tests of the real program share: a temporary folder, generated DOS text
// inputs and the pieces the program must write for them.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvelit::e2e {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvelit-split-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Empty when the file does not exist.
inline std::string readFile(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) {
    return {};
  }
  std::string bytes(size, '\0');
  std::ifstream in(path, std::ios::binary);
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  return bytes;
}

// `count` lines of `length` characters, every one different.
inline std::vector<std::string> numberedLines(int count, std::size_t length) {
  std::vector<std::string> lines;
  for (int n = 1; n <= count; ++n) {
    std::string line = "line " + std::to_string(n) + " ";
    while (line.size() < length) {
      line += static_cast<char>('a' + (line.size() * 7 + static_cast<std::size_t>(n)) % 26);
    }
    line.resize(length);
    lines.push_back(line);
  }
  return lines;
}

inline std::string withLineEnds(const std::vector<std::string>& lines, std::size_t from,
                                std::size_t count) {
  std::string text;
  for (std::size_t i = from; i < from + count; ++i) {
    text += lines[i];
    text += "\r\n";
  }
  return text;
}

// A piece: its lines with CR LF, the end-of-file byte, and the last record filled from the
// record before it (zero bytes in a piece of one record).
inline std::string piece(const std::vector<std::string>& lines, std::size_t from,
                         std::size_t count) {
  std::string content = withLineEnds(lines, from, count) + '\x1a';
  const std::size_t used = content.size();
  const std::size_t whole = (used + 127) / 128 * 128;
  content.resize(whole, '\0');
  if (whole > 128) {
    for (std::size_t at = used; at < whole; ++at) {
      content[at] = content[at - 128];
    }
  }
  return content;
}

inline std::string progressRow(const std::string& pieceName, int recordsRead, int bytesInPiece) {
  return "Creating " + pieceName + "     " + std::to_string(recordsRead) + " Records read,  " +
         std::to_string(bytesInPiece) + "  Bytes written";
}

// Runs a shell command; its standard output, and its exit status.
struct CommandResult {
  std::string output;
  int status = -1;
};

inline CommandResult runCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return result;
  }
  char buffer[4096];
  std::size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    result.output.append(buffer, got);
  }
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline std::string quoted(const std::string& text) {
  std::string result = "'";
  for (const char c : text) {
    if (c == '\'') {
      result += "'\\''";
    } else {
      result += c;
    }
  }
  return result + "'";
}

}  // namespace kvelit::e2e
