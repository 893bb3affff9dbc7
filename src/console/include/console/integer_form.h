#pragma once
// The print form of an integer (a sign position, the digits, a blank), made ready apart from
// where it goes: below 10^8 its digits are the codes of one word, which the cells take in one
// or two moves.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace kvelit::console {

// In unsigned arithmetic, where the magnitude of the most negative value exists.
inline std::uint64_t magnitudeOf(std::int64_t value) {
  return value < 0 ? 0U - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

// How many decimal digits `magnitude` has (one for 0): from its bit length, corrected by one
// comparison with a power of ten.
inline std::size_t decimalDigits(std::uint64_t magnitude) {
  static constexpr std::array<std::uint64_t, 20> powersOfTen = [] {
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t power = 1;
    for (auto& entry : powers) {
      entry = power;
      power *= 10;
    }
    return powers;
  }();
  const std::uint64_t nonZero = magnitude | 1U;
  // 1233 / 4096 is just above log10(2): the digits of the largest number of that bit length,
  // less one.
  const auto guess = (static_cast<std::size_t>(std::bit_width(nonZero)) * 1233U) >> 12U;
  return guess + (nonZero >= powersOfTen[guess] ? 1U : 0U);
}

// The eight digits of `magnitude` below 10^8, leading zeros included, as the bytes of a word
// from its lowest up. Four digits go into each 32-bit lane, two into each 16-bit lane, one into
// each byte: the divisions by 100 and by 10 are multiplications that are exact for every lane
// value they meet (below 10^4, below 100), and no lane's product reaches the lane above. No
// branch depends on the value, where a switch on the count of digits mispredicts as the count
// changes from one line to the next.
inline std::uint64_t eightDigitCodes(std::uint32_t magnitude) {
  const std::uint64_t quads = magnitude / 10'000U | std::uint64_t{magnitude % 10'000U} << 32U;
  const std::uint64_t firstPairs = ((quads * 10'486U) >> 20U) & 0x0000'007F'0000'007FU;
  const std::uint64_t pairs = firstPairs | (quads - firstPairs * 100U) << 16U;
  const std::uint64_t tens = ((pairs * 103U) >> 10U) & 0x000F'000F'000F'000FU;
  const std::uint64_t digits = tens | (pairs - tens * 10U) << 8U;
  return digits | 0x3030'3030'3030'3030U;
}

inline constexpr std::uint64_t oneWordBelow = 100'000'000;

// A sign position, at most 20 digits and a blank: always within a row of either width, so the
// fit rule alone keeps a form on one row.
inline constexpr std::size_t longestIntegerForm = 2 + 20;

struct IntegerForm {
  std::int64_t value = 0;
  std::uint64_t magnitude = 0;
  std::size_t size = 0;     // of the whole form
  std::uint64_t codes = 0;  // below `oneWordBelow`: the digits' codes, the first lowest
};

inline IntegerForm prepareIntegerForm(std::int64_t value) {
  static_assert(std::endian::native == std::endian::little, "the first code in the lowest byte");
  constexpr std::size_t word = sizeof(std::uint64_t);
  const std::uint64_t magnitude = magnitudeOf(value);
  const std::size_t digits = decimalDigits(magnitude);
  // Those of the leading zeros shifted out (a magnitude of 10^8 or more keeps none, and its
  // digits are made again eight at a time where they are written).
  const std::uint64_t codes = eightDigitCodes(static_cast<std::uint32_t>(magnitude)) >>
                              (8U * (word - (digits < word ? digits : word)));
  return {value, magnitude, digits + 2, codes};
}

}  // namespace kvelit::console
