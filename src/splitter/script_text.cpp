/*
 * Turns script numbers and clock times into text and takes the right end of a text. The clock text
 * and the wait for its next change both divide the second at 50 hundredths, so they have to change
 * together. No state is kept between calls.
 */
#include "splitter/script_text.h"

#include <cstdlib>

#include "errors/run_error.h"

namespace kvelit::splitter {

TextString numberText(std::int16_t value) {
  // The magnitude is taken in a wider type, so that -32768 has its five digits.
  const int wide = value;
  TextString text(1, wide < 0 ? '-' : ' ');
  text += std::to_string(std::abs(wide));
  return text;
}

TextString rightPart(std::string_view text, std::int16_t count) {
  // Checked before the cast, which would turn -1 into a huge count and so return the whole text.
  if (count < 0) {
    runctl::raiseError(runctl::error::illegalFunctionCall);
  }
  const auto wanted = static_cast<std::size_t>(count);
  if (wanted >= text.size()) {
    return TextString(text);
  }
  return TextString(text.substr(text.size() - wanted));
}

namespace {

// Holds for 0 to 99.
void appendTwoDigits(TextString& text, int value) {
  text += static_cast<char>('0' + value / 10);
  text += static_cast<char>('0' + value % 10);
}

}  // namespace

TextString clockText(const platform::TimeOfDay& time) {
  int hours = time.hours;
  int minutes = time.minutes;
  // Rounding adds at most one second, so a single carry per unit is enough: 10:59:59.50 gives
  // 11:00:00.
  int seconds = time.seconds + (time.hundredths >= 50 ? 1 : 0);
  if (seconds >= 60) {
    seconds -= 60;
    ++minutes;
  }
  if (minutes >= 60) {
    minutes -= 60;
    ++hours;
  }
  TextString text;
  appendTwoDigits(text, hours);
  text += ':';
  appendTwoDigits(text, minutes);
  text += ':';
  appendTwoDigits(text, seconds);
  return text;
}

std::uint32_t microsecondsUntilClockTextChanges(const platform::TimeOfDay& time) {
  constexpr std::uint32_t half = 50;
  constexpr std::uint32_t microsecondsPerHundredth = 10'000;
  // At 20 hundredths 30 remain, or 300,000 microseconds; at 50 a full 100 remain, so the result is
  // never zero.
  const std::uint32_t hundredths =
      time.hundredths < half ? half - time.hundredths : 100U + half - time.hundredths;
  return hundredths * microsecondsPerHundredth;
}

}  // namespace kvelit::splitter
