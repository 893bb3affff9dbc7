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

// What the reader takes into its buffer at once when the disk has that much at hand.
constexpr std::size_t bufferBytes = recordsReadAtOnce * platform::recordSize;

// Lines of `f`s with their CR LF, `bytes` in all (at least 2), so that what follows them
// starts at byte `bytes`.
std::string filler(std::size_t bytes) {
  std::string text;
  while (bytes - text.size() > 102) {
    text += times(98, 'f') + "\r\n";
  }
  return text + times(bytes - text.size() - 2, 'f') + "\r\n";
}

std::vector<std::string> fillerLines(std::size_t bytes) {
  std::vector<std::string> lines;
  const std::string text = filler(bytes);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\r', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::vector<std::string> fillerThen(std::size_t bytes, std::vector<std::string> more) {
  std::vector<std::string> lines = fillerLines(bytes);
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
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
    {"LinesAroundHalfARecord",
     filler(300) + times(63, 'a') + "\r\n" + times(64, 'b') + "\r\n" + times(65, 'c') + "\r\n" +
         times(129, 'd') + "\r\n" + times(300, 'z') + "\x1a",
     fillerThen(300, {times(63, 'a'), times(64, 'b'), times(65, 'c'), times(129, 'd'),
                      times(255, 'z'), times(45, 'z')})},
    // Where a buffer of records taken at once ends.
    {"LineAcrossTheBufferEnd", filler(bufferBytes - 10) + times(20, 'a') + "\r\n\x1a",
     fillerThen(bufferBytes - 10, {times(20, 'a')})},
    {"LineEndingAtTheBufferEnd", filler(bufferBytes) + "after\r\n\x1a",
     fillerThen(bufferBytes, {"after"})},
    {"CrLastOfTheBufferLfFirstAfterIt", filler(bufferBytes - 2) + "c\r\nnext\r\n\x1a",
     fillerThen(bufferBytes - 2, {"c", "next"})},
    {"CrLastOfTheBufferEndByteFirstAfterIt", filler(bufferBytes - 2) + "c\r\x1a",
     fillerThen(bufferBytes - 2, {"c"})},
    {"EndByteFirstAfterTheBuffer", filler(bufferBytes) + "\x1a" + "zz\r\n",
     fillerLines(bufferBytes)},
    {"Line255AcrossTheBufferEnd", filler(bufferBytes - 100) + times(255, 'z') + "\r\nlast\r\n\x1a",
     fillerThen(bufferBytes - 100, {times(255, 'z'), "", "last"})},
    {"Line200InsideTheBuffer",
     filler(1000) + times(200, 'w') + "\r\n" + times(500, 'e') + "\r\n\x1a",
     fillerThen(1000, {times(200, 'w'), times(255, 'e'), times(245, 'e')})},
    {"Line300InsideTheBuffer",
     filler(1000) + times(300, 'v') + "\r\n" + times(500, 'e') + "\r\n\x1a",
     fillerThen(1000, {times(255, 'v'), times(45, 'v'), times(255, 'e'), times(245, 'e')})},
    {"PartialRecordAfterTheBuffer", filler(bufferBytes) + "short",
     fillerThen(bufferBytes, {"short"}), fillerThen(bufferBytes, {"short"})},
};

// How many records the disk holds at hand after each record it reads: none (every record read
// on its own), one (reads from the disk and records at hand take turns), or more than a buffer
// takes.
const std::uint32_t recordsAtHand[] = {0, 1, 1000};

platform::sim::Config readingAhead(std::uint32_t records) {
  platform::sim::Config config;
  config.recordsReadAhead = records;
  return config;
}

// Every case gives the same lines however many records the disk has at hand.
class Reading : public SimulatedFiles,
                public ::testing::WithParamInterface<std::tuple<ReadCase, std::uint32_t>> {
 protected:
  Reading() : SimulatedFiles(readingAhead(std::get<1>(GetParam()))) {}
  static const ReadCase& theCase() { return std::get<0>(GetParam()); }
};

