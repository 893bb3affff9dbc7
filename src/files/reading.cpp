// Reading: records into the buffer, lines out of it, and the end-of-file test.
//
// A line is taken out of the buffer a run at a time: when records arrive, the bytes a line has
// to look at (a line end, a zero byte, the end-of-file byte) are mapped in one pass, and the run
// up to the next of them moves into the line block in one move of constant length. Records are
// read at the moment a line needs a byte beyond the buffer, and never ahead of that moment: the
// next record alone, with as many after it as the disk already holds at hand, which it gives
// without a transfer. So a record that cannot be read fails the line that needs it, as it would
// were every record read on its own.

#include <algorithm>
#include <bit>
#include <cstring>

#include "buffer_lines.h"
#include "errors/run_error.h"
#include "files/text_files.h"

#if defined(__SSE2__) && !defined(KVELIT_PORTABLE)
#include <emmintrin.h>
#endif

namespace kvelit::files {

namespace {

using namespace buffer_lines;

constexpr std::int16_t yes = -1;
constexpr std::int16_t no = 0;

#if defined(__SSE2__) && !defined(KVELIT_PORTABLE)
constexpr std::size_t lanes = 16;
#endif

// The map of the control bytes of the records in the buffer.
void mapControlBytes(OpenFile& entry) {
  const std::size_t words = entry.filled / wordBits;
#if defined(__SSE2__) && !defined(KVELIT_PORTABLE)
  // 16 bytes at a time, in the lanes of the buffer itself, so no byte outside it is read. Adding
  // 60h with saturation sets the high bit of every byte from 20h up, and of no other.
  const __m128i toHighBit = _mm_set1_epi8(0x60);
  for (std::size_t word = 0; word < words; ++word) {
    std::uint64_t plain = 0;
    for (std::size_t lane = 0; lane < wordBits; lane += lanes) {
      const __m128i bytes = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(entry.area.data() + word * wordBits + lane));
      const auto highBits =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_adds_epu8(bytes, toHighBit)));
      plain |= static_cast<std::uint64_t>(highBits) << lane;
    }
    entry.controlBytes[word] = ~plain;
  }
#else
  std::fill_n(entry.controlBytes.begin(), words, 0);
  for (std::size_t at = 0; at < entry.filled; ++at) {
    if (entry.area[at] < 0x20) {
      entry.controlBytes[at / wordBits] |= std::uint64_t{1} << (at % wordBits);
    }
  }
#endif
}

// Nothing after the first end-of-file byte is ever delivered.
void endTheData(OpenFile& entry) {
  entry.filled = 0;
  entry.unread = 0;
  entry.endOfData = true;
}

}  // namespace

void TextFiles::readRecord(OpenFile& entry) {
  // A record stays pending until the read succeeds, so a read abandoned by a critical error
  // is tried again at the next attempt, even the first one made by the open.
  entry.filled = recordSize;
  entry.unread = 0;
  std::size_t records = dos_.readRecordsAtHand(
      entry.fcb, std::span(entry.area).first(recordsReadAtOnce * recordSize));
  if (records == 0) {
    // DOS zeroes what a partial record leaves of the buffer, and no other status brings data.
    dos_.setTransferAddress(entry.buffer());
    const platform::ReadStatus status = dos_.randomRead(entry.fcb);
    const bool data =
        status == platform::ReadStatus::fullRecord || status == platform::ReadStatus::partialRecord;
    records = data ? 1 : 0;
    if (!data) {
      ++entry.fcb.randomRecord;
      entry.filled = 0;
      return;
    }
  }
  entry.fcb.randomRecord += static_cast<std::uint32_t>(records);
  entry.filled = static_cast<std::uint16_t>(records * recordSize);
  mapControlBytes(entry);
  entry.unread = entry.filled;
}

bool TextFiles::byteAtHand(OpenFile& entry) {
  if (entry.unread == 0) {
    if (entry.filled == 0) {
      return false;
    }
    readRecord(entry);
  }
  return entry.unread != 0;
}

std::string TextFiles::readLine(FileNumber number) {
  LineBlock line;
  readLine(number, line);
  return std::string(line.text());
}

