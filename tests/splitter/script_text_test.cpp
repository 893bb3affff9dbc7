// The script's own text and number operations.

#include "splitter/script_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "errors/run_error.h"

namespace kvelit::splitter {
namespace {

// Checks the script's 16-bit addition, its number, substring and length operations, and its clock
// text against fixed values. Where a sum passes the range it comes back at the other end: 32767 +
// 1 is 32768, less 65536 gives -32768. The last test ties two functions together: the wait that
// one computes must end exactly where the text of the other changes.
TEST(WrappingAdd, WrapsAroundAtSixteenBits) {
  EXPECT_EQ(wrappingAdd(32767, 1), -32768);
  EXPECT_EQ(wrappingAdd(-32768, -1), 32767);
  EXPECT_EQ(wrappingAdd(-1, 1), 0);
  EXPECT_EQ(wrappingAdd(24000, 574), 24574);
}

struct NumberTextCase {
  std::int16_t value;
  std::string text;
};

class NumberTextTest : public ::testing::TestWithParam<NumberTextCase> {};

// A value of zero or more has a blank where the minus sign would stand, so 998 gives four
// characters.
TEST_P(NumberTextTest, SignPositionThenDigitsWithoutTrailingBlank) {
  EXPECT_EQ(numberText(GetParam().value), GetParam().text);
}

// -32768 is the edge case: its positive counterpart does not fit in 16 bits.
INSTANTIATE_TEST_SUITE_P(Values, NumberTextTest,
                         ::testing::Values(NumberTextCase{5, " 5"}, NumberTextCase{42, " 42"},
                                           NumberTextCase{100, " 100"}, NumberTextCase{0, " 0"},
                                           NumberTextCase{-7, "-7"}, NumberTextCase{998, " 998"},
                                           NumberTextCase{32767, " 32767"},
                                           NumberTextCase{-32768, "-32768"}));

struct RightPartCase {
  std::string text;
  std::int16_t count;
  std::string result;
};

class RightPartTest : public ::testing::TestWithParam<RightPartCase> {};

TEST_P(RightPartTest, LastCharacters) {
  EXPECT_EQ(rightPart(GetParam().text, GetParam().count), GetParam().result);
}

// The blank of a number text counts as a character: three from " 42" keep it, three from " 100"
// drop it. A count beyond the length gives the whole text.
INSTANTIATE_TEST_SUITE_P(
    Counts, RightPartTest,
    ::testing::Values(RightPartCase{" 42", 3, " 42"}, RightPartCase{" 5", 3, " 5"},
                      RightPartCase{" 5", 1, "5"}, RightPartCase{" 100", 3, "100"},
                      RightPartCase{"005", 2, "05"}, RightPartCase{"abc", 0, ""},
                      RightPartCase{"", 2, ""}, RightPartCase{"abc", 32767, "abc"}));

TEST(RightPart, NegativeCountIsAnIllegalFunctionCall) {
  try {
    rightPart("abc", -1);
    // Reached only if the call returns; an exception of another type also fails the test.
    FAIL() << "no error raised";
  } catch (const runctl::RunError& error) {
    EXPECT_EQ(error.code(), runctl::error::illegalFunctionCall);
  }
}

TEST(TextLength, CountsEveryByte) {
  EXPECT_EQ(textLength(""), 0);
  // The length is given because the text holds a zero byte, at which a plain C string would end
  // after one character.
  EXPECT_EQ(textLength(std::string("a\0b\x1a", 4)), 4);
  EXPECT_EQ(textLength(std::string(255, '\xff')), 255);
}

struct ClockCase {
  platform::TimeOfDay time;
  std::string text;
};

class ClockTextTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ClockTextTest, RoundsToTheNearestSecond) {
  EXPECT_EQ(clockText(GetParam().time), GetParam().text);
}

// Hundredths up to 49 are dropped and 50 carries, through minutes and hours if need be. The carry
// does not wrap at midnight: 23:59:59.50 gives "24:00:00".
INSTANTIATE_TEST_SUITE_P(Times, ClockTextTest,
                         ::testing::Values(ClockCase{{9, 5, 3, 0}, "09:05:03"},
                                           ClockCase{{13, 7, 9, 49}, "13:07:09"},
                                           ClockCase{{13, 7, 9, 50}, "13:07:10"},
                                           ClockCase{{13, 7, 59, 50}, "13:08:00"},
                                           ClockCase{{13, 59, 59, 50}, "14:00:00"},
                                           ClockCase{{23, 59, 59, 49}, "23:59:59"},
                                           ClockCase{{23, 59, 59, 50}, "24:00:00"},
                                           ClockCase{{23, 59, 59, 99}, "24:00:00"},
                                           ClockCase{{0, 0, 0, 0}, "00:00:00"}));

// The time of day `hundredths` after 12:00:05.00.
platform::TimeOfDay afterFive(std::uint32_t hundredths) {
  // Whole seconds are carried but minutes are not, so `hundredths` must stay below 5500; 150 gives
  // 12:00:06.50.
  return {12, 0, static_cast<std::uint8_t>(5 + hundredths / 100),
          static_cast<std::uint8_t>(hundredths % 100)};
}

// From a reading at any hundredth, the wait ends when the clock text has just changed: at the
// reading one hundredth before its end the text is still the same, at its end it is new.
TEST(ClockTextChange, WaitEndsAsTheTextChanges) {
  for (std::uint32_t read = 0; read < 100; ++read) {
    SCOPED_TRACE("read at hundredth " + std::to_string(read));
    const std::uint32_t wait = microsecondsUntilClockTextChanges(afterFive(read));
    // The wait must be whole hundredths, or the division below would lose a part of it.
    ASSERT_EQ(wait % 10'000, 0U);
    // Read at 0, the text changes at hundredth 50, a wait of 500,000 microseconds. Read at 50, it
    // has just changed and stays until 150, a full second.
    const std::uint32_t end = read + wait / 10'000;
    EXPECT_EQ(clockText(afterFive(end - 1)), clockText(afterFive(read)));
    EXPECT_NE(clockText(afterFive(end)), clockText(afterFive(read)));
  }
}

}  // namespace
}  // namespace kvelit::splitter
