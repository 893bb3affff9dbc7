// Writing: the byte images of whole files written line by line and closed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files_fixture.h"

namespace kvelit::files::testing {
namespace {

constexpr std::size_t record = platform::recordSize;

// The file that lines make: their bytes each with CR LF, the end-of-file byte, then up to the
// end of the record what the record before held at the same places (zeros in the first).
Bytes fileMadeOf(const std::vector<std::string>& lines) {
  Bytes data;
  for (const auto& line : lines) {
    data.insert(data.end(), line.begin(), line.end());
    data.push_back(0x0D);
    data.push_back(0x0A);
  }
  Bytes file = data;
  file.push_back(0x1A);
  while (file.size() % record != 0) {
    file.push_back(file.size() < record ? 0 : data[file.size() - record]);
  }
  return file;
}

// `count` lines that fill a record each, each of its own letter, then `more`.
std::vector<std::string> recordLinesThen(std::size_t count, std::vector<std::string> more) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i) {
    lines.emplace_back(record - 2, static_cast<char>('A' + i % 26));
  }
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

struct WriteCase {
  std::string name;
  std::vector<std::string> lines;
};

void PrintTo(const WriteCase& c, std::ostream* out) {
  *out << c.name;
}

const WriteCase writeCases[] = {
    {"Abc", {"abc"}},
    {"Exactly128Bytes", {std::string(126, 'a')}},
    {"NothingWritten", {}},
    {"EmptyLines", {"", ""}},
    {"SeveralRecordsWithStaleTail", {std::string(200, 'a'), std::string(100, 'b')}},
    {"LongLineNotBroken", {std::string(300, 'z')}},
    {"BytesUnchanged", {std::string("\0\x1a\xff\r\n\t", 6)}},
    {"EndByteAtARecordStart", {std::string(254, 'q')}},
    {"LinesAroundARecordsLength",
     {std::string(126, 'x'), std::string(127, 'y'), std::string(125, 'z'), "", "w"}},
    {"LinesAroundHalfARecord",
     {std::string(61, 'a'), std::string(62, 'b'), std::string(63, 'c'), std::string(64, 'd'),
      std::string(65, 'e'), std::string(126, 'f')}},
    // The writer fills the records of its buffer in turn and begins again at its start.
    {"ShortLastRecordLastInTheBuffer", recordLinesThen(recordsReadAtOnce - 1, {"tail"})},
    {"ShortLastRecordFirstInTheBufferAgain", recordLinesThen(recordsReadAtOnce, {"tail"})},
    {"LineCarriedPastTheBuffersRecords",
     recordLinesThen(recordsReadAtOnce - 1, {std::string(100, 'x'), std::string(100, 'y')})},
    {"ManyLines",
     [] {
       std::vector<std::string> lines;
       lines.reserve(500);
       for (int i = 0; i < 500; ++i) {
         lines.push_back(
             std::string(static_cast<std::size_t>(i % 97), static_cast<char>('A' + i % 26)));
       }
       return lines;
     }()},
};

// A line is written as text, or as the line block that reading delivers, which moves in whole
// records' worth and leaves other bytes past the line in the buffer: the files must not differ.
enum class LineForm { text, block };

class Writing : public SimulatedFiles, public ::testing::WithParamInterface<WriteCase> {
 protected:
  void writeLines(LineForm form) {
    LineBlock block;
    for (const auto& line : GetParam().lines) {
      if (form == LineForm::text || line.size() > longestLine) {
        files.writeLine(2, line);
      } else {
        block.assign(line);
        files.writeLine(2, block);
      }
    }
  }
};

TEST_P(Writing, WholeFileImage) {
  for (const LineForm form : {LineForm::text, LineForm::block}) {
    files.openOutput(2, "DATA.001");
    writeLines(form);
    files.closeFile(2);
    EXPECT_EQ(pc.file("DATA.001"), fileMadeOf(GetParam().lines));
    EXPECT_EQ(files.find(2), nullptr);
    EXPECT_EQ(pc.openHandles(), 0U);
  }
}

TEST_P(Writing, OneDosWritePerRecord) {
  for (const LineForm form : {LineForm::text, LineForm::block}) {
    files.openOutput(2, "DATA.001");
    const std::size_t callsAfterOpen = pc.dosCalls();
    writeLines(form);
    files.closeFile(2);
    const std::size_t records = fileMadeOf(GetParam().lines).size() / record;
    EXPECT_EQ(pc.dosCalls() - callsAfterOpen, records + 1);  // and the close
  }
}

INSTANTIATE_TEST_SUITE_P(ByteImages, Writing, ::testing::ValuesIn(writeCases),
                         [](const auto& param) { return param.param.name; });

using WritingFiles = SimulatedFiles;

TEST_F(WritingFiles, AbcIsOneRecordOfZeroFill) {
  files.openOutput(2, "DATA.001");
  files.writeLine(2, "abc");
  files.closeFile(2);
  Bytes expected{0x61, 0x62, 0x63, 0x0D, 0x0A, 0x1A};
  expected.resize(128, 0);
  EXPECT_EQ(pc.file("DATA.001"), expected);
}

TEST_F(WritingFiles, Exactly128BytesGiveASecondRecordOfEndByteAndStaleTail) {
  const std::string line = "0123456789" + std::string(116, '.');  // with CR LF, 128 bytes
  files.openOutput(2, "DATA.001");
  files.writeLine(2, line);
  // A full buffer waits for the next byte.
  EXPECT_EQ(pc.file("DATA.001"), Bytes{});
  files.closeFile(2);
  Bytes expected = bytesOf(line + "\r\n");
  expected.push_back(0x1A);
  expected.insert(expected.end(), expected.begin() + 1, expected.begin() + 128);
  EXPECT_EQ(pc.file("DATA.001"), expected);
}

TEST_F(WritingFiles, NothingWrittenIsEndByteAndZeros) {
  files.openOutput(2, "DATA.001");
  files.closeFile(2);
  Bytes expected(128, 0);
  expected[0] = 0x1A;
  EXPECT_EQ(pc.file("DATA.001"), expected);
}

TEST_F(WritingFiles, AFullRecordGoesToDiskWhenTheNextByteArrives) {
  files.openOutput(2, "DATA.001");
  files.writeLine(2, std::string(126, 'a'));
  EXPECT_EQ(pc.file("DATA.001")->size(), 0U);
  files.writeLine(2, "b");
  EXPECT_EQ(pc.file("DATA.001")->size(), 128U);
  EXPECT_EQ(files.find(2)->filled, 3);
  EXPECT_EQ(recordNumber(2), 1U);
}

TEST_F(WritingFiles, AnExistingFileIsReplaced) {
  pc.putFile("DATA.001", std::string(1000, 'o'));
  files.openOutput(2, "data.001");
  files.writeLine(2, "new");
  files.closeFile(2);
  EXPECT_EQ(pc.file("DATA.001"), fileMadeOf({"new"}));
}

TEST_F(WritingFiles, ANamedDriveIsWhereTheFileGoes) {
  files.openOutput(2, "A:OUT.TXT");
  files.closeFile(2);
  EXPECT_TRUE(pc.file("OUT.TXT", 1).has_value());
  EXPECT_FALSE(pc.file("OUT.TXT").has_value());
}

TEST_F(WritingFiles, ANameWithoutDriveGoesToTheCurrentDrive) {
  files.openOutput(2, "OUT");
  EXPECT_EQ(files.find(2)->fcb.drive, 3);  // C, the simulated PC's current drive
  files.closeFile(2);
  EXPECT_TRUE(pc.file("OUT", 3).has_value());
}

}  // namespace
}  // namespace kvelit::files::testing
