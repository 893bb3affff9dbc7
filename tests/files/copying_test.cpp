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
  std::size_t dosCalls = 0;
  bool operator==(const Copied&) const = default;
};

void PrintTo(const Copied& copied, std::ostream* out) {
  *out << copied.lines.size() << " lines, error "
       << (copied.error ? std::to_string(*copied.error) : "none") << ", "
       << (copied.output ? copied.output->size() : 0) << " bytes out";
}

struct CopyRun {
  FilesOnAPc run;
  LineBlock line;
  Copied copied;

  CopyRun(const Bytes& image, std::uint32_t atHand, const std::optional<WriteFault>& fault)
      : run(config(atHand)) {
    run.pc.putFile("DATA.TXT", image);
    if (fault) {
      run.pc.injectWriteStatus(*fault);
    }
    run.files.openInput(1, "DATA.TXT");
    run.files.openOutput(2, "DATA.001");
  }

  static platform::sim::Config config(std::uint32_t atHand) {
    platform::sim::Config config;
    config.recordsReadAhead = atHand;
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
    copied.dosCalls = run.pc.dosCalls();
    return copied;
  }
};

// Every line read and written one by one.
Copied lineByLine(const Bytes& image, std::uint32_t atHand,
                  const std::optional<WriteFault>& fault) {
  CopyRun copy(image, atHand, fault);
  return copy.finish([&] {
    while (copy.lineByLine()) {
    }
  });
}

// Runs of copied lines, within limits that change from run to run, and a line by line where
// a run copies nothing.
Copied inRuns(const Bytes& image, std::uint32_t atHand, const std::optional<WriteFault>& fault) {
  CopyRun copy(image, atHand, fault);
  std::size_t turn = 0;
  return copy.finish([&] {
    while (true) {
      // Short runs, and runs that go on to the end of what is at hand.
      const std::size_t mostLines = turn % 3 == 2 ? 1000 : 1 + turn % 9;
      const std::size_t mostBytes = turn % 4 == 0 ? 100'000 : 40 * (turn % 7);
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

class Copying : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(Copying, LeavesTheFilesAsLineByLine) {
  for (const auto& images : {edgeImages(), randomImages()}) {
    for (std::size_t at = 0; at < images.size(); ++at) {
      const Copied reference = lineByLine(images[at], GetParam(), std::nullopt);
      const Copied runs = inRuns(images[at], GetParam(), std::nullopt);
      ASSERT_FALSE(reference.error);
      EXPECT_EQ(runs, asSeenInRuns(reference, runs)) << "image " << at;
    }
  }
}

// A record's write that fails (a full disk, or a status DOS reports) fails the line that
// finds it in a run as line by line: the same lines counted, the one being written in the
// block, the same error and the same file.
TEST_P(Copying, AFailedWriteFailsTheSameLine) {
  // Lines of many lengths, which cross the records' ends; and lines of 62 bytes, two to a
  // record, so that a record's end is always a line's start.
  std::string mixed;
  std::string halves;
  for (int line = 0; line < 400; ++line) {
    mixed += text(static_cast<std::size_t>(line % 23 == 0 ? 126 : line % 47), 'w') + "\r\n";
    halves += text(62, 'h') + "\r\n";
  }
  for (const std::string& image : {mixed, halves}) {
    for (const std::uint32_t record : {0U, 1U, 5U, 17U, 64U, 65U}) {
      for (const WriteStatus status : {WriteStatus::diskFull, WriteStatus::status3}) {
        const WriteFault fault{"DATA.001", record, status};
        const Copied reference = lineByLine(bytesOf(image), GetParam(), fault);
        const Copied runs = inRuns(bytesOf(image), GetParam(), fault);
        ASSERT_TRUE(reference.error);
        EXPECT_EQ(runs, asSeenInRuns(reference, runs))
            << "record " << record << ", " << image.size() << " bytes";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RecordsAtHand, Copying, ::testing::Values(0U, 1U, 1000U),
                         [](const auto& param) { return std::to_string(param.param) + "AtHand"; });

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
