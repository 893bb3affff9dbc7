// The real program driven through a pipe: keys from standard input, standard output a
// transcript (every row as it scrolls off, then the last screen), the pieces on the disk of the
// current folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "split_files.h"

namespace kvelit::e2e {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// The start screen as a transcript gives it, row by row, through the answers DATA and TXT.
std::vector<std::string> startScreenThroughTheAnswers() {
  return {
      "                   - + - + -  K v e l - it ! - + - + -",
      "",
      "This program will take a text file and make two or more smaller files.  It's",
      "very handy if you have a large text file that is too big for your file editor.",
      "To put them back together, use the DOS copy command, i.e. COPY FILE.001+FILE.002",
      "(space) ALLOFIT.FIL (no spaces before or after the + sign).",
      "",
      "It 'kvels' the file into 25k (approx) files (12 * 2048 bytes or less)",
      "",
      "                  Kvel-it splits text files for small editors.",
      "",
      "                                 Enjoy!",
      "",
      "If no file name is provided, the program will end.",
      "",
      "Please enter the file name (without extension): DATA",
      "Please enter the file extension: TXT",
  };
}

TEST(SplitThroughAPipe, SplitsTheFileAndPrintsTheScreenAsText) {
  TemporaryDirectory folder;
  // 245 lines of 100 characters fill the first piece; the rest go to the second.
  const auto lines = numberedLines(300, 100);
  const std::string input = withLineEnds(lines, 0, lines.size()) + '\x1a';
  folder.write("DATA.TXT", input);

  const auto result =
      runShell(folder.path(), "printf 'DATA\\nTXT\\n\\n' | " + shellWord(KVELIT_BINARY));
  EXPECT_EQ(result.status, 0);

  EXPECT_EQ(folder.read("DATA.001").value_or(""), piece(lines, 0, 245));
  EXPECT_EQ(folder.read("DATA.002").value_or(""), piece(lines, 245, 55));
  EXPECT_EQ(folder.read("DATA.TXT").value_or(""), input);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "DATA.003"));

  // The end's line end scrolls the banner's row away: it comes first, as it left.
  std::vector<std::string> screen = startScreenThroughTheAnswers();
  screen.insert(screen.end(), {
                                  progressRow("DATA.001", 245, 24500),
                                  progressRow("DATA.002", 300, 5500),
                                  "If no file name is provided, the program will end.",
                                  "",
                                  "Please enter the file name (without extension):",
                                  "No file name entered, program ending.",
                              });
  EXPECT_EQ(linesOf(result.output), screen);
}

