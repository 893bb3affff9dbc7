// The error policy and the closing pause in whole runs: a missing input asked again, any other
// failure told and ended as a failure, the 998 limit, and the pause before every end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "whole_run.h"

namespace kvelit::splitter::testing {
namespace {

const std::vector<std::string>& sixHundred() {
  static const auto lines = numberedLines(600, 100);
  return lines;
}

// A pause of n clock changes lasts between n - 1 and n seconds (plus the one reading that
// sees the change). Between readings it idles until the text can change: a few readings and
// waits for each change, not a reading for every moment of the clock.
void expectPause(const WholeRun& run, int changes) {
  const double step = static_cast<double>(WholeRun::config().clockReadStep) /
                      static_cast<double>(sim::clocksPerSecond);
  EXPECT_GE(run.pauseSeconds(), changes - 1);
  EXPECT_LE(run.pauseSeconds(), changes + step);
  const auto perChange = static_cast<std::uint64_t>(changes);
  EXPECT_LE(run.pc.clockReads(), 3 * perChange);
  EXPECT_LE(run.pc.waits(), perChange);
}

TEST(ErrorPolicy, FileNotFoundAsksForTheNameAgainWithoutTheTone) {
  WholeRun run;
  run.pc.putFile("DATA.TXT", dosText({"alpha", "beta"}));
  run.pc.typeText("NOPE\nTXT\nDATA\nTXT\n\n");
  run.run();

  // Typed on row 18; the dialogue after the split has scrolled it up three rows.
  EXPECT_EQ(run.pc.rowTextTrimmed(14), extensionPrompt + std::string("TXT"));
  EXPECT_EQ(run.pc.rowTextTrimmed(15), "File not found");
  EXPECT_EQ(run.pc.cell(15, 1).attribute, warning);
  EXPECT_EQ(run.pc.rowTextTrimmed(16), namePrompt + std::string("DATA"));
  EXPECT_EQ(run.pc.cell(16, 1).attribute, ownText);
  EXPECT_EQ(run.pc.rowTextTrimmed(17), extensionPrompt + std::string("TXT"));
  EXPECT_EQ(run.pc.rowTextTrimmed(18), progressRow("DATA.001", 2, 9));
  EXPECT_TRUE(run.pc.file("DATA.001") == piece({"alpha", "beta"}));
  // The tone before the first prompt and the one after the split; none after the message.
  EXPECT_EQ(run.stretchesAt(startTonePitch), 2U);
  // One for the missing file, two for the empty name.
  EXPECT_EQ(run.beeps(), 3U);
  EXPECT_EQ(run.kind, 0);
}

TEST(ErrorPolicy, EmptyNameBeepsTwiceShowsTheMessagePausesAndEndsInWhiteOnBlack) {
  WholeRun run;
  // Four names too long, a second apart, bring the prompt down to the last scrolling row.
  for (int i = 1; i <= 4; ++i) {
    run.pc.typeText("TOOLONGNAME\n", static_cast<std::uint64_t>(i) * sim::clocksPerSecond);
  }
  run.pc.typeText("\n", 5 * sim::clocksPerSecond);
  run.run();

  EXPECT_EQ(run.pc.rowTextTrimmed(22), "No file name entered, program ending.");
  EXPECT_EQ(run.pc.cell(22, 1).attribute, warning);
  EXPECT_EQ(run.pc.rowTextTrimmed(21), "Please enter the file name (without extension):");
  // The line end of the end scrolls in a row blanked in the final colours.
  EXPECT_EQ(run.pc.cell(24, 1).attribute, endColours);
  EXPECT_EQ(run.pc.cell(24, 80).attribute, endColours);
  EXPECT_EQ(run.pc.cell(23, 1).attribute, warning);

  // Each refused name beeps once; the empty name twice, as one unbroken tone.
  std::vector<std::uint64_t> beeps;
  for (const auto& tone : run.pc.tones()) {
    if (tone.divisor == beepPitch) {
      beeps.push_back(tone.ticks());
    }
  }
  EXPECT_EQ(beeps, (std::vector<std::uint64_t>{128, 128, 128, 128, 256}));
  expectPause(run, 3);
  EXPECT_EQ(run.kind, 0);
  EXPECT_TRUE(run.pc.terminated());
  EXPECT_EQ(run.pc.returnCode(), 0) << "an empty name is the ordinary end";
  EXPECT_EQ(run.pc.standardError(), "");
  EXPECT_EQ(run.pc.cursorRow(), 24);
  EXPECT_EQ(run.pc.cursorColumn(), 1);
}

TEST(ErrorPolicy, AllPieceNumbersTakenShowsTheLimitAtOnceAndPausesFive) {
  WholeRun run;
  run.pc.putFile("DATA.TXT", dosText(sixHundred()));
  for (int n = 1; n <= 998; ++n) {
    const std::string digits = std::to_string(n);
    std::string name = "DATA.";
    name.append(3 - digits.size(), '0').append(digits);
    run.pc.putFile(name, "taken");
  }
  const auto before = run.pc.fileNames();
  run.pc.typeText("DATA\nTXT\n");
  run.run();

  EXPECT_EQ(run.pc.rowTextTrimmed(18), "File DATA .001 - .998 already exist, cannnot kvel DATA");
  EXPECT_EQ(run.pc.cell(18, 1).attribute, warning);
  EXPECT_EQ(run.rowStarting("Creating"), 0);
  EXPECT_EQ(run.pc.fileNames(), before);
  EXPECT_TRUE(run.pc.file("DATA.998") == bytes("taken"));
  EXPECT_EQ(run.beeps(), 2U);
  expectPause(run, 5);
  EXPECT_EQ(run.pc.openHandles(), 0U);
  EXPECT_EQ(run.kind, 0);
  EXPECT_EQ(run.pc.returnCode(), 1) << "nothing could be split";
  EXPECT_EQ(run.pc.standardError(),
            "kvelit: File DATA .001 - .998 already exist, cannnot kvel DATA\n");
}

TEST(ErrorPolicy, TheLimitReachedInTheMiddleOfASplitKeepsTheFullPieceAndEnds) {
  WholeRun run;
  run.pc.putFile("DATA.TXT", dosText(sixHundred()));
  for (int n = 2; n <= 998; ++n) {
    const std::string digits = std::to_string(n);
    std::string name = "DATA.";
    name.append(3 - digits.size(), '0').append(digits);
    run.pc.putFile(name, "taken");
  }
  run.pc.typeText("DATA\nTXT\n");
  run.run();

  // The message goes on where the progress row of the full piece stopped, without a line end
  // first; the fit rule starts its long middle part on the next row.
  EXPECT_EQ(run.pc.rowTextTrimmed(18), progressRow("DATA.001", 245, 24500) + "   File DATA");
  EXPECT_EQ(run.pc.cell(18, 71).attribute, warning);
  EXPECT_EQ(run.pc.cell(18, 1).attribute, typed);
  EXPECT_EQ(run.pc.rowTextTrimmed(19), " .001 - .998 already exist, cannnot kvel DATA");
  // The probe closed the full piece first: it is complete, and nothing else was written.
  EXPECT_TRUE(run.pc.file("DATA.001") == piece(slice(sixHundred(), 0, 245)));
  EXPECT_TRUE(run.pc.file("DATA.998") == bytes("taken"));
  EXPECT_EQ(run.pc.fileNames().size(), 999U);
  EXPECT_EQ(run.beeps(), 2U);
  expectPause(run, 5);
  EXPECT_EQ(run.pc.openHandles(), 0U);
  EXPECT_EQ(run.kind, 0);
  // The rest of the input was not split: the run did not do all it was asked.
  EXPECT_EQ(run.pc.returnCode(), 1);
  // Told on standard error too, for a run whose screen nobody watches.
  EXPECT_EQ(run.pc.standardError(),
            "kvelit: File DATA .001 - .998 already exist, cannnot kvel DATA\n");
}

// An error the handler does not resume from is told like a missing file, on a row of its own
// in the warning colours, once on standard error too; then the pause and an end that tells
// DOS the run failed.
void expectToldFailure(const WholeRun& run, int row, const std::string& message) {
  EXPECT_EQ(run.pc.rowTextTrimmed(row), message);
  for (int column = 1; column <= static_cast<int>(message.size()); ++column) {
    EXPECT_EQ(run.pc.cell(row, column).attribute, warning) << "column " << column;
  }
  EXPECT_EQ(run.pc.standardError(), "kvelit: " + message + "\n");
  EXPECT_EQ(run.beeps(), 1U);
  expectPause(run, 3);
  EXPECT_EQ(run.pc.openHandles(), 0U);
  EXPECT_EQ(run.pc.returnCode(), 1);
  EXPECT_EQ(run.pc.terminations(), 1);
}

TEST(ErrorPolicy, DiskFullInTheMiddleIsToldBelowTheLastProgressRowAndTheRunFails) {
  WholeRun run;
  run.pc.putFile("DATA.TXT", dosText(sixHundred()));
  // The fourth record of the second piece goes to disk when its byte 513 arrives, which
  // belongs to the sixth line (lines take 102 bytes): five lines of that piece got through.
  run.pc.injectWriteStatus({"DATA.002", 3, platform::WriteStatus::diskFull});
  run.pc.typeText("DATA\nTXT\n\n");
  run.run();

  const int first = run.rowStarting("Creating DATA.001");
  ASSERT_EQ(first, 18);
  EXPECT_EQ(run.pc.rowTextTrimmed(18), progressRow("DATA.001", 245, 24500));
  EXPECT_EQ(run.pc.rowTextTrimmed(19), progressRow("DATA.002", 250, 500));
  expectToldFailure(run, 20, "Disk full");
  for (int row = 21; row <= 24; ++row) {
    EXPECT_EQ(run.pc.rowTextTrimmed(row), "") << "row " << row;
  }
  EXPECT_TRUE(run.pc.file("DATA.001") == piece(slice(sixHundred(), 0, 245)));
  EXPECT_FALSE(run.pc.file("DATA.003").has_value());
  EXPECT_EQ(run.stretchesAt(startTonePitch), 1U);
  EXPECT_EQ(run.kind, 0);
}

// A drive that stays unready: the write of line 220 fails, and so does the last record of the
// piece when the end closes the files. That piece cannot be completed, so the run does not end
// as a success.
TEST(ErrorPolicy, AWriteFailureThatLastsIntoTheFinalCloseEndsTheRunAsAFailure) {
  WholeRun run;
  run.pc.putFile("DATA.TXT", dosText(sixHundred()));
  // Records 0 to 2 of the second piece get through; the fourth and every later write fail.
  run.pc.injectCriticalError({.call = sim::DosCall::write,
                              .name = "DATA.002",
                              .error = platform::CriticalError::driveNotReady,
                              .skip = 3,
                              .times = 1000});
  run.pc.typeText("DATA\nTXT\n\n");
  run.run();

  EXPECT_EQ(run.pc.rowTextTrimmed(18), progressRow("DATA.001", 245, 24500));
  EXPECT_EQ(run.pc.rowTextTrimmed(19), progressRow("DATA.002", 250, 500));
  EXPECT_TRUE(run.pc.file("DATA.001") == piece(slice(sixHundred(), 0, 245)));
  // The piece keeps the records written before the drive failed, and no end-of-file byte.
  const auto pieceTwo = bytes(dosText(slice(sixHundred(), 245, 6)));
  EXPECT_TRUE(run.pc.file("DATA.002") ==
              std::vector<std::uint8_t>(pieceTwo.begin(), pieceTwo.begin() + 384));
  EXPECT_FALSE(run.pc.file("DATA.003").has_value());
  // The failed write is told below the last progress row.
  EXPECT_EQ(run.pc.rowTextTrimmed(20), "Disk not Ready");
  EXPECT_EQ(run.pc.cell(20, 1).attribute, warning);
  EXPECT_EQ(run.pc.standardError(), "kvelit: Disk not Ready\n");
  expectPause(run, 3);
  // The input was closed after the piece failed; the piece's own DOS file stays as the failed
  // call left it.
  EXPECT_EQ(run.pc.openHandles(), 1U);
  EXPECT_EQ(run.kind, 3);
  EXPECT_EQ(run.pc.returnCode(), 1);
}

TEST(ErrorPolicy, ACriticalErrorWhileProbingIsToldAndTheRunFails) {
  WholeRun run;
  run.pc.putFile("DATA.TXT", dosText({"alpha"}));
  run.pc.injectCriticalError(
      {sim::DosCall::open, "DATA.001", platform::CriticalError::driveNotReady});
  run.pc.typeText("DATA\nTXT\n\n");
  run.run();

  EXPECT_EQ(run.rowStarting("Creating"), 0);
  EXPECT_FALSE(run.pc.file("DATA.001").has_value());
  EXPECT_EQ(run.pc.rowTextTrimmed(17), extensionPrompt + std::string("TXT"));
  expectToldFailure(run, 18, "Disk not Ready");
}

struct RefusedName {
  const char* name;
  const char* message;
};

class RefusedNames : public ::testing::TestWithParam<RefusedName> {};

// A typed name that cannot be opened at all, told on the row below the extension prompt.
TEST_P(RefusedNames, AreToldBelowTheExtensionPromptAndTheRunFails) {
  const auto& given = GetParam();
  WholeRun run;
  run.pc.putFile("DATA.TXT", dosText({"alpha"}));
  run.pc.typeText(std::string(given.name) + "\nTXT\n\n");
  run.run();

  EXPECT_EQ(run.pc.rowTextTrimmed(16), namePrompt + std::string(given.name));
  EXPECT_EQ(run.pc.rowTextTrimmed(17), extensionPrompt + std::string("TXT"));
  expectToldFailure(run, 18, given.message);
  EXPECT_EQ(run.rowStarting("Creating"), 0);
  EXPECT_EQ(run.pc.fileNames(), std::vector<std::string>{"DATA.TXT"});
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedNames,
                         ::testing::Values(RefusedName{"Z:DATA", "Bad file number"},
                                           RefusedName{"SCRN:X", "Bad file mode"}));

}  // namespace
}  // namespace kvelit::splitter::testing
