// The progress row at the moments the screen can be seen: the host draws at BIOS calls and
// waits, so the row a pass of the split loop leaves must be on the screen at each of them,
// whenever the loop hands back: at a full piece, at the input's end, and at an error.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "whole_run.h"

namespace kvelit::splitter::testing {
namespace {

// Lines of 100 characters and CR LF: 102 bytes each.
const std::vector<std::string>& hundredCharacterLines() {
  static const auto lines = numberedLines(600, 100);
  return lines;
}

struct FaultCase {
  const char* name;
  std::function<void(sim::SimulatedPc&)> inject;
  std::string input;
  // The progress row of the pass before the one that failed, and the error told below it.
  int recordsRead;
  int bytesInPiece;
  const char* told;
  // Records the disk leaves at hand after each read, so that lines are taken from more than a
  // record at once.
  std::uint32_t recordsAtHand = 0;
};

std::ostream& operator<<(std::ostream& out, const FaultCase& c) {
  return out << c.name;
}

class FaultInTheMiddle : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultInTheMiddle, LeavesTheRowOfTheLastPassAndTellsTheErrorBelowIt) {
  const auto& c = GetParam();
  sim::Config config;
  config.recordsReadAhead = c.recordsAtHand;
  WholeRun run(config);
  run.pc.putFile("DATA.TXT", c.input);
  c.inject(run.pc);
  run.pc.typeText("DATA\nTXT\n\n");
  run.run();