TEST(SplitThroughAPipe, AMissingFileIsAskedAgainAndTheEndOfInputBreaks) {
  TemporaryDirectory folder;
  // No empty name: the end of the input stands for Ctrl-Break at the next prompt.
  const auto result =
      runShell(folder.path(), "printf 'NOPE\\nTXT\\n' | " + shellWord(KVELIT_BINARY));
  EXPECT_EQ(result.status, 0);
  const auto screen = linesOf(result.output);
  ASSERT_GE(screen.size(), 4U);
  const std::vector<std::string> last(screen.end() - 4, screen.end());
  EXPECT_EQ(last, (std::vector<std::string>{
                      "Please enter the file extension: TXT", "File not found",
                      "Please enter the file name (without extension):", "*Break*"}));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// Nobody watches a screen that goes into a pipe: a failure is told on standard error too, and
// the exit status says the run failed.
TEST(SplitThroughAPipe, AFailureIsToldOnStandardErrorAndEndsWithStatusOne) {
  TemporaryDirectory folder;
  folder.write("DATA.TXT", "alpha\r\n\x1a");
  const auto result = runShell(
      folder.path(), "printf 'Z:DATA\\nTXT\\n' | " + shellWord(KVELIT_BINARY) + " 2>errors");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(folder.read("errors").value_or(""), "kvelit: Bad file number\n");
  const auto screen = linesOf(result.output);
  ASSERT_GE(screen.size(), 3U);
  const std::vector<std::string> last(screen.end() - 3, screen.end());
  EXPECT_EQ(last,
            (std::vector<std::string>{"Please enter the file name (without extension): Z:DATA",
                                      "Please enter the file extension: TXT", "Bad file number"}));
  EXPECT_EQ(folder.fileNames(), (std::vector<std::string>{"DATA.TXT", "errors"}));
}

// The name typed with its extension is refused at once and asked again; the name without it
// is then split as usual, and nothing went wrong for standard error to tell.
TEST(SplitThroughAPipe, TheNameWithItsExtensionIsAskedAgain) {
  TemporaryDirectory folder;
  folder.write("DATA.TXT", "alpha\r\n\x1a");
  const auto result = runShell(folder.path(), "printf 'DATA.TXT\\nDATA\\nTXT\\n\\n' | " +
                                                  shellWord(KVELIT_BINARY) + " 2>errors");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(folder.read("errors").value_or("missing"), "");
  const auto screen = linesOf(result.output);
  const auto typed = std::find(screen.begin(), screen.end(),
                               "Please enter the file name (without extension): DATA.TXT");
  ASSERT_NE(typed, screen.end()) << result.output;
  ASSERT_GE(screen.end() - typed, 4);
  EXPECT_EQ(std::vector<std::string>(typed + 1, typed + 4),
            (std::vector<std::string>{"Bad file name",
                                      "Please enter the file name (without extension): DATA",
                                      "Please enter the file extension: TXT"}));
  EXPECT_EQ(folder.fileNames(), (std::vector<std::string>{"DATA.001", "DATA.TXT", "errors"}));
}

TEST(SplitThroughAPipe, ASuccessfulRunWritesNothingOnStandardError) {
  TemporaryDirectory folder;
  folder.write("DATA.TXT", "alpha\r\n\x1a");
  const auto result = runShell(
      folder.path(), "printf 'DATA\\nTXT\\n\\n' | " + shellWord(KVELIT_BINARY) + " 2>errors");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(folder.read("errors").value_or("missing"), "");
  EXPECT_TRUE(folder.read("DATA.001").has_value());
}

// The real program in `directory` with a pipe at each end, so a test can read what it wrote
// before it gives it the next keys.
class PipedRun {
 public:
  explicit PipedRun(const std::filesystem::path& directory) {
    std::array<int, 2> keys{};
    std::array<int, 2> screen{};
    EXPECT_EQ(::pipe2(keys.data(), O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(screen.data(), O_CLOEXEC), 0);
    const std::string binary = KVELIT_BINARY;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(keys[0], STDIN_FILENO);
      ::dup2(screen[1], STDOUT_FILENO);
      if (::chdir(directory.c_str()) != 0) {
        ::_exit(127);
      }
      ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(keys[0]);
    ::close(screen[1]);
    keys_ = keys[1];
    screen_ = screen[0];
  }
  ~PipedRun() {
    finish();
    ::close(screen_);
  }
  PipedRun(const PipedRun&) = delete;
  PipedRun& operator=(const PipedRun&) = delete;

  void type(std::string_view keys) const {
    EXPECT_EQ(::write(keys_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // Reads what the program writes until the output holds `text`; false after `limit`.
  bool readUntil(std::string_view text, std::chrono::milliseconds limit = defaultWait) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (output.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd fd{screen_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) != 1) {
        return false;
      }
      std::array<char, 4096> buffer{};
      const ssize_t count = ::read(screen_, buffer.data(), buffer.size());
      if (count <= 0) {
        return false;
      }
      output.append(buffer.data(), static_cast<std::size_t>(count));
    }
    return true;
  }
  // Closes the keys and reads the rest; the exit status.
  int finish() {
    if (pid_ <= 0) {
      return status_;
    }
    ::close(keys_);
    readUntil("\x01never\x01", 30s);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
  }

  std::string output;

 private:
  pid_t pid_ = -1;
  int keys_ = -1;
  int screen_ = -1;
  int status_ = -1;
};

TEST(SplitThroughAPipe, EveryRowThatScrollsOffIsWrittenAsItGoesThenTheLastScreen) {
  TemporaryDirectory folder;
  // 245 lines of 100 characters fill a piece: 30 pieces scroll the start screen away.
  constexpr int pieces = 30;
  const auto lines = numberedLines(245 * pieces, 100);
  folder.write("DATA.TXT", withLineEnds(lines, 0, lines.size()) + '\x1a');

  PipedRun run(folder.path());
  run.type("DATA\nTXT\n");
  // The rows that scrolled off arrive while the program still waits for the next name: the
  // start screen and the first progress rows, up to that of piece 5 at least.
  ASSERT_TRUE(run.readUntil(progressRow("DATA.005", 245 * 5, 24500) + "\n", 60s)) << run.output;
  EXPECT_TRUE(run.output.starts_with("                   - + - + -  K v e l - it !")) << run.output;
  run.type("\n");
  EXPECT_EQ(run.finish(), 0);

  std::vector<std::string> expected = startScreenThroughTheAnswers();
  for (int n = 1; n <= pieces; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "DATA.%03d", n);
    expected.push_back(progressRow(name, 245 * n, 24500));
  }
  expected.insert(expected.end(), {"If no file name is provided, the program will end.", "",
                                   "Please enter the file name (without extension):",
                                   "No file name entered, program ending."});
  EXPECT_EQ(linesOf(run.output), expected);
}

// The numbers running out in the middle of a split: the full piece is closed complete like
// every one before it, the limit message follows its progress line, the rest of the input is
// not split, and the exit status says the run did not do all it was asked.
TEST(SplitThroughAPipe, TheNumbersRunningOutMidwayLeaveEveryPieceWrittenComplete) {
  TemporaryDirectory folder;
  const auto lines = numberedLines(600, 100);  // three pieces: 245, 245 and 110 lines
  const std::string input = withLineEnds(lines, 0, lines.size()) + '\x1a';
  folder.write("DATA.TXT", input);
  const auto pieceName = [](int number) {
    const std::string digits = std::to_string(number);
    return "DATA." + std::string(3 - digits.size(), '0') + digits;
  };
  for (int number = 3; number <= 998; ++number) {
    folder.write(pieceName(number), "old\r\n\x1a");
  }

  const auto result =
      runShell(folder.path(), "printf 'DATA\\nTXT\\n' | " + shellWord(KVELIT_BINARY));
  EXPECT_EQ(result.status, 1);

  EXPECT_EQ(folder.read("DATA.001").value_or(""), piece(lines, 0, 245));
  EXPECT_EQ(folder.read("DATA.002").value_or(""), piece(lines, 245, 245));
  EXPECT_EQ(folder.read("DATA.TXT").value_or(""), input);
  for (int number = 3; number <= 998; ++number) {
    ASSERT_EQ(folder.read(pieceName(number)).value_or(""), "old\r\n\x1a") << pieceName(number);
  }
  EXPECT_EQ(folder.fileNames().size(), 999U) << "a file was added";
  const auto screen = linesOf(result.output);
  ASSERT_GE(screen.size(), 2U);
  // The message begins where the progress line of the full piece ends; its long middle item
  // does not fit the rest of that row and goes to the next.
  EXPECT_EQ(screen[screen.size() - 2], progressRow("DATA.002", 490, 24500) + "   File DATA")
      << result.output;
  EXPECT_EQ(screen.back(), " .001 - .998 already exist, cannnot kvel DATA");
}

double childProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The closing pause reads the clock until it changes three times; each reading waits in the
// host for the clock to move, so the pause of two seconds or more costs almost no processor.
TEST(SplitThroughAPipe, TheClosingPauseDoesNotSpinAProcessor) {
  TemporaryDirectory folder;
  const double before = childProcessorSeconds();
  const auto result = runShell(folder.path(), "printf '\\n' | " + shellWord(KVELIT_BINARY));
  const double used = childProcessorSeconds() - before;
  EXPECT_EQ(result.status, 0);
  ASSERT_NE(result.output.find("No file name entered, program ending."), std::string::npos);
  EXPECT_LT(used, 1.0) << "processor seconds used by a run that pauses for two seconds or more";
}

}  // namespace
}  // namespace kvelit::e2e
