#pragma once
// Text bytes from 20h up are glyphs to the screen and plain data to the file layer alike; only
// the codes below 20h ever need a second look. Both scan whole runs for the first of them.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kvelit::platform {

// How many of the `length` bytes at `bytes` are passed over a word at a time, all from 20h up:
// a multiple of eight, stopping before the first word that holds a byte below 20h. The rest
// is for the caller to look at byte by byte.
inline std::size_t wordsFrom20h(const void* bytes, std::size_t length) {
  constexpr std::uint64_t ones = 0x0101010101010101U;
  constexpr std::uint64_t highBits = 0x8080808080808080U;
  constexpr std::uint64_t below20h = 0x20 * ones;
  const auto* const first = static_cast<const unsigned char*>(bytes);
  std::size_t passed = 0;
  while (length - passed >= sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::memcpy(&word, first + passed, sizeof word);
    // A byte below 20h borrows into its high bit; a byte whose high bit is set already is
    // masked out, and is from 20h up.
    if (((word - below20h) & ~word & highBits) != 0) {
      break;
    }
    passed += sizeof word;
  }
  return passed;
}

}  // namespace kvelit::platform
