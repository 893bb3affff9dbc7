// Reading: byte images of input files and the lines and end tests they give.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "files_fixture.h"

namespace kvelit::files::testing {
namespace {

struct ReadCase {
  std::string name;
  std::string image;               // the file's bytes
  std::vector<std::string> lines;  // what readLine gives, in order, until the end test is true
  // What readLine alone gives until "Input past end", where it differs: it has no end test,
  // and zero bytes are data to it until the very end, so a rest of them reads as an empty line.
  std::optional<std::vector<std::string>> linesWithoutEndTest = std::nullopt;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << c.name;
}

std::string times(std::size_t count, char c) {
  return std::string(count, c);
}

const ReadCase readCases[] = {
    // A file without an end-of-file byte: the zero fill of its last record holds no line.
    {"HelloWithoutEndByte", "hello\r\n", {"hello"}, {{"hello", ""}}},
    {"LinuxWrittenDosText",
     "one\r\ntwo\r\nthree\r\n",
     {"one", "two", "three"},
     {{"one", "two", "three", ""}}},
    {"HelloWithEndByte", "hello\r\n\x1a", {"hello"}},
    {"Exactly128BytesEndingCrLf", times(126, 'a') + "\r\n", {times(126, 'a')}},
    {"Empty", "", {}},
    {"EndByteFirst",
     "\x1a"
     "abc\r\n",
     {}},
    {"EndByteInTheMiddle",
     "ab\x1a"
     "cd\r\nef\r\n",
     {"ab"}},
    {"EndByteInALaterRecord", times(130, 'r') + "\r\nxy\x1a" + "zz\r\n", {times(130, 'r'), "xy"}},
    {"Line255ThenEmptyLine", times(255, 'x') + "\r\n\x1a", {times(255, 'x'), ""}},
    {"Line255WithoutEndByte",
     times(255, 'x') + "\r\n",
     {times(255, 'x'), ""},
     {{times(255, 'x'), "", ""}}},
    {"Line300", times(300, 'y') + "\r\n\x1a", {times(255, 'y'), times(45, 'y')}},
    {"LfInsideALine", "ab\ncd\r\n\x1a", {"ab\ncd"}},
    {"CrAfterAStoredLf", "a\n\rb\r\n\x1a", {"a\n\rb"}},
    {"LfThenEndByte", "a\n\x1a", {"a\n"}},
    {"LfAsTheLastByteOfWholeRecords",
     "x\r\n" + times(123, 'p') + "a\n",
     {"x", times(123, 'p') + "a\n"}},
    {"NulBetweenLfAndCr", std::string("a\n\0\r\n\x1a", 6), {"a\n"}},
    {"NulDropped", std::string("a\0b\r\n\x1a", 6), {"ab"}},
    {"OnlyZeroBytes", std::string("\0\0\0", 3), {}, {{""}}},
    // Zero bytes before more data are dropped as ever; only a rest of nothing but zero bytes
    // up to the end of the data (the end of the file or a 1Ah) is the end.
    {"ZeroBytesBetweenLines", std::string("ab\r\n\0\0cd", 8), {"ab", "cd"}},
    {"ZeroBytesThenEndByte", std::string("ab\r\n\0\0\x1a", 7), {"ab"}, {{"ab", ""}}},
    {"ZeroBytesAcrossARecordEndThenData", "x\r\n" + times(200, '\0') + "y", {"x", "y"}},
    {"ZeroBytesToTheEndOfWholeRecords", "x\r\n" + times(125, '\0'), {"x"}, {{"x", ""}}},
    {"ZeroBytesAcrossARecordEndToTheEnd", "x\r\n" + times(200, '\0'), {"x"}, {{"x", ""}}},
    {"ZeroBytesThenEndByteInALaterRecord",
     "x\r\n" + times(200, '\0') + "\x1az\r\n",
     {"x"},
     {{"x", ""}}},
    {"CrFollowedByAnotherByte", "ab\rcd\r\n\x1a", {"ab", "cd"}},
    {"TwoCrs", "a\r\rb\r\n\x1a", {"a", "", "b"}},
    {"CrAtTheEnd", "a\r\x1a", {"a"}},
    {"CrBeforeTheZeroFill", "a\r", {"a"}, {{"a", ""}}},
    {"LfOnlyLines", "one\ntwo\nthree\n\x1a", {"one\ntwo\nthree\n"}},
    {"LfOnlyLongFile",
     times(60, 'a') + "\n" + times(60, 'b') + "\n" + times(60, 'c') + "\n" + times(60, 'd') + "\n" +
         times(60, 'e') + "\n\x1a",
     {times(60, 'a') + "\n" + times(60, 'b') + "\n" + times(60, 'c') + "\n" + times(60, 'd') +
          "\n" + times(11, 'e'),
      times(49, 'e') + "\n"}},
    {"Line255EndingInLfBeforeCr", times(254, 'x') + "\n\r\n\x1a", {times(254, 'x') + "\n", ""}},
    {"LinesAcrossARecordEnd",
     times(100, 'k') + "\r\n" + times(100, 'm') + "\r\n\x1a",
     {times(100, 'k'), times(100, 'm')}},
    {"CrLastOfARecordLfFirstOfTheNext",
     times(127, 'c') + "\r\nnext\r\n\x1a",
     {times(127, 'c'), "next"}},
    {"CrLastOfARecordOtherByteNext", times(127, 'c') + "\rd\r\n\x1a", {times(127, 'c'), "d"}},
    {"HighBytesKept", "\xff\x80\x7f\r\n\x1a", {"\xff\x80\x7f"}},
    // The reader finds line ends among the bytes below 20h; the others of them are data.
    {"OtherControlBytesAreData", "a\tb\x01\x1f c\r\n\x1a", {"a\tb\x01\x1f c"}},
    {"ControlBytesAcrossARecordEnd",
     times(127, 'q') + "\t\x0bw\r\n\x1a",
     {times(127, 'q') + "\t\x0bw"}},
    {"CrThenNul", std::string("ab\r\0cd\r\n\x1a", 9), {"ab", "cd"}},
    // Lines that run to the end of a record and end in the next one.
    {"CrFirstOfARecordAfterARunToTheEnd",
     "ab\r\n" + times(124, 'c') + "\r\nz\r\n\x1a",
     {"ab", times(124, 'c'), "z"}},
    {"Line255EndingAtARecordEnd",
     times(127, 'a') + "\r\n" + times(255, 'b') + "\r\n\x1a",
     {times(127, 'a'), times(255, 'b'), ""}},
    {"NulLastOfARecord",
     times(127, 'n') + std::string(1, '\0') + "m\r\n\x1a",
     {times(127, 'n') + "m"}},
    {"EndByteFirstOfARecord", "x\r\n" + times(125, 'y') + "\x1azz\r\n", {"x", times(125, 'y')}},
    {"CrLastOfARecordEndByteFirstOfTheNext", times(127, 'c') + "\r\x1a", {times(127, 'c')}},
    {"LfLastOfARecordCrFirstOfTheNext",
     times(127, 'a') + "\n\rb\r\n\x1a",
     {times(127, 'a') + "\n\rb"}},
};

class Reading : public SimulatedFiles, public ::testing::WithParamInterface<ReadCase> {};

// The script's way: the end test before every line.
TEST_P(Reading, EndTestThenLineUntilTheEnd) {
  const ReadCase& c = GetParam();
  pc.putFile("DATA.TXT", c.image);
  files.openInput(1, "DATA.TXT");
  std::vector<std::string> lines;
  while (files.atEndOfFile(1) == 0 && lines.size() <= c.lines.size()) {
    lines.push_back(files.readLine(1));
  }
  EXPECT_EQ(lines, c.lines);
  EXPECT_EQ(files.atEndOfFile(1), -1);
  EXPECT_EQ(errorOf([&] { files.readLine(1); }), error::inputPastEnd);
  EXPECT_EQ(files.atEndOfFile(1), -1);  // and it stays at the end
}

// Without the end test: the lines are the same, and the end shows as 62. Each line goes into
// the same storage, as the script reads them, so nothing of a longer line before may remain.
TEST_P(Reading, LinesOnlyUntilInputPastEnd) {
  const ReadCase& c = GetParam();
  pc.putFile("DATA.TXT", c.image);
  files.openInput(1, "DATA.TXT");
  std::vector<std::string> lines;
  const std::vector<std::string> expected = c.linesWithoutEndTest.value_or(c.lines);
  LineBlock line;
  while (lines.size() <= expected.size()) {
    if (errorOf([&] { files.readLine(1, line); }) == error::inputPastEnd) {
      break;
    }
    lines.emplace_back(line.text());
  }
  EXPECT_EQ(lines, expected);
}

INSTANTIATE_TEST_SUITE_P(ByteImages, Reading, ::testing::ValuesIn(readCases),
                         [](const auto& param) { return param.param.name; });

using ReadingFiles = SimulatedFiles;

TEST_F(ReadingFiles, OneDosReadPerRecordAndOneMoreForTheEnd) {
  std::string image;
  for (int line = 0; line < 40; ++line) {
    image += "line number " + std::to_string(line) + "\r\n";
  }
  ASSERT_GT(image.size(), 3 * platform::recordSize);
  pc.putFile("DATA.TXT", image);
  files.openInput(1, "DATA.TXT");
  const std::size_t callsAfterOpen = pc.dosCalls();
  int lines = 0;
  while (files.atEndOfFile(1) == 0) {
    files.readLine(1);
    ++lines;
  }
  const std::size_t records = (image.size() + platform::recordSize - 1) / platform::recordSize;
  // The first record was read by the open; the end test finds the end past the zero fill of
  // the last, with one read more that brings no data.
  EXPECT_EQ(pc.dosCalls() - callsAfterOpen, records);
  EXPECT_EQ(lines, 40);
  EXPECT_EQ(recordNumber(1), records + 1);
}

// A line complete at 255 bytes leaves what follows for the next line, and so the record after
// it unread until that line (or the end test) needs it.
TEST_F(ReadingFiles, ALineOf255BytesEndingAtARecordEndReadsNoFurther) {
  pc.putFile("DATA.TXT", times(127, 'a') + "\r\n" + times(255, 'b') + "\r\n\x1a");
  files.openInput(1, "DATA.TXT");
  EXPECT_EQ(files.readLine(1), times(127, 'a'));
  EXPECT_EQ(recordNumber(1), 2U);
  EXPECT_EQ(files.readLine(1), times(255, 'b'));
  EXPECT_EQ(recordNumber(1), 3U);
  EXPECT_EQ(files.atEndOfFile(1), 0);
  EXPECT_EQ(recordNumber(1), 4U);
}

TEST_F(ReadingFiles, OneFileReadUnderTwoNumbersAtOnce) {
  pc.putFile("DATA.TXT", "one\r\ntwo\r\n\x1a");
  files.openInput(1, "DATA.TXT");
  files.openInput(3, "data.txt");
  EXPECT_EQ(files.readLine(1), "one");
  EXPECT_EQ(files.readLine(3), "one");
  EXPECT_EQ(files.readLine(1), "two");
  EXPECT_EQ(files.atEndOfFile(1), -1);
  EXPECT_EQ(files.atEndOfFile(3), 0);
}

TEST_F(ReadingFiles, TheInputFileIsNeverChanged) {
  const std::string image = "abc\r\ndef\r\n";
  pc.putFile("DATA.TXT", image);
  files.openInput(1, "DATA.TXT");
  while (files.atEndOfFile(1) == 0) {
    files.readLine(1);
  }
  files.closeAll();
  EXPECT_EQ(pc.file("DATA.TXT"), bytesOf(image));
  EXPECT_EQ(pc.openHandles(), 0U);
}

}  // namespace
}  // namespace kvelit::files::testing
