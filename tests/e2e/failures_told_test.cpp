// Every run that ends with status 1 says why on standard error when standard output is not a
// terminal (nobody may be watching the screen): the 998 limit, a FILE of the command line that
// is not there, a standard output that cannot be written (told once, the split going on).

#include <gtest/gtest.h>

#include <string>

#include "crash_safe_checks.h"
#include "piped_run.h"

namespace kvelit::e2e::faults {
namespace {

const Input& oneMegabyte() {
  static const Input input = generatedInput(std::size_t{1024} * 1024, 41);
  return input;
}

TEST(FailureTold, EveryPieceNumberTaken) {
  TemporaryDirectory folder;
  folder.write("DATA.TXT", oneMegabyte().text);
  for (int number = 1; number <= 998; ++number) {
    folder.write(pieceName(number), "taken");
  }
  PipedRun run(folder.path(), {.keys = "DATA\nTXT\n\n"});
  EXPECT_EQ(run.wait(), 1);
  EXPECT_EQ(run.standardError(),
            "kvelit: File DATA .001 - .998 already exist, cannnot kvel DATA\n");
  EXPECT_EQ(folder.read("DATA.998"), "taken");
}

TEST(FailureTold, TheNumbersRunOutInTheMiddleOfASplit) {
  TemporaryDirectory folder;
  folder.write("DATA.TXT", oneMegabyte().text);
  for (int number = 3; number <= 998; ++number) {
    folder.write(pieceName(number), "taken");
  }
  PipedRun run(folder.path(), {.keys = "DATA\nTXT\n\n"});
  EXPECT_EQ(run.wait(), 1);
  EXPECT_EQ(run.standardError(),
            "kvelit: File DATA .001 - .998 already exist, cannnot kvel DATA\n");
  // The two free numbers hold the first two pieces; the others are as they were.
  auto pieces = pieceEntries(folder.path());
  for (int number = 3; number <= 998; ++number) {
    EXPECT_EQ(pieces[number], "taken");
    pieces.erase(number);
  }
  EXPECT_EQ(expectSeriesFrom(pieces, 1, pieceTexts(oneMegabyte().lines), false), 2U);
}

TEST(FailureTold, AFileOfTheCommandLineThatIsNotThere) {
  TemporaryDirectory folder;
  folder.write("DATA.TXT", oneMegabyte().text);
  PipedRun run(folder.path(), {.arguments = {"NOPE.TXT", "DATA.TXT"}});
  EXPECT_EQ(run.wait(), 1);
  EXPECT_EQ(run.standardError(), "kvelit: NOPE.TXT: File not found\n");
  // The other FILE is split all the same.
  expectSeriesFrom(pieceEntries(folder.path()), 1, pieceTexts(oneMegabyte().lines), true);
}

// A standard output that takes nothing: told once, status 1, and the split goes on to its end.
struct LostOutput {
  const char* name;
  PipedRunSetup::Output output;
  const char* why;
};

class OutputLost : public ::testing::TestWithParam<LostOutput> {};

TEST_P(OutputLost, IsToldOnceAndTheSplitGoesOn) {
  TemporaryDirectory folder;
  folder.write("DATA.TXT", oneMegabyte().text);
  PipedRun run(folder.path(), {.keys = "DATA\nTXT\n\n", .output = GetParam().output});
  EXPECT_EQ(run.wait(), 1);
  EXPECT_EQ(run.standardError(), std::string("kvelit: write error: ") + GetParam().why + "\n");
  expectSeriesFrom(pieceEntries(folder.path()), 1, pieceTexts(oneMegabyte().lines), true);

  // The answer to --help likewise (where a closed pipe does not end the process at once).
  PipedRun help(folder.path(),
                {.arguments = {"--help"}, .output = GetParam().output, .pipeSignalIgnored = true});
  EXPECT_EQ(help.wait(), 1);
  EXPECT_EQ(help.standardError(), std::string("kvelit: write error: ") + GetParam().why + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputLost,
    ::testing::Values(LostOutput{"DevFull", PipedRunSetup::Output::full, "No space left on device"},
                      LostOutput{"ClosedPipe", PipedRunSetup::Output::closedPipe, "Broken pipe"}),
    [](const ::testing::TestParamInfo<LostOutput>& param) { return param.param.name; });

}  // namespace
}  // namespace kvelit::e2e::faults
