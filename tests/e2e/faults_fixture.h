#pragma once
// Real faults on the Linux host, met by the real program in tmux: generated inputs, the pieces
// a split must give, small file systems mounted for a test, and the dialogue that starts a split.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tmux_session.h"

namespace kvelit::e2e::faults {

using namespace std::chrono_literals;

inline constexpr char namePrompt[] = "Please enter the file name (without extension):";
inline constexpr char extensionPrompt[] = "Please enter the file extension:";
inline constexpr std::size_t pieceBudget = 24574;
inline constexpr char endByte = '\x1a';
inline constexpr std::size_t kib = 1024;

// Lines of 0 to 120 printable characters, each with CR LF, about `bytes` in all, and the
// lines the program reads from them.
struct Input {
  std::string text;
  std::vector<std::string> lines;
};

inline Input generatedInput(std::size_t bytes, std::uint32_t seed = 7) {
  Input input;
  input.text.reserve(bytes + 128);
  const auto next = [&seed] {
    seed = seed * 1103515245U + 12345U;
    return seed >> 16U;
  };
  while (input.text.size() < bytes) {
    std::string line;
    const std::uint32_t length = next() % 121U;
    for (std::uint32_t i = 0; i < length; ++i) {
      line.push_back(static_cast<char>(' ' + next() % 95U));
    }
    input.text += line + "\r\n";
    input.lines.push_back(std::move(line));
  }
  // No end byte: the zero bytes that fill up the last record hold no line.
  return input;
}

// The texts of the pieces, each cut at its end byte: the lines with CR LF as the budget shares
// them out.
inline std::vector<std::string> pieceTexts(const std::vector<std::string>& lines) {
  std::vector<std::string> pieces(1);
  std::size_t inPiece = 0;
  for (const auto& line : lines) {
    inPiece += line.size();
    if (inPiece > pieceBudget) {
      pieces.emplace_back();
      inPiece = line.size();
    }
    pieces.back() += line + "\r\n";
  }
  return pieces;
}

// A piece as it lies on disk: its text, the end byte, the last record filled up with what the
// record before left in the buffer (zero bytes in a piece of one record).
inline std::string pieceFile(const std::string& text) {
  std::string bytes = text + endByte;
  const std::size_t used = bytes.size();
  bytes.resize((used + 127) / 128 * 128, '\0');
  if (bytes.size() > 128) {
    for (std::size_t at = used; at < bytes.size(); ++at) {
      bytes[at] = bytes[at - 128];
    }
  }
  return bytes;
}

inline std::string pieceName(int number, const std::string& base = "DATA") {
  std::string digits = std::to_string(number);
  digits.insert(0, 3 - digits.size(), '0');
  return base + "." + digits;
}

inline std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  std::ifstream file(path, std::ios::binary);
  if (error || !file) {
    return std::nullopt;
  }
  std::string bytes(size, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(size));
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  return bytes;
}

inline std::string cutAtEndByte(const std::string& bytes) {
  return bytes.substr(0, bytes.find(endByte));
}

// The pieces DATA.001, DATA.002, ... that exist, in order, up to the first missing number.
inline std::vector<std::string> piecesOnDisk(const std::filesystem::path& directory,
                                             const std::string& base = "DATA") {
  std::vector<std::string> pieces;
  for (int number = 1; number <= 998; ++number) {
    auto bytes = readFile(directory / pieceName(number, base));
    if (!bytes) {
      break;
    }
    pieces.push_back(std::move(*bytes));
  }
  return pieces;
}

// Every piece but the last complete and exactly as the budget gives; the last one, where a
// fault struck, a beginning of what it should hold (when `lastMayBeShort`).
inline void expectPiecesSoFar(const std::vector<std::string>& pieces,
                              const std::vector<std::string>& expected, bool lastMayBeShort) {
  ASSERT_LE(pieces.size(), expected.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    SCOPED_TRACE("piece " + std::to_string(i + 1));
    if (lastMayBeShort && i + 1 == pieces.size()) {
      const std::string text = cutAtEndByte(pieces[i]);
      EXPECT_EQ(expected[i].substr(0, text.size()), text) << "the last piece holds other bytes";
    } else {
      EXPECT_TRUE(pieces[i] == pieceFile(expected[i])) << "piece not as the budget gives it";
    }
  }
}

// What every end must leave: the program's own exit status, the terminal as it was found.
inline void expectCleanEnd(KvelitRun& run, int status = 0) {
  ASSERT_TRUE(run.waitForEnd(180s)) << run.screen().screenText();
  EXPECT_EQ(run.exitStatus(), status);
  EXPECT_FALSE(run.modesBefore().empty());
  EXPECT_EQ(run.modesAfter(), run.modesBefore()) << "the terminal is not in its original mode";
}

// The end of a run that a failure may have ended: the terminal as it was found. (How such an
// end is told, on the screen and in the exit status, is not looked at here.)
inline void expectTerminalRestoredAtEnd(KvelitRun& run) {
  ASSERT_TRUE(run.waitForEnd(180s)) << run.screen().screenText();
  EXPECT_FALSE(run.modesBefore().empty());
  EXPECT_EQ(run.modesAfter(), run.modesBefore()) << "the terminal is not in its original mode";
}

// The name and the extension typed at their prompts.
inline void startSplit(KvelitRun& run, const std::string& name, const std::string& extension) {
  ASSERT_TRUE(run.screen().waitForText(namePrompt)) << run.screen().screenText();
  run.screen().typeText(name);
  run.screen().sendKeys({"Enter"});
  ASSERT_TRUE(run.screen().waitForText(extensionPrompt)) << run.screen().screenText();
  run.screen().typeText(extension);
  run.screen().sendKeys({"Enter"});
}

// How many rows of the screen show `text`.
inline int rowsShowing(KvelitRun& run, std::string_view text) {
  int count = 0;
  for (const auto& row : run.screen().capture()) {
    count += row.find(text) != std::string::npos ? 1 : 0;
  }
  return count;
}

// A tmpfs mounted over a directory for one test (root only); detached when the test ends,
// whatever still runs in it.
class SmallFileSystem {
 public:
  static bool possible() { return ::geteuid() == 0; }

  SmallFileSystem(const std::filesystem::path& where, std::size_t bytes) : where_(where) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) {
      ::umount2(where_.c_str(), MNT_DETACH);
    }
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  bool makeReadOnly() {
    return ::mount("tmpfs", where_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::filesystem::path where_;
  bool mounted_ = false;
};

// Every run of these tests is the real program in tmux, in a directory of its own.
class RealProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmuxAvailable()) {
      GTEST_SKIP() << "tmux is not installed: no runs of the real program";
    }
  }
  std::filesystem::path work() { return run.workDirectory().path(); }

  KvelitRun run;
};

}  // namespace kvelit::e2e::faults