void TextFiles::readLine(FileNumber number, LineBlock& into) {
  OpenFile& entry = usableOrBadNumber(number);
  if (entry.mode == FileMode::output || entry.deviceKind != DeviceKind::disk) {
    // The keyboard is not read through a file number: it has no data here.
    runctl::raiseError(runctl::error::inputPastEnd);
  }
  if (!byteAtHand(entry)) {
    runctl::raiseError(runctl::error::inputPastEnd);
  }
  const std::size_t from = nextPosition(entry);
  const std::size_t stop = nextLineStop(entry, from);
  if (usualLine(entry, from, stop)) {
    // The usual line: plain bytes and its line end in the buffer, moved in at once.
    moveLine(into.line(), entry, from, stop - from);
    into.setLength(stop - from);
    takeLineEnd(entry, stop);
    return;
  }
  if (entry.area[from] == endOfFileByte) {
    endTheData(entry);
    runctl::raiseError(runctl::error::inputPastEnd);
  }
  // Every other line: across the end of the records at hand, with zero bytes or stored LFs in
  // it, 255 bytes long or more, or at the end of the data. It is gathered in the block's spare
  // half, and becomes the line only when complete, so that a record read abandoned by a critical
  // error leaves the line as it was.
  into.takeSpare(gatherLine(entry, into.spare(), stop));
}

// The line rules, a run of plain bytes at a time, from the next byte, which is at hand and
// not the end-of-file byte, and whose next line stop is at `stop`. Returns the length of the
// line gathered at `line`.
std::size_t TextFiles::gatherLine(OpenFile& entry, std::uint8_t* line, std::size_t stop) {
  std::size_t length = 0;
  // Whether the last byte delivered was an LF that the line stored.
  bool afterStoredLineFeed = false;
  while (true) {
    const std::size_t from = nextPosition(entry);
    const std::size_t end = std::min(stop, from + longestLine - length);
    if (end > from) {
      moveLine(line + length, entry, from, end - from);
      length += end - from;
      entry.unread = static_cast<std::uint16_t>(entry.unread - (end - from));
      afterStoredLineFeed = false;
      if (length == longestLine) {
        break;  // what follows, a line end included, waits for the next line
      }
    }
    if (entry.unread != 0) {
      if (!afterStoredLineFeed && end + 1 < entry.filled && plainLineEnd(entry, end)) {
        takeLineEnd(entry, end);  // the usual line end, the byte after it at hand
        break;
      }
      const std::uint8_t byte = entry.area[end];
      if (byte == endOfFileByte) {
        endTheData(entry);
        break;
      }
      --entry.unread;
      if (byte == carriageReturn && !afterStoredLineFeed) {
        // An LF after the line's CR goes with it; any other byte begins the next line.
        if (byteAtHand(entry)) {
          const std::uint8_t after = entry.area[nextPosition(entry)];
          if (after == endOfFileByte) {
            endTheData(entry);
          } else if (after == lineFeed) {
            --entry.unread;
          }
        }
        break;
      }
      if (byte == nul) {
        afterStoredLineFeed = false;
      } else {
        line[length++] = byte;
        afterStoredLineFeed = byte == lineFeed;
        if (length == longestLine) {
          break;
        }
      }
    }
    if (!byteAtHand(entry)) {
      break;
    }
    stop = nextLineStop(entry, nextPosition(entry));
  }
  return length;
}

void TextFiles::badFileModeForEndTest() {
  runctl::raiseError(runctl::error::badFileMode);
}

// Lines drop zero bytes, so a rest of nothing but zero bytes holds no line: above all the zero
// fill of a partial last record, which would otherwise read as one more, empty line that was
// never in the file. Such bytes are passed over here, across records if need be.
// Kept out of the end test itself, which then needs no frame of its own.
[[gnu::noinline]] std::int16_t TextFiles::atEndPastZeroBytes(OpenFile& entry) {
  if (entry.deviceKind != DeviceKind::disk) {
    return yes;
  }
  while (true) {
    if (entry.filled == 0) {
      return yes;
    }
    while (entry.unread > 0) {
      const std::uint8_t next = entry.area[nextPosition(entry)];
      if (next != nul) {
        return next == endOfFileByte ? yes : no;
      }
      --entry.unread;
    }
    readRecord(entry);
  }
}

}  // namespace kvelit::files
