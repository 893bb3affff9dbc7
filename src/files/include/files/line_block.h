#pragma once
// Where `TextFiles::readLine` delivers a line: a block with room for a `lineMove` past any line
// end, so that a line is moved in without a look at its length.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/dos_files.h"

namespace kvelit::files {

// The longest line `readLine` gives; a longer one is delivered in parts.
inline constexpr std::size_t longestLine = 255;
// The most that a run of a line's bytes is moved in, past its end if need be: more than the
// longest line, so that any run takes a few moves of constant length.
inline constexpr std::size_t lineMove = 2 * platform::recordSize;
static_assert(lineMove > longestLine);

class LineBlock {
 public:
  std::string_view text() const {
    return {reinterpret_cast<const char*>(halves_[current_].data()), length_};
  }
  // A line given as text, of at most `longestLine` bytes (a longer text is cut there).
  void assign(std::string_view text);

 private:
  friend class TextFiles;

  // A `lineMove` into the line, at any length it can have before it is complete, stays within
  // the half.
  static constexpr std::size_t halfSize = longestLine + 1 + lineMove;
  static_assert(halfSize % 16 == 0, "halves that keep the block's alignment");

  std::uint8_t* line() { return halves_[current_].data(); }
  // The line's bytes and a record's worth after its first, for a move of constant length.
  const std::uint8_t* recordsWorth() const { return halves_[current_].data(); }
  std::size_t length() const { return length_; }
  // The half that is not the line: a line that takes more than the bytes at hand is gathered
  // there, so that the line stays what it was until the new one is complete.
  std::uint8_t* spare() { return halves_[current_ ^ 1U].data(); }
  void setLength(std::size_t length) { length_ = length; }
  void takeSpare(std::size_t length) {
    current_ ^= 1U;
    length_ = length;
  }

  alignas(16) std::array<std::array<std::uint8_t, halfSize>, 2> halves_{};
  unsigned current_ = 0;
  std::size_t length_ = 0;
};

inline void LineBlock::assign(std::string_view text) {
  length_ = std::min(text.size(), longestLine);
  std::memcpy(line(), text.data(), length_);
}

}  // namespace kvelit::files
