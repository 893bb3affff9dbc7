#pragma once
// How lines lie in a file's buffer: what reading a line and copying lines both look at and
// move, and the constant-length moves that writing uses too.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "files/text_files.h"

namespace kvelit::files::buffer_lines {

inline constexpr std::uint8_t nul = 0x00;
inline constexpr std::uint8_t lineFeed = 0x0A;
inline constexpr std::uint8_t carriageReturn = 0x0D;
inline constexpr std::uint8_t endOfFileByte = 0x1A;
inline constexpr std::size_t recordSize = platform::recordSize;

inline constexpr std::array<std::uint8_t, 2> lineEnd{carriageReturn, lineFeed};
// The bytes of a record being written.
inline constexpr auto fullBuffer = static_cast<std::uint16_t>(recordSize);

inline constexpr std::size_t wordBits = 64;
static_assert(recordSize % wordBits == 0);

// The bytes that a line has to look at, as bits of a word indexed by the byte: all are below
// 20h.
inline constexpr std::uint32_t lineStopBytes =
    (1U << nul) | (1U << lineFeed) | (1U << carriageReturn) | (1U << endOfFileByte);

// The first byte from `from` (within the buffer) on that a line has to look at: NUL, LF, CR or
// 1Ah; the end of the buffer's records when there is none. Other control bytes, a tab say, are
// plain data.
inline std::size_t nextLineStop(const OpenFile& entry, std::size_t from) {
  if (entry.area[from] == carriageReturn) {
    return from;  // an empty line's end, found without the map
  }
  std::size_t word = from / wordBits;
  std::uint64_t control = entry.controlBytes[word] & (~std::uint64_t{0} << (from % wordBits));
  while (true) {
    while (control != 0) {
      const std::size_t at = word * wordBits + static_cast<std::size_t>(std::countr_zero(control));
      if (((lineStopBytes >> entry.area[at]) & 1U) != 0) {
        return at;
      }
      control &= control - 1;
    }
    if (++word == entry.filled / wordBits) {
      return entry.filled;
    }
    control = entry.controlBytes[word];
  }
}

inline std::size_t nextPosition(const OpenFile& entry) {
  return static_cast<std::size_t>(entry.filled - entry.unread);
}

// `length` bytes from `from` to `to`, a constant that is a multiple of 16, in 16-byte moves
// whatever the alignment of either end (left to itself, the compiler may make a string
// instruction of a copy between unaligned ends, which costs more than the few moves).
template <std::size_t length>
inline void moveConstant(std::uint8_t* to, const std::uint8_t* from) {
  static_assert(length % 16 == 0);
  for (std::size_t at = 0; at < length; at += 16) {
    std::array<std::uint8_t, 16> chunk;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    std::memcpy(chunk.data(), from + at, chunk.size());
    std::memcpy(to + at, chunk.data(), chunk.size());
  }
}

// Whether the byte at `stop`, a line stop with a byte after it in the buffer, ends the line
// there without more ado: a CR that is not followed by the end-of-file byte. (A CR is data only
// right after a stored LF, which is itself a line stop, so never at the end of a plain run.)
inline bool plainLineEnd(const OpenFile& entry, std::size_t stop) {
  return entry.area[stop] == carriageReturn && entry.area[stop + 1] != endOfFileByte;
}

// Whether the line from `from`, whose next line stop is at `stop`, is the usual line: plain
// bytes, fewer than the longest line, and its line end in the buffer with the byte after it,
// so that it is taken at once. Any other line is gathered.
inline bool usualLine(const OpenFile& entry, std::size_t from, std::size_t stop) {
  return stop + 1 < entry.filled && stop - from < longestLine && plainLineEnd(entry, stop);
}

// The CR at `stop`, and an LF right after it, are used up with the line.
inline void takeLineEnd(OpenFile& entry, std::size_t stop) {
  const std::size_t next = stop + (entry.area[stop + 1] == lineFeed ? 2 : 1);
  entry.unread = static_cast<std::uint16_t>(entry.filled - next);
}

// The `length` bytes of the buffer from `from` on (at most a `lineMove`), in as few moves of
// constant length as hold them, with no test of the bytes themselves: half a record's worth for
// a short run, then as much again, then the rest of a `lineMove`. What lies past them in the
// block is never delivered.
inline void moveLine(std::uint8_t* line, const OpenFile& entry, std::size_t from,
                     std::size_t length) {
  constexpr std::size_t half = recordSize / 2;
  const std::uint8_t* const bytes = entry.area.data() + from;
  moveConstant<half>(line, bytes);
  if (length > half) {
    moveConstant<half>(line + half, bytes + half);
    if (length > recordSize) [[unlikely]] {
      moveConstant<lineMove - recordSize>(line + recordSize, bytes + recordSize);
    }
  }
}

}  // namespace kvelit::files::buffer_lines
