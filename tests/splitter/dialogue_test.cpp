// The prompts and their checks: the name's length, then a dot inside it, before its emptiness;
// the extension's length only; blanks-only input; and where each message and prompt lands on
// the screen.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "whole_run.h"

namespace kvelit::splitter::testing {
namespace {

// One expected screen row, with trailing blanks removed. A prompt left without input is therefore
// written without the blank it ends in.
struct Row {
  std::string text;
  std::uint8_t firstAttribute;  // of column 1
};

// A typed dialogue, where \n is the Enter key, and what it must leave on the screen. The keys have
// to end with an empty or blank name, since that is what ends the run normally.
struct DialogueCase {
  const char* name;
  std::string keys;
  std::vector<Row> rowsFrom16;  // what stands below the start screen at the end
  // One for each refused entry or missing file and two for the empty name that ends the run.
  std::uint64_t beeps;
};

constexpr char noName[] = "No file name entered, program ending.";

class DialogueTest : public ::testing::TestWithParam<DialogueCase> {};

TEST_P(DialogueTest, RowsBeepsAndTheEnd) {
  const DialogueCase& c = GetParam();
  WholeRun run;
  // No case below asks for this file, so none of them goes on to a split.
  run.pc.putFile("DATA.TXT", dosText({"x"}));
  run.pc.typeText(c.keys);
  run.run();

  for (std::size_t i = 0; i < c.rowsFrom16.size(); ++i) {
    const int row = 16 + static_cast<int>(i);
    EXPECT_EQ(run.pc.rowTextTrimmed(row), c.rowsFrom16[i].text) << "row " << row;
    EXPECT_EQ(run.pc.cell(row, 1).attribute, c.rowsFrom16[i].firstAttribute) << "row " << row;
  }
  // The longest case fills rows 16 to 22, so the start screen has not scrolled and the remaining
  // rows must be empty.
  for (int row = 16 + static_cast<int>(c.rowsFrom16.size()); row <= 24; ++row) {
    EXPECT_EQ(run.pc.rowTextTrimmed(row), "") << "row " << row;
  }
  EXPECT_EQ(run.beeps(), c.beeps);
  EXPECT_EQ(run.kind, 0);
  EXPECT_TRUE(run.pc.terminated());
}

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of DialogueCase.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const DialogueCase& c, std::ostream* out) {
  *out << c.name;
}

// The name becomes part of the test's name, so GoogleTest needs it to be unique and free of blanks
// and punctuation.
std::string caseName(const ::testing::TestParamInfo<DialogueCase>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DialogueTest,
    ::testing::Values(DialogueCase{"EmptyName",
                                   "\n",
                                   {{"Please enter the file name (without extension):", ownText},
                                    {noName, warning}},
                                   2},
                      DialogueCase{"BlanksOnlyAreTheEmptyName",
                                   "     \n",
                                   {{"Please enter the file name (without extension):", ownText},
                                    {noName, warning}},
                                   2},
                      // Nine characters: refused for its length, and asked again rather than ended.
                      DialogueCase{"NameOfNineCharactersIsAskedAgain",
                                   "ABCDEFGHI\n\n",
                                   {{namePrompt + std::string("ABCDEFGHI"), ownText},
                                    {"File name too long!", warning},
                                    {"Please enter the file name (without extension):", ownText},
                                    {noName, warning}},
                                   3},
                      DialogueCase{"BlanksInsideCountTowardsTheLimit",
                                   "AB CD EFG\n\n",
                                   {{namePrompt + std::string("AB CD EFG"), ownText},
                                    {"File name too long!", warning},
                                    {"Please enter the file name (without extension):", ownText},
                                    {noName, warning}},
                                   3},
                      // The name typed with its extension, or any dot before its last
                      // character: refused before anything is opened, and asked again.
                      DialogueCase{"NameWithItsExtensionIsAskedAgain",
                                   "DATA.TXT\n\n",
                                   {{namePrompt + std::string("DATA.TXT"), ownText},
                                    {"Bad file name", warning},
                                    {"Please enter the file name (without extension):", ownText},
                                    {noName, warning}},
                                   3},
                      DialogueCase{"DotAfterTheFirstCharacterIsAskedAgain",
                                   "A.B\n\n",
                                   {{namePrompt + std::string("A.B"), ownText},
                                    {"Bad file name", warning},
                                    {"Please enter the file name (without extension):", ownText},
                                    {noName, warning}},
                                   3},
                      DialogueCase{"LeadingDotIsAskedAgain",
                                   ".TXT\n\n",
                                   {{namePrompt + std::string(".TXT"), ownText},
                                    {"Bad file name", warning},
                                    {"Please enter the file name (without extension):", ownText},
                                    {noName, warning}},
                                   3},
                      // The length is tested first: a long name with a dot is too long.
                      DialogueCase{"LongNameWithADotIsTooLong",
                                   "LONGNAME.TXT\n\n",
                                   {{namePrompt + std::string("LONGNAME.TXT"), ownText},
                                    {"File name too long!", warning},
                                    {"Please enter the file name (without extension):", ownText},
                                    {noName, warning}},
                                   3},
                      DialogueCase{"EightCharactersAndAnOverlongExtension",
                                   "ABCDEFGH\nABCD\nTXT\n\n",
                                   {{namePrompt + std::string("ABCDEFGH"), ownText},
                                    {extensionPrompt + std::string("ABCD"), ownText},
                                    {"File extension too long!", warning},
                                    {extensionPrompt + std::string("TXT"), ownText},
                                    {"File not found", warning},
                                    {"Please enter the file name (without extension):", ownText},
                                    {noName, warning}},
                                   4}),
    caseName);

TEST(Dialogue, TypedTextIsYellowAndThePromptTextBrightWhite) {
  WholeRun run;
  // A nine-letter name is refused, which puts typed text, a message and a repeated prompt on rows
  // 16, 17 and 18 in one run.
  run.pc.typeText("ABCDEFGHI\n\n");
  run.run();
  // The prompt text is 47 characters long, so the colon is in column 47, the blank in 48 and the
  // typing starts in 49. The colour already changes at the blank.
  EXPECT_EQ(run.pc.cell(16, 47).attribute, ownText);  // the colon
  EXPECT_EQ(run.pc.cell(16, 48).attribute, typed);    // the prompt's blank
  EXPECT_EQ(run.pc.cell(16, 49).attribute, typed);    // the first typed letter
  EXPECT_EQ(run.pc.cell(17, 19).attribute, warning);  // the "!" of the message
  EXPECT_EQ(run.pc.cell(18, 1).attribute, ownText);   // the prompt asked again
}

// The name typed with its extension would make every piece name read as the input itself; it
// is refused at once, the message in the warning colours, and nothing reaches the disk until a
// name without it is given, which is then split as usual.
TEST(Dialogue, NameWithItsExtensionIsRefusedBeforeAnyProbe) {
  WholeRun refused;
  refused.pc.putFile("DATA.TXT", dosText({"x"}));
  refused.pc.typeText("DATA.TXT\n\n");
  refused.run();
  EXPECT_EQ(refused.pc.dosCalls(), 0U) << "no probe of any piece, no opening of the input";
  EXPECT_EQ(refused.pc.fileNames(), std::vector<std::string>{"DATA.TXT"});
  EXPECT_EQ(refused.pc.returnCode(), 0);
  const std::string message = "Bad file name";
  EXPECT_EQ(refused.pc.rowTextTrimmed(17), message);
  for (int column = 1; column <= static_cast<int>(message.size()); ++column) {
    EXPECT_EQ(refused.pc.cell(17, column).attribute, warning) << "column " << column;
  }

  WholeRun corrected;
  corrected.pc.putFile("DATA.TXT", dosText({"x"}));
  corrected.pc.typeText("DATA.TXT\nDATA\nTXT\n\n");
  corrected.run();
  const int messageRow = corrected.rowStarting("Bad file name");
  ASSERT_GT(messageRow, 1);
  EXPECT_EQ(corrected.pc.rowTextTrimmed(messageRow - 1), namePrompt + std::string("DATA.TXT"));
  EXPECT_EQ(corrected.pc.rowTextTrimmed(messageRow + 1), namePrompt + std::string("DATA"));
  EXPECT_EQ(corrected.pc.fileNames(), (std::vector<std::string>{"DATA.001", "DATA.TXT"}));
  EXPECT_TRUE(corrected.pc.file("DATA.001") == piece({"x"}));
  EXPECT_EQ(corrected.pc.returnCode(), 0);
}

// A dot as the name's last character leaves the name part whole: the extension is asked for.
TEST(Dialogue, DotAsTheLastCharacterIsKept) {
  for (const std::string name : {"DATA.", "."}) {
    WholeRun run;
    run.pc.typeText(name + "\n\n\n");
    run.run();
    EXPECT_EQ(run.pc.rowTextTrimmed(17), "Please enter the file extension:") << name;
    EXPECT_EQ(run.rowStarting("Bad file name"), 0) << name;
  }
}

TEST(Dialogue, TheStartToneComesBeforeTheHint) {
  WholeRun run;
  run.pc.typeText("\n");
  run.run();
  const auto tones = run.pc.tones();
  ASSERT_FALSE(tones.empty());
  // The first sound of the run; the beeps for the empty name come later and at another pitch, so
  // they do not count below.
  EXPECT_EQ(tones.front().divisor, startTonePitch);
  EXPECT_EQ(run.stretchesAt(startTonePitch), 1U);
}

}  // namespace
}  // namespace kvelit::splitter::testing
