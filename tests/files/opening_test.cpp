// Opening: the number and name checks in their order, the mode letters, and the state a
// failed open leaves.

#include <gtest/gtest.h>

#include <string>

#include "files_fixture.h"

namespace kvelit::files::testing {
namespace {

using Opening = SimulatedFiles;
using runctl::ErrorCode;

// A failed open shows in two ways: find gives null and reading gives 52, the same as for a number
// that was not opened at all.
TEST_F(Opening, AMissingFileGives53AndLeavesTheNumberFree) {
  EXPECT_EQ(errorOf([&] { files.openInput(1, "NONE.TXT"); }), error::fileNotFound);
  EXPECT_EQ(files.find(1), nullptr);
  EXPECT_EQ(errorOf([&] { files.readLine(1); }), error::badFileNumber);
  // The unusable entry is dropped when the number is opened again.
  pc.putFile("NONE.TXT", "here\r\n\x1a");
  files.openInput(1, "NONE.TXT");
  // One entry means the failed attempt does not stay in the list beside the good one.
  EXPECT_EQ(files.openFiles().size(), 1U);
  EXPECT_EQ(files.readLine(1), "here");
}

TEST_F(Opening, InputStartsWithTheFirstRecordRead) {
  pc.putFile("DATA.TXT", "abc\r\n");
  files.openInput(1, "DATA.TXT");
  const OpenFile* entry = files.find(1);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->mode, FileMode::input);
  EXPECT_EQ(entry->fcb.recordSize, 128);
  // The open has already read record 0, so the position stands at the next one.
  EXPECT_EQ(entry->fcb.randomRecord, 1U);
  // The file has 5 bytes, but a whole record counts as filled. The reader must find the end from
  // the data, not from this count.
  EXPECT_EQ(entry->filled, 128);
  EXPECT_EQ(entry->unread, 128);
  EXPECT_EQ(entry->width, 255);
  EXPECT_EQ(entry->buffer()[0], 'a');
  EXPECT_EQ(entry->buffer()[5], 0);  // the partial record's zero fill
}

TEST_F(Opening, OutputStartsEmptyAtRecordZero) {
  files.openOutput(2, "DATA.001");
  const OpenFile* entry = files.find(2);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->mode, FileMode::output);
  EXPECT_EQ(entry->fcb.recordSize, 128);
  // Unlike input, opening for output moves no record, so the position is still 0 and the buffer
  // holds nothing.
  EXPECT_EQ(entry->fcb.randomRecord, 0U);
  EXPECT_EQ(entry->filled, 0);
  // An absent file would not compare equal to empty Bytes, so this also shows that the open has
  // created the file.
  EXPECT_EQ(pc.file("DATA.001"), Bytes{});
}

TEST_F(Opening, NewestFirst) {
  pc.putFile("DATA.TXT", "x");
  files.openInput(1, "DATA.TXT");
  files.openOutput(2, "DATA.001");
  files.openInput(7, "KYBD:");
  std::vector<int> numbers;
  for (const auto& entry : files.openFiles()) {
    numbers.push_back(entry.fileNumber);
  }
  EXPECT_EQ(numbers, (std::vector<int>{7, 2, 1}));
}

class NumberOutOfRange : public SimulatedFiles, public ::testing::WithParamInterface<int> {};

TEST_P(NumberOutOfRange, Gives52WithoutAskingDos) {
  const auto number = static_cast<FileNumber>(GetParam());
  pc.putFile("DATA.TXT", "x");
  EXPECT_EQ(errorOf([&] { files.openInput(number, "DATA.TXT"); }), error::badFileNumber);
  EXPECT_EQ(errorOf([&] { files.openOutput(number, "DATA.001"); }), error::badFileNumber);
  EXPECT_EQ(errorOf([&] { files.openInput(number, "KYBD:"); }), error::badFileNumber);
  // The count covers the simulated DOS calls of the opens; putFile above does not add to it.
  EXPECT_EQ(pc.dosCalls(), 0U);
  EXPECT_TRUE(files.openFiles().empty());
  // Not open, so every other operation refuses it too.
  EXPECT_EQ(errorOf([&] { files.readLine(number); }), error::badFileNumber);
  EXPECT_EQ(errorOf([&] { files.atEndOfFile(number); }), error::badFileNumber);
  EXPECT_EQ(errorOf([&] { files.writeLine(number, "x"); }), error::badFileNumber);
  // Closing is the exception: a number that is not open is no error there.
  EXPECT_EQ(errorOf([&] { files.closeFile(number); }), std::nullopt);
}

