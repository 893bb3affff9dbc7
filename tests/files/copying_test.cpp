// Copying lines: a run of lines taken from an input file straight into an output file leaves
// the files, the lines and the errors exactly as reading and writing each line would.

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "files_fixture.h"

namespace kvelit::files::testing {
namespace {

// What a way of copying a file's lines left.
struct Copied {
  std::vector<std::string> lines;  // the line block after each line taken, in order
  std::optional<runctl::ErrorCode> error;
  std::optional<Bytes> output;  // the output file
  // DOS calls, each record the disk took at hand counted as the write it stands for.
  std::size_t dosCalls = 0;
  bool operator==(const Copied&) const = default;
};

void PrintTo(const Copied& copied, std::ostream* out) {
  *out << copied.lines.size() << " lines, error "
       << (copied.error ? std::to_string(*copied.error) : "none") << ", "
       << (copied.output ? copied.output->size() : 0) << " bytes out";
}

// What makes a record's write fail: a status DOS reports for it, or a disk with room for this
// many bytes of the piece.
struct Trouble {
  std::optional<WriteFault> fault;
  std::optional<std::size_t> roomForPiece;
};

// What the disk holds at hand: records read ahead, and room for records written behind.
struct Disk {
  std::uint32_t readAhead = 0;
  std::uint32_t writtenBehind = 0;
};

struct CopyRun {
  FilesOnAPc run;
  LineBlock line;
  Copied copied;
  std::uint64_t takenAtHand = 0;

  CopyRun(const Bytes& image, Disk disk, const Trouble& trouble) : run(config(disk)) {
    run.pc.putFile("DATA.TXT", image);
    if (trouble.fault) {
      run.pc.injectWriteStatus(*trouble.fault);
    }
    if (trouble.roomForPiece) {
      run.pc.setDiskCapacity(image.size() + *trouble.roomForPiece);
    }
    run.files.openInput(1, "DATA.TXT");
    run.files.openOutput(2, "DATA.001");
  }

  static platform::sim::Config config(Disk disk) {
    platform::sim::Config config;
    config.recordsReadAhead = disk.readAhead;
    config.recordsWrittenBehind = disk.writtenBehind;
    return config;
  }

  // One line as the split loop's steps take it: the end test, the read, the write.
  bool lineByLine() {
    if (run.files.atEndOfFile(1) != 0) {
      return false;
    }
    run.files.readLine(1, line);
    copied.lines.emplace_back(line.text());
    run.files.writeLine(2, line);
    return true;
  }