  const int row = run.rowStarting("Creating DATA.001");
  ASSERT_GT(row, 0);
  const std::string progress = progressRow("DATA.001", c.recordsRead, c.bytesInPiece);
  EXPECT_EQ(run.pc.rowTextTrimmed(row), progress);
  EXPECT_EQ(run.pc.rowTextTrimmed(row + 1), c.told);
  // The row's cells as the print statement wrote them, its three trailing blanks included.
  for (int column = 1; column <= static_cast<int>(progress.size()) + 3; ++column) {
    EXPECT_EQ(run.pc.cell(row, column).attribute, typed) << "column " << column;
  }
  EXPECT_EQ(run.pc.returnCode(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaultInTheMiddle,
    ::testing::Values(
        // Records 0 to 2 hold lines 1 to 3 whole; line 4 needs record 3, whose read fails in
        // line 190.
        FaultCase{"readOfALine",
                  [](sim::SimulatedPc& pc) {
                    pc.injectCriticalError({.call = sim::DosCall::read,
                                            .name = "DATA.TXT",
                                            .error = platform::CriticalError::driveNotReady,
                                            .skip = 3});
                  },
                  dosText(hundredCharacterLines()), 3, 300, "Disk not Ready"},
        // Lines of 126 characters fill a record each with their line end: line 180's end test
        // is what reads the next record, and the third fails.
        FaultCase{"readOfTheEndTest",
                  [](sim::SimulatedPc& pc) {
                    pc.injectCriticalError({.call = sim::DosCall::read,
                                            .name = "DATA.TXT",
                                            .error = platform::CriticalError::generalFailure,
                                            .skip = 2});
                  },
                  dosText(numberedLines(10, 126)), 2, 252, "Disk Media Error"},
        // Record 2 of the piece goes out when line 4 arrives in line 220, and the disk is full.
        FaultCase{"writeOfALine",
                  [](sim::SimulatedPc& pc) {
                    pc.injectWriteStatus({"DATA.001", 2, platform::WriteStatus::diskFull});
                  },
                  dosText(hundredCharacterLines()), 3, 300, "Disk full"},
        // Lines of 10 characters and CR LF, taken many at a time from the records at hand:
        // line 64 fills record 5 of the piece, which goes out when line 65 arrives.
        FaultCase{"writeOfALineAmongMany",
                  [](sim::SimulatedPc& pc) {
                    pc.injectWriteStatus({"DATA.001", 5, platform::WriteStatus::diskFull});
                  },
                  dosText(numberedLines(200, 10)), 64, 640, "Disk full", 1000},
        // The whole input read and written, the last record fails as line 250 closes the
        // piece: the row has the last line's counts.
        FaultCase{"closeOfThePiece",
                  [](sim::SimulatedPc& pc) {
                    pc.injectWriteStatus({"DATA.001", 2, platform::WriteStatus::diskFull});
                  },
                  dosText(numberedLines(3, 100)), 3, 300, "Disk full"}),
    [](const auto& param) { return std::string(param.param.name); });

// The video BIOS of the simulated PC, which notes the bottom scrolling row each time rows 1 to
// 24 scroll: a moment the host draws.
class VideoThatSeesEachScroll final : public platform::VideoBios {
 public:
  explicit VideoThatSeesEachScroll(sim::SimulatedPc& pc) : pc_(pc) {}

  std::uint8_t getVideoMode() override { return pc_.getVideoMode(); }
  void setVideoMode(std::uint8_t mode) override { pc_.setVideoMode(mode); }
  void setCursorShape(std::uint8_t startLine, std::uint8_t stopLine) override {
    pc_.setCursorShape(startLine, stopLine);
  }
  void setCursorPosition(std::uint8_t row, std::uint8_t column) override {
    pc_.setCursorPosition(row, column);
  }
  void scrollUp(std::uint8_t lines, std::uint8_t fillAttribute, std::uint8_t topRow,
                std::uint8_t leftColumn, std::uint8_t bottomRow,
                std::uint8_t rightColumn) override {
    if (lines == 1) {
      bottomRows.push_back(pc_.rowTextTrimmed(sim::rows - 1));
    }
    pc_.scrollUp(lines, fillAttribute, topRow, leftColumn, bottomRow, rightColumn);
  }
  void writeCharacter(std::uint8_t code, std::uint8_t attribute, std::uint16_t count) override {
    pc_.writeCharacter(code, attribute, count);
  }
  void setBorder(std::uint8_t value) override { pc_.setBorder(value); }
  platform::TextPage& textPage() override { return pc_.textPage(); }

  std::vector<std::string> bottomRows;  // row 24 as each scroll found it

 private:
  sim::SimulatedPc& pc_;
};

TEST(ProgressRow, EachScrollForANewPieceFindsTheFullPiecesLastRow) {
  constexpr int pieces = 30;
  constexpr int linesPerPiece = 245;  // of 100 characters: 24500, and one more would pass
  WholeRun run;
  VideoThatSeesEachScroll video(run.pc);
  run.pc.putFile("DATA.TXT", dosText(numberedLines(pieces * linesPerPiece, 100)));
  run.pc.typeText("DATA\nTXT\n\n");
  const platform::Platform base = run.pc.platform();
  runProgram(platform::Platform{base.files, base.system, video, run.keyboard, base.ports,
                                base.printer, base.memory, base.bios});

  std::vector<std::string> progressRows;
  for (const auto& row : video.bottomRows) {
    if (row.starts_with("Creating ")) {
      progressRows.push_back(row);
    }
  }
  // The first pieces' rows reach row 24 only once the screen is full.
  ASSERT_GE(progressRows.size(), 20U);
  const int first = pieces - static_cast<int>(progressRows.size());
  for (std::size_t at = 0; at < progressRows.size(); ++at) {
    const int full = first + static_cast<int>(at);  // from 0
    char name[] = "DATA.000";
    name[5] = static_cast<char>('0' + (full + 1) / 100);
    name[6] = static_cast<char>('0' + (full + 1) / 10 % 10);
    name[7] = static_cast<char>('0' + (full + 1) % 10);
    EXPECT_EQ(progressRows[at], progressRow(name, (full + 1) * linesPerPiece, 24500))
        << "scroll " << at;
  }
}

}  // namespace
}  // namespace kvelit::splitter::testing