// 0 and 128 lie just outside the accepted 1 to 127. 257 has 1 as its low byte, so a check of the
// low byte alone would take it for file 1.
INSTANTIATE_TEST_SUITE_P(Numbers, NumberOutOfRange,
                         ::testing::Values(0, 128, 255, 256, 257, -1, -32768, 32767));

TEST_F(Opening, TheLowestAndHighestNumbersOpen) {
  pc.putFile("DATA.TXT", "x");
  files.openInput(1, "DATA.TXT");
  files.openOutput(127, "DATA.001");
  EXPECT_NE(files.find(1), nullptr);
  EXPECT_NE(files.find(127), nullptr);
}

// Three refusals compete here: 64 for the name, 52 for the number and 55 for a number in use. A
// device name with overlong settings wins over both number errors.
TEST_F(Opening, TheNameIsAnalysedBeforeTheNumberIsTested) {
  const std::string longSettings = "COM1:" + std::string(65, 's');
  EXPECT_EQ(errorOf([&] { files.openInput(0, longSettings); }), error::badFileName);
  EXPECT_EQ(errorOf([&] { files.openOutput(200, longSettings); }), error::badFileName);
  pc.putFile("DATA.TXT", "x");
  files.openInput(1, "DATA.TXT");
  EXPECT_EQ(errorOf([&] { files.openInput(1, longSettings); }), error::badFileName);
  // A disk name with two extensions gives 52 although number 1 is in use, so it too is refused
  // before the test that gives 55.
  EXPECT_EQ(errorOf([&] { files.openInput(1, "X.Y.Z"); }), error::badFileNumber);
  EXPECT_NE(files.find(1), nullptr);
}

TEST_F(Opening, AnOpenNumberGives55WithoutAskingDos) {
  pc.putFile("DATA.TXT", "first\r\n\x1a");
  pc.putFile("OTHER.TXT", "x");
  files.openInput(1, "DATA.TXT");
  // Taken after the first open, which makes calls of its own; from here the count must stand
  // still.
  const std::size_t calls = pc.dosCalls();
  EXPECT_EQ(errorOf([&] { files.openInput(1, "OTHER.TXT"); }), error::fileAlreadyOpen);
  EXPECT_EQ(errorOf([&] { files.openOutput(1, "NEW.TXT"); }), error::fileAlreadyOpen);
  EXPECT_EQ(errorOf([&] { files.openInput(1, "KYBD:"); }), error::fileAlreadyOpen);
  EXPECT_EQ(pc.dosCalls(), calls);
  EXPECT_FALSE(pc.file("NEW.TXT").has_value());
  EXPECT_EQ(files.readLine(1), "first");  // the open file is untouched
}

// Opening for output empties an existing file, which would take the data from under the reader on
// number 1. The test therefore compares files, not numbers.
TEST_F(Opening, AFileOpenUnderAnotherNumberIsNotOpenedForOutput) {
  pc.putFile("DATA.TXT", "keep\r\n\x1a");
  files.openInput(1, "DATA.TXT");
  // With or without the drive letter of the current drive, it is the same file.
  for (const char* name : {"DATA.TXT", "C:DATA.TXT", "DATA..TXT"}) {
    // The name goes into the failure message, to tell which of the three spellings was not
    // recognised.
    EXPECT_EQ(errorOf([&] { files.openOutput(2, name); }), error::fileAlreadyOpen) << name;
    EXPECT_EQ(files.find(2), nullptr) << name;
  }
  EXPECT_EQ(pc.file("DATA.TXT"), bytesOf("keep\r\n\x1a"));
  EXPECT_EQ(files.readLine(1), "keep");
  // Another drive holds another file.
  files.openOutput(2, "A:DATA.TXT");
  EXPECT_NE(files.find(2), nullptr);
}

TEST_F(Opening, AFileOpenForOutputIsNotOpenedForOutputAgain) {
  files.openOutput(2, "DATA.001");
  files.writeLine(2, "line");
  EXPECT_EQ(errorOf([&] { files.openOutput(3, "DATA.001"); }), error::fileAlreadyOpen);
  EXPECT_EQ(files.find(3), nullptr);
  files.closeFile(2);
  // The six bytes written are less than a record and reach the disk at the close, so the content
  // is checked after it. An 'l' at the start shows that the refused open did not disturb the
  // writer.
  EXPECT_EQ(pc.file("DATA.001")->at(0), 'l');
}

// The reverse order of the two opens is allowed, since opening for input changes nothing on disk.
// Nothing has been written yet, so the reader is at the end at once.
TEST_F(Opening, AFileOpenForOutputMayBeOpenedForInput) {
  files.openOutput(2, "DATA.001");
  files.openInput(3, "DATA.001");
  EXPECT_EQ(files.atEndOfFile(3), -1);
}