// The script's way: the end test before every line.
TEST_P(Reading, EndTestThenLineUntilTheEnd) {
  const ReadCase& c = theCase();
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
  const ReadCase& c = theCase();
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

INSTANTIATE_TEST_SUITE_P(ByteImages, Reading,
                         ::testing::Combine(::testing::ValuesIn(readCases),
                                            ::testing::ValuesIn(recordsAtHand)),
                         [](const auto& param) {
                           return std::get<0>(param.param).name + "_" +
                                  std::to_string(std::get<1>(param.param)) + "AtHand";
                         });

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

// Records the disk holds at hand come without a call that reaches it, each once: only the
// record it must read (the first, the partial last, the one past the end) costs a call.
TEST(ReadingAtHand, RecordsAtHandCostNoDiskCall) {
  FilesOnAPc run(readingAhead(1000));
  std::string image;
  for (int line = 0; line < 400; ++line) {
    image += "line number " + std::to_string(line) + "\r\n";
  }
  ASSERT_NE(image.size() % platform::recordSize, 0U);
  run.pc.putFile("DATA.TXT", image);
  run.files.openInput(1, "DATA.TXT");
  const std::size_t callsAfterOpen = run.pc.dosCalls();
  int lines = 0;
  while (run.files.atEndOfFile(1) == 0) {
    run.files.readLine(1);
    ++lines;
  }
  const std::size_t wholeRecords = image.size() / platform::recordSize;
  EXPECT_EQ(lines, 400);
  EXPECT_EQ(run.pc.recordsGivenAtHand(), wholeRecords - 1);
  EXPECT_EQ(run.pc.dosCalls() - callsAfterOpen, 2U);
  EXPECT_EQ(run.files.find(1)->fcb.randomRecord, wholeRecords + 2);
}

// What is at hand was read with the record before it. A record the disk must read and cannot
// fails the line that needs it, with the lines before it given and the line block as it was,
// wherever the reads from the disk fall; read again, it gives the rest.
TEST(ReadingAtHand, AFailedReadFailsTheLineThatNeedsTheRecord) {
  struct Outcome {
    std::vector<std::string> before;
    std::optional<runctl::ErrorCode> error;
    std::string blockAfterError;
    std::vector<std::string> after;
    bool operator==(const Outcome&) const = default;
  };
  std::string image;
  for (int line = 0; line < 60; ++line) {
    image +=
        times(static_cast<std::size_t>(line % 37), static_cast<char>('a' + line % 26)) + "\r\n";
  }
  image += "\x1a";
  // Record 4 is read from the disk in both: the fifth read of every record on its own, the
  // second when each read leaves three more at hand.
  const auto outcome = [&](std::uint32_t atHand, int readsBefore) {
    FilesOnAPc run(readingAhead(atHand));
    run.pc.putFile("DATA.TXT", image);
    run.pc.injectCriticalError(
        CriticalFault{DosCall::read, "DATA.TXT", platform::CriticalError::readFault, readsBefore});
    Outcome result;
    run.files.openInput(1, "DATA.TXT");
    LineBlock line;
    while (!result.error) {
      result.error = errorOf([&] { run.files.readLine(1, line); });
      if (!result.error) {
        result.before.emplace_back(line.text());
      }
    }
    result.blockAfterError = line.text();
    while (run.files.atEndOfFile(1) == 0) {
      result.after.push_back(run.files.readLine(1));
    }
    return result;
  };
  const Outcome alone = outcome(0, 4);
  EXPECT_EQ(alone.error, error::diskMediaError);
  EXPECT_EQ(alone.blockAfterError, alone.before.back());
  EXPECT_LT(alone.before.size(), 60U);
  EXPECT_EQ(alone.before.size() + alone.after.size(), 60U);
  EXPECT_EQ(outcome(3, 1), alone);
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