  Copied finish(const std::function<void()>& copy) {
    copied.error = errorOf(copy);
    if (!copied.error) {
      run.files.closeAll();
    }
    copied.output = run.pc.file("DATA.001");
    takenAtHand = run.pc.recordsTakenAtHand();
    copied.dosCalls = run.pc.dosCalls() + takenAtHand;
    return copied;
  }
};

// Every line read and written one by one.
Copied lineByLine(const Bytes& image, Disk disk, const Trouble& trouble) {
  CopyRun copy(image, disk, trouble);
  return copy.finish([&] {
    while (copy.lineByLine()) {
    }
  });
}

// Runs of copied lines, within limits that change from run to run, and a line by line where
// a run copies nothing.
// `takenAtHand`: adds the records the disk took at hand.
// `unlimited`: every run goes as far as it can.
Copied inRuns(const Bytes& image, Disk disk, const Trouble& trouble, std::uint64_t& takenAtHand,
              bool unlimited = false) {
  CopyRun copy(image, disk, trouble);
  std::size_t turn = 0;
  Copied copied = copy.finish([&] {
    while (true) {
      // Short runs, and runs that go on to the end of what is at hand.
      const std::size_t mostLines = unlimited || turn % 3 == 2 ? 1000'000 : 1 + turn % 9;
      const std::size_t mostBytes = unlimited || turn % 4 == 0 ? 1000'000 : 40 * (turn % 7);
      ++turn;
      LineRun run{99, 99};
      const std::string before(copy.line.text());
      try {
        copy.run.files.copyLines(1, 2, mostLines, mostBytes, copy.line, run);
      } catch (...) {
        // Counted with the lines taken: the one whose write failed.
        if (run.lines > 1) {
          copy.copied.lines.insert(copy.copied.lines.end(), run.lines - 1, "(copied)");
        }
        copy.copied.lines.emplace_back(copy.line.text());
        throw;
      }
      ASSERT_LE(run.lines, mostLines);
      ASSERT_LE(run.bytes, mostBytes);
      if (run.lines == 0) {
        ASSERT_EQ(run.bytes, 0U);
        ASSERT_EQ(copy.line.text(), before);  // nothing copied, nothing changed
        if (!copy.lineByLine()) {
          return;
        }
        continue;
      }
      // The lines themselves are seen in the file written; the last one is in the block.
      copy.copied.lines.insert(copy.copied.lines.end(), run.lines - 1, "(copied)");
      copy.copied.lines.emplace_back(copy.line.text());
    }
  });
  takenAtHand += copy.takenAtHand;
  return copied;
}

// The reference's lines, with those a run copied without showing them marked as such.
Copied asSeenInRuns(Copied reference, const Copied& runs) {
  for (std::size_t at = 0; at < reference.lines.size() && at < runs.lines.size(); ++at) {
    if (runs.lines[at] == "(copied)") {
      reference.lines[at] = "(copied)";
    }
  }
  return reference;
}

std::string text(std::size_t count, char c) {
  return std::string(count, c);
}

// Images that put a line of each length and each kind of line end around the places where a
// run must stop or go on: a record's end, the end of the records at hand, half a record and a
// whole record's worth of a line, the zero byte, the stored LF, the end-of-file byte.
std::vector<Bytes> edgeImages() {
  std::vector<Bytes> images;
  const std::vector<std::string> ends{"\r\n", "\r", "\n", "\r\r\n", "\n\r", "\r\x1a", ""};
  for (const std::size_t length :
       std::vector<std::size_t>{0, 1, 63, 64, 65, 125, 126, 127, 128, 200, 254, 255, 300}) {
    for (const std::string& end : ends) {
      std::string image;
      for (int line = 0; line < 150; ++line) {
        image += text(line % 5 == 0 ? length : static_cast<std::size_t>(line % 61), 'a') + end;
      }
      images.push_back(bytesOf(image));
    }
  }
  std::string withZeros;
  for (int line = 0; line < 300; ++line) {
    withZeros +=
        text(static_cast<std::size_t>(line % 40), 'z') + (line % 7 == 0 ? "\0" : "") + "\r\n";
  }
  images.push_back(bytesOf(withZeros));
  // Whole records, whose last lines are copied in a run: the output, longer by the LFs that
  // the lines with a CR alone gain, ends with a short record that follows a run's records.
  std::string wholeRecords;
  for (int line = 0; line < 5; ++line) {
    wholeRecords += "bb\r";
  }
  constexpr std::size_t size = std::size_t{40} * 128;
  while (wholeRecords.size() + 62 < size) {
    wholeRecords += text(60, 'c') + "\r\n";
  }
  wholeRecords += text(size - wholeRecords.size() - 2, 'd') + "\r\n";
  images.push_back(bytesOf(wholeRecords));
  return images;
}

// And images of bytes drawn at random from the few that lines look at.
std::vector<Bytes> randomImages() {
  std::mt19937 random(2027);
  const std::string alphabet("aaaaaaaaab\r\n\r\n\r\n\r\n\x00\x1a\t", 19);
  std::vector<Bytes> images;
  for (const std::size_t size :
       std::vector<std::size_t>{0, 1, 127, 128, 129, 8191, 8192, 8193, 20000}) {
    for (int variant = 0; variant < 6; ++variant) {
      Bytes image(size);
      for (auto& byte : image) {
        byte = static_cast<std::uint8_t>(alphabet[random() % alphabet.size()]);
      }
      images.push_back(image);
    }
  }
  return images;
}

class Copying : public ::testing::TestWithParam<Disk> {};

TEST_P(Copying, LeavesTheFilesAsLineByLine) {
  std::uint64_t takenAtHand = 0;
  for (const auto& images : {edgeImages(), randomImages()}) {
    for (std::size_t at = 0; at < images.size(); ++at) {
      const Copied reference = lineByLine(images[at], GetParam(), {});
      ASSERT_FALSE(reference.error);
      for (const bool unlimited : {false, true}) {
        const Copied runs = inRuns(images[at], GetParam(), {}, takenAtHand, unlimited);
        EXPECT_EQ(runs, asSeenInRuns(reference, runs)) << "image " << at << ", " << unlimited;
      }
    }
  }
  // Where the disk has room at hand, runs use it.
  EXPECT_EQ(takenAtHand != 0, GetParam().writtenBehind != 0);
}

// A record's write that fails (a full disk, or a status DOS reports) fails the line that
// finds it in a run as line by line: the same lines counted, the one being written in the
// block, the same error and the same file.
TEST_P(Copying, AFailedWriteFailsTheSameLine) {
  // Lines of many lengths, which cross the records' ends (some of them two); and lines of 62
  // bytes, two to a record, so that a record's end is always a line's start.
  const auto lengthOf = [](int line) -> std::size_t {
    if (line % 29 == 0) {
      return 200;
    }
    return static_cast<std::size_t>(line % 23 == 0 ? 126 : line % 47);
  };
  std::string mixed;
  std::string halves;
  for (int line = 0; line < 400; ++line) {
    mixed += text(lengthOf(line), 'w') + "\r\n";
    halves += text(62, 'h') + "\r\n";
  }
  std::vector<Trouble> troubles;
  for (const std::uint32_t record : {0U, 1U, 5U, 17U, 64U, 65U}) {
    for (const WriteStatus status : {WriteStatus::diskFull, WriteStatus::status3}) {
      troubles.push_back({WriteFault{"DATA.001", record, status}, std::nullopt});
    }
    troubles.push_back({std::nullopt, std::size_t{record} * 128});
  }
  for (const std::string& image : {mixed, halves}) {
    for (std::size_t at = 0; at < troubles.size(); ++at) {
      const Copied reference = lineByLine(bytesOf(image), GetParam(), troubles[at]);
      std::uint64_t takenAtHand = 0;
      const Copied runs = inRuns(bytesOf(image), GetParam(), troubles[at], takenAtHand);
      ASSERT_TRUE(reference.error);
      EXPECT_EQ(runs, asSeenInRuns(reference, runs))
          << "trouble " << at << ", " << image.size() << " bytes";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RecordsAtHand, Copying,
                         ::testing::Values(Disk{0, 0}, Disk{1, 0}, Disk{1000, 0}, Disk{1000, 1},
                                           Disk{1000, 3}, Disk{1000, 1000}),
                         [](const auto& param) {
                           return std::to_string(param.param.readAhead) + "ReadAhead" +
                                  std::to_string(param.param.writtenBehind) + "WrittenBehind";
                         });

// Only from a disk input file to a disk output file; anything else is left to reading and
// writing, which raise what they raise.
TEST(CopyingFiles, NothingBetweenOtherFiles) {
  FilesOnAPc run;
  run.pc.putFile("DATA.TXT", "one\r\ntwo\r\n");
  run.files.openInput(1, "DATA.TXT");
  run.files.openOutput(2, "DATA.001");
  run.files.open("O", 3, "SCRN:");
  LineBlock line;
  for (const auto& [from, to] : std::vector<std::pair<FileNumber, FileNumber>>{
           {1, 1}, {2, 2}, {2, 1}, {1, 3}, {3, 2}, {1, 4}, {4, 2}, {0, 2}, {1, 200}}) {
    LineRun copied{7, 7};
    run.files.copyLines(from, to, 100, 100, line, copied);
    EXPECT_EQ(copied.lines, 0U) << from << " to " << to;
    EXPECT_EQ(copied.bytes, 0U);
  }
  LineRun copied;
  run.files.copyLines(1, 2, 100, 100, line, copied);
  EXPECT_EQ(copied.lines, 2U);
  EXPECT_EQ(line.text(), "two");
}

}  // namespace
}  // namespace kvelit::files::testing