TEST_F(Opening, ARefusedCreateGives67AndLeavesTheNumberFree) {
  pc.refuseCreate("DATA.001");
  EXPECT_EQ(errorOf([&] { files.openOutput(2, "DATA.001"); }), error::tooManyFiles);
  EXPECT_EQ(files.find(2), nullptr);
  EXPECT_EQ(errorOf([&] { files.writeLine(2, "x"); }), error::badFileNumber);
  // The refusal is tied to the name DATA.001, so another name under the same number must succeed.
  files.openOutput(2, "DATA.002");
  EXPECT_NE(files.find(2), nullptr);
}

TEST_F(Opening, AFullDirectoryGives67) {
  pc.putFile("DATA.TXT", "x");
  // DATA.TXT already takes the single directory entry, which leaves no room for a new name.
  pc.setDirectoryCapacity(1);
  EXPECT_EQ(errorOf([&] { files.openOutput(2, "DATA.001"); }), error::tooManyFiles);
  EXPECT_EQ(files.find(2), nullptr);
  EXPECT_EQ(pc.fileNames(), std::vector<std::string>{"DATA.TXT"});
}

TEST_F(Opening, ANamedDriveOpensThere) {
  // Drive 1 is A. Without a drive argument putFile uses the current drive, C, which is why the
  // plain name below is not found.
  pc.putFile("X.TXT", "on a\r\n\x1a", 1);
  files.openInput(1, "A:X.TXT");
  EXPECT_EQ(files.readLine(1), "on a");
  EXPECT_EQ(errorOf([&] { files.openInput(2, "X.TXT"); }), error::fileNotFound);
}

TEST_F(Opening, DoubledDotsNameTheSameFile) {
  pc.putFile("X.TXT", "same\r\n\x1a");
  files.openInput(1, "X..TXT");
  EXPECT_EQ(files.readLine(1), "same");
}

// The eight letters fill the name part; the dot after them adds an empty extension, not a
// different name.
TEST_F(Opening, EightLettersAndADotNameAFileWithoutExtension) {
  pc.putFile("ABCDEFGH", "plain\r\n\x1a");
  files.openInput(1, "ABCDEFGH.");
  EXPECT_EQ(files.readLine(1), "plain");
}

struct LetterCase {
  std::string letter;
  std::optional<FileMode> mode;  // none: 54
};

// Prints the letter in quotes, so that the empty string and the leading space can be told apart in
// test output.
void PrintTo(const LetterCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.letter);
}

class ModeLetter : public SimulatedFiles, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(ModeLetter, OnlyTheFirstCharacterCounts) {
  pc.putFile("DATA.TXT", "x");
  const auto error = errorOf([&] { files.open(GetParam().letter, 1, "DATA.TXT"); });
  // A bad letter must be refused before any DOS call. The return is needed because there is
  // neither an entry nor an expected mode to compare below.
  if (!GetParam().mode) {
    EXPECT_EQ(error, error::badFileMode);
    EXPECT_EQ(files.find(1), nullptr);
    EXPECT_EQ(pc.dosCalls(), 0U);
    return;
  }
  ASSERT_EQ(error, std::nullopt);
  ASSERT_NE(files.find(1), nullptr);
  EXPECT_EQ(files.find(1)->mode, *GetParam().mode);
}

// " I" is refused because a leading space is not skipped: it is the first character. "Input" and
// "out" pass on their first letter, in either case.
INSTANTIATE_TEST_SUITE_P(
    Letters, ModeLetter,
    ::testing::Values(LetterCase{"I", FileMode::input}, LetterCase{"i", FileMode::input},
                      LetterCase{"Input", FileMode::input}, LetterCase{"O", FileMode::output},
                      LetterCase{"o", FileMode::output}, LetterCase{"out", FileMode::output},
                      LetterCase{"", std::nullopt}, LetterCase{"R", std::nullopt},
                      LetterCase{"A", std::nullopt}, LetterCase{" I", std::nullopt},
                      LetterCase{"x", std::nullopt}));

// Creating the file first and testing the letter afterwards would leave an empty DATA.001 behind,
// or wipe an existing one.
TEST_F(Opening, AnOutputNameWithABadModeLetterIsNotCreated) {
  EXPECT_EQ(errorOf([&] { files.open("Z", 2, "DATA.001"); }), error::badFileMode);
  EXPECT_FALSE(pc.file("DATA.001").has_value());
}

}  // namespace
}  // namespace kvelit::files::testing
