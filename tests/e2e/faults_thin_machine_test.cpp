// The real program on a thin machine: standard input, output or error closed at start, no
// thread to be had for the sound and the timer tick. Each run ends by itself within bounds,
// with its pieces complete, its own exit status and the terminal as it was found.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "faults_fixture.h"
#include "other_user.h"
#include "split_files.h"

namespace kvelit::e2e::faults {
namespace {

namespace fs = std::filesystem;

// 245 lines of 100 characters fill the first piece; the rest go to the second.
const std::vector<std::string>& threeHundred() {
  static const auto lines = numberedLines(300, 100);
  return lines;
}

std::string threeHundredText() {
  return withLineEnds(threeHundred(), 0, threeHundred().size()) + '\x1a';
}

void expectBothPieces(const TemporaryDirectory& folder) {
  EXPECT_EQ(folder.read("DATA.001").value_or(""), piece(threeHundred(), 0, 245));
  EXPECT_EQ(folder.read("DATA.002").value_or(""), piece(threeHundred(), 245, 55));
  EXPECT_FALSE(fs::exists(folder.path() / "DATA.003"));
  EXPECT_EQ(folder.read("DATA.TXT").value_or(""), threeHundredText());
}

bool commandAvailable(const std::string& name) {
  return runCommand({"sh", "-c", "command -v " + name + " >/dev/null"}).status == 0;
}

// A run that hangs is stopped by `timeout`, whose status 124 the tests tell from the program's.
constexpr char bounded[] = "timeout -k 5 60 ";
constexpr int timedOut = 124;

struct ClosedDescriptor {
  const char* what;
  const char* keys;         // for printf, into the program's standard input
  const char* redirection;  // after the program's name
  bool split;               // the keys ask for DATA.TXT and end with an empty name
  int status;
};

class ClosedAtStart : public ::testing::TestWithParam<ClosedDescriptor> {};

TEST_P(ClosedAtStart, TheRunEndsByItselfAndItsPiecesAreComplete) {
  const auto& given = GetParam();
  TemporaryDirectory folder;
  folder.write("DATA.TXT", threeHundredText());
  const std::string keys =
      given.keys[0] != '\0' ? std::string("printf '") + given.keys + "' | " : std::string();
  const auto result =
      runShell(folder.path(), keys + bounded + shellWord(KVELIT_BINARY) + " " + given.redirection);
  ASSERT_NE(result.status, timedOut) << "the program did not end by itself";
  EXPECT_EQ(result.status, given.status);
  if (given.split) {
    expectBothPieces(folder);
  } else {
    EXPECT_EQ(folder.fileNames(), std::vector<std::string>{"DATA.TXT"});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, ClosedAtStart,
    ::testing::Values(
        // No input at all is the end of input: the break at the first prompt.
        ClosedDescriptor{"input", "", "<&-", false, 0},
        ClosedDescriptor{"input and output", "", "<&- >&-", false, 0},
        ClosedDescriptor{"output", "DATA\\nTXT\\n\\n", ">&-", true, 0},
        ClosedDescriptor{"error", "DATA\\nTXT\\n\\n", "2>&-", true, 0},
        // The message for standard error has nowhere to go; the run still tells its failure.
        ClosedDescriptor{"error, a refused name", "Z:DATA\\nTXT\\n", "2>&-", false, 1}),
    [](const ::testing::TestParamInfo<ClosedDescriptor>& param) {
      std::string name;
      for (const char* c = param.param.what; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) != 0 ? *c : '_';
      }
      return name;
    });

TEST(ClosedAtStartInATerminal, NoInputEndsAtTheFirstPromptWithTheTerminalAsItWas) {
  if (!tmuxAvailable()) {
    GTEST_SKIP() << "tmux is not installed: no runs of the real program";
  }
  KvelitRun run;
  run.start("", "<&-");
  ASSERT_TRUE(run.waitForEnd(20s)) << "no end within 20 s\n" << run.screen().screenText();
  expectCleanEnd(run, 0);
  EXPECT_TRUE(run.screen().screenContains("*Break*")) << run.screen().screenText();
  EXPECT_TRUE(run.screen().cursorVisible());
}

// No thread may be made: the start tone and the one after the split still take their time,
// with ticks the waiting program delivers itself, and the run splits as always.
struct ThreadLimit {
  const char* what;
  const char* limit;  // prlimit's option
  bool asUser;        // a limit that binds only a user who is not root
};

class NoThreadToBeHad : public ::testing::TestWithParam<ThreadLimit> {};

TEST_P(NoThreadToBeHad, TheRunCompletesWithItsPieces) {
  const auto& given = GetParam();
  if (!commandAvailable("prlimit") || !commandAvailable("setpriv")) {
    GTEST_SKIP() << "prlimit and setpriv (util-linux) are needed to refuse new threads";
  }
  // The leak check at the end of a sanitized run needs a thread of its own.
  std::string environment;
#if defined(__SANITIZE_ADDRESS__)
  if (!given.asUser) {
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit a small address space";
  }
  environment = "ASAN_OPTIONS=detect_leaks=0 ";
#endif
  TemporaryDirectory folder;
  folder.write("DATA.TXT", threeHundredText());
  std::string asUser;
  std::string program = KVELIT_BINARY;
  if (given.asUser && ::geteuid() == 0) {
    std::string whyNot;
    const auto reachable = programForNobody(&whyNot);
    if (!reachable) {
      GTEST_SKIP() << whyNot;
    }
    program = *reachable;
    fs::permissions(folder.path(), fs::perms::all);
    for (const auto& word : asNobody()) {
      asUser += word + " ";
    }
  }
  const auto result =
      runShell(folder.path(), "printf 'DATA\\nTXT\\n\\n' | " + environment + bounded + asUser +
                                  "prlimit " + given.limit + " " + shellWord(program));
  ASSERT_NE(result.status, timedOut) << "the program did not end by itself";
  EXPECT_EQ(result.status, 0) << result.output;
  expectBothPieces(folder);
  EXPECT_NE(result.output.find("No file name entered, program ending."), std::string::npos)
      << result.output;
}

INSTANTIATE_TEST_SUITE_P(Limits, NoThreadToBeHad,
                         ::testing::Values(ThreadLimit{"OneProcess", "--nproc=1", true},
                                           // Room for the program, none for a thread's stack.
                                           ThreadLimit{"TwelveMegabytesOfAddressSpace",
                                                       "--as=12582912", false}),
                         [](const ::testing::TestParamInfo<ThreadLimit>& param) {
                           return std::string(param.param.what);
                         });

}  // namespace
}  // namespace kvelit::e2e::faults
