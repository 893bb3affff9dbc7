// Two real runs started together in one directory, splitting into the same piece names: a
// number one run takes is never used by the other, so neither destroys the other's pieces.
// Each run's lines are told apart by a mark of their own; every piece on the disk is complete
// and holds the lines of one run, and each run's pieces, in the order of their numbers, are
// that run's pieces as the budget gives them: all of them when the run ended well, its first
// ones when a name taken between its probe and its create ended it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "faults_fixture.h"
#include "split_files.h"

namespace kvelit::e2e::faults {
namespace {

namespace fs = std::filesystem;

// About `bytes` of lines, each beginning with `mark`.
Input markedInput(char mark, std::size_t bytes, std::uint32_t seed) {
  const Input plain = generatedInput(bytes, seed);
  Input marked;
  for (const auto& line : plain.lines) {
    marked.lines.push_back(std::string(1, mark) + " " + line);
    marked.text += marked.lines.back() + "\r\n";
  }
  marked.text += endByte;  // no zero bytes read as one more line
  return marked;
}

// A piece as a whole: whole records, an end byte, and before it nothing but whole lines.
::testing::AssertionResult isComplete(const std::string& bytes) {
  if (bytes.empty() || bytes.size() % 128 != 0) {
    return ::testing::AssertionFailure() << bytes.size() << " bytes: not whole records";
  }
  const auto end = bytes.find(endByte);
  if (end == std::string::npos) {
    return ::testing::AssertionFailure() << "no end byte";
  }
  if (end > 0 && bytes.compare(end - 2, 2, "\r\n") != 0) {
    return ::testing::AssertionFailure() << "the last line is cut";
  }
  return ::testing::AssertionSuccess();
}

struct Runner {
  char mark;
  std::string extension;
  Input input;
};

TEST(TwoRunsAtOnce, NeitherDestroysTheOthersPiecesAndEveryPieceIsComplete) {
  const std::vector<Runner> runners = {
      {'A', "TXA", markedInput('A', 5 * kib * kib, 11)},
      {'B', "TXB", markedInput('B', 5 * kib * kib, 12)},
  };
  constexpr int rounds = 3;
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TemporaryDirectory folder;
    TemporaryDirectory screens;
    std::string line = "cd " + shellWord(folder.path().string());
    for (const auto& runner : runners) {
      folder.write("DATA." + runner.extension, runner.input.text);
    }
    // Both started at once, each bounded in time; the screen of each kept apart.
    for (const auto& runner : runners) {
      line += " && { { printf 'DATA\\n" + runner.extension + "\\n\\n' | timeout 120 " +
              shellWord(KVELIT_BINARY) + " > " +
              shellWord((screens.path() / runner.extension).string()) + " 2>&1; echo $? > " +
              shellWord((screens.path() / (runner.extension + ".status")).string()) + "; } & }";
    }
    line += " && wait";
    ASSERT_EQ(runCommand({"sh", "-c", line}).status, 0);

    // Each piece complete, and whose it is by the mark of its first line.
    std::vector<std::vector<std::string>> piecesOf(runners.size());
    std::size_t onDisk = 0;
    for (int number = 1; number <= 998; ++number) {
      const auto bytes = readFile(folder.path() / pieceName(number));
      if (!bytes) {
        continue;
      }
      ++onDisk;
      ASSERT_TRUE(isComplete(*bytes)) << pieceName(number);
      std::size_t owner = 0;
      while (owner < runners.size() && bytes->front() != runners[owner].mark) {
        ++owner;
      }
      ASSERT_LT(owner, runners.size()) << pieceName(number) << " holds no run's lines";
      piecesOf[owner].push_back(*bytes);
    }
    EXPECT_EQ(folder.fileNames().size(), onDisk + runners.size()) << "a stray entry";

    for (std::size_t r = 0; r < runners.size(); ++r) {
      SCOPED_TRACE(std::string("run ") + runners[r].mark);
      const auto expected = pieceTexts(runners[r].input.lines);
      const auto screen = readFile(screens.path() / runners[r].extension).value_or("");
      // The way back to the name prompt and the program's own end: the whole input was split.
      const bool endedWell =
          screen.find("No file name entered, program ending.") != std::string::npos;
      const auto status = readFile(screens.path() / (runners[r].extension + ".status"));
      if (endedWell) {
        EXPECT_EQ(piecesOf[r].size(), expected.size()) << "pieces lost";
        EXPECT_EQ(status, "0\n") << screen;
      } else {
        // The only way a run may lose: a number taken by the other between probe and create.
        EXPECT_EQ(status, "1\n") << screen;
        EXPECT_NE(screen.find("kvelit: File already exists"), std::string::npos) << screen;
      }
      expectPiecesSoFar(piecesOf[r], expected, false);
      EXPECT_EQ(folder.read("DATA." + runners[r].extension), runners[r].input.text);
    }
  }
}

}  // namespace
}  // namespace kvelit::e2e::faults
