#pragma once
// The script's own small operations on texts and numbers. Texts are byte strings of any
// length; script integers are 16 bits and wrap.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_system.h"

namespace kvelit::splitter {

using TextString = std::string;

// Script integer arithmetic: 32767 + 1 gives -32768, without any error. Inline, as the split
// loop adds a length for every line read.
inline std::int16_t wrappingAdd(std::int16_t a, std::int16_t b) {
  // Done in 16 unsigned bits, where overflow is defined, then read back as two's complement.
  const auto sum =
      static_cast<std::uint16_t>(static_cast<std::uint16_t>(a) + static_cast<std::uint16_t>(b));
  return static_cast<std::int16_t>(sum);
}

inline std::int16_t textLength(std::string_view text) {
  // The script's texts are far below 32768 bytes (typed and read lines hold at most 255).
  return static_cast<std::int16_t>(text.size());
}

// A blank or "-" for the sign, then the digits of the magnitude without leading zeros; no
// trailing blank (unlike what `printInteger` shows).
TextString numberText(std::int16_t value);

// The last `count` characters of the text, the whole text when it is shorter. A negative
// count raises `illegalFunctionCall`.
TextString rightPart(std::string_view text, std::int16_t count);

// The time of day rounded to the nearest second as "hh:mm:ss". Seconds and minutes carry, the
// hours do not wrap: the last half second of the day reads 24:00:00.
TextString clockText(const platform::TimeOfDay& time);
// How long after `time` was read its clock text can next change, at the latest: the text goes
// up when the clock passes the half second, and a reading's hundredths are cut short.
std::uint32_t microsecondsUntilClockTextChanges(const platform::TimeOfDay& time);

}  // namespace kvelit::splitter
