#pragma once
// Text bytes from 20h up are glyphs to the screen and plain data to the file layer alike; only
// the codes below 20h ever need a second look. Both scan whole runs for the first of them.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kvelit::platform {

inline constexpr std::uint64_t eachByte20h = 0x2020202020202020U;

// Whether any of the eight bytes of `word` is below 20h.
inline bool holdsByteBelow20h(std::uint64_t word) {
  constexpr std::uint64_t highBits = 0x8080808080808080U;
  // A byte below 20h borrows into its high bit; a byte whose high bit is set already is
  // masked out, and is from 20h up.
  return ((word - eachByte20h) & ~word & highBits) != 0;
}

// Whether any byte of either word is below 20h, with one test.
inline bool holdsByteBelow20h(std::uint64_t first, std::uint64_t second) {
  constexpr std::uint64_t highBits = 0x8080808080808080U;
  const std::uint64_t borrows =
      ((first - eachByte20h) & ~first) | ((second - eachByte20h) & ~second);
  return (borrows & highBits) != 0;
}

// How many of the `length` bytes at `bytes` are passed over a word at a time, all from 20h up:
// a multiple of eight, stopping before the first word that holds a byte below 20h. The rest
// is for the caller to look at byte by byte.
inline std::size_t wordsFrom20h(const void* bytes, std::size_t length) {
  const auto* const first = static_cast<const unsigned char*>(bytes);
  std::size_t passed = 0;
  while (length - passed >= sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::memcpy(&word, first + passed, sizeof word);
    if (holdsByteBelow20h(word)) {
      break;
    }
    passed += sizeof word;
  }
  return passed;
}

// Whether all `length` bytes at `bytes` are from 20h up. The last bytes are tested as one word
// that overlaps the words before it, and a short text as two halves that overlap, so no text
// is looked at a byte at a time beyond its first three.
inline bool allFrom20h(const void* bytes, std::size_t length) {
  const auto* const first = static_cast<const unsigned char*>(bytes);
  if (length >= sizeof(std::uint64_t) && length <= 2 * sizeof(std::uint64_t)) {
    // A name's length: two words that overlap.
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::memcpy(&low, first, sizeof low);
    std::memcpy(&high, first + length - sizeof high, sizeof high);
    return !holdsByteBelow20h(low, high);
  }
  if (length >= sizeof(std::uint64_t)) {
    const std::size_t passed = wordsFrom20h(bytes, length);
    if (passed == length) {
      return true;
    }
    if (length - passed >= sizeof(std::uint64_t)) {
      return false;
    }
    std::uint64_t last = 0;
    std::memcpy(&last, first + length - sizeof last, sizeof last);
    return !holdsByteBelow20h(last);
  }
  if (length >= sizeof(std::uint32_t)) {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    std::memcpy(&low, first, sizeof low);
    std::memcpy(&high, first + length - sizeof high, sizeof high);
    return !holdsByteBelow20h(low | (static_cast<std::uint64_t>(high) << 32U));
  }
  for (std::size_t at = 0; at < length; ++at) {
    if (first[at] < 0x20) {
      return false;
    }
  }
  return true;
}

}  // namespace kvelit::platform
