// Reading: records into the buffer, bytes out of it, lines out of the bytes, and the
// end-of-file test.

#include <algorithm>

#include "files/text_files.h"
#include "platform/text_bytes.h"
#include "runctl/run_error.h"

namespace kvelit::files {

namespace {

constexpr std::uint8_t nul = 0x00;
constexpr std::uint8_t lineFeed = 0x0A;
constexpr std::uint8_t carriageReturn = 0x0D;
constexpr std::uint8_t endOfFileByte = 0x1A;
constexpr auto fullBuffer = static_cast<std::uint8_t>(platform::recordSize);

// Bytes a line takes over without a second look: everything but the line-end bytes, the zero
// byte that lines drop and the end-of-file byte.
constexpr std::array<bool, 256> plainBytes = [] {
  std::array<bool, 256> plain{};
  plain.fill(true);
  plain[nul] = false;
  plain[lineFeed] = false;
  plain[carriageReturn] = false;
  plain[endOfFileByte] = false;
  return plain;
}();

}  // namespace

void TextFiles::readRecord(OpenFile& entry) {
  entry.buffer.fill(0);
  // A record stays pending until the read succeeds, so a read abandoned by a critical error
  // is tried again at the next attempt, even the first one made by the open.
  entry.filled = fullBuffer;
  entry.unread = 0;
  dos_.setTransferAddress(entry.buffer);
  const platform::ReadStatus status = dos_.randomRead(entry.fcb);
  ++entry.fcb.randomRecord;
  const bool data =
      status == platform::ReadStatus::fullRecord || status == platform::ReadStatus::partialRecord;
  entry.filled = data ? fullBuffer : 0;
  entry.unread = entry.filled;
}

int TextFiles::nextByte(OpenFile& entry) {
  if (entry.unread == 0) {
    if (entry.filled == 0) {
      return endOfData;
    }
    readRecord(entry);
    if (entry.filled == 0) {
      return endOfData;
    }
  }
  const std::uint8_t byte = entry.buffer[entry.filled - entry.unread];
  if (byte == endOfFileByte) {
    // Nothing after the first end-of-file byte is ever delivered.
    entry.filled = 0;
    entry.unread = 0;
    entry.endOfData = true;
    return endOfData;
  }
  --entry.unread;
  return byte;
}

void TextFiles::putBackByte(OpenFile& entry) {
  ++entry.unread;
}

std::size_t TextFiles::takePlainBytes(OpenFile& entry, std::span<std::uint8_t> into) {
  const auto* const first = entry.buffer.data() + (entry.filled - entry.unread);
  const std::size_t available = std::min<std::size_t>(entry.unread, into.size());
  const auto* const end =
      std::find_if(first + platform::wordsFrom20h(first, available), first + available,
                   [](std::uint8_t byte) { return !plainBytes[byte]; });
  const auto taken = static_cast<std::size_t>(end - first);
  std::copy(first, end, into.begin());
  entry.unread = static_cast<std::uint8_t>(entry.unread - taken);
  return taken;
}

std::string TextFiles::readLine(FileNumber number) {
  std::string line;
  readLine(number, line);
  return line;
}

void TextFiles::readLine(FileNumber number, std::string& into) {
  OpenFile& entry = usableOrBadNumber(number);
  if (entry.mode == FileMode::output || entry.deviceKind != DeviceKind::disk) {
    // The keyboard is not read through a file number: it has no data here.
    runctl::raiseError(runctl::error::inputPastEnd);
  }
  int byte = nextByte(entry);
  if (byte == endOfData) {
    runctl::raiseError(runctl::error::inputPastEnd);
  }

  // Filled up to `length` before it is read; zeroing it first would cost every line.
  std::array<std::uint8_t, longestLine> line;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  std::size_t length = 0;
  bool afterStoredLineFeed = false;  // a CR right after an LF of this line is data
  while (true) {
    if (byte == carriageReturn && !afterStoredLineFeed) {
      const int after = nextByte(entry);
      if (after != endOfData && after != lineFeed) {
        putBackByte(entry);
      }
      break;
    }
    if (byte == nul) {
      afterStoredLineFeed = false;
    } else {
      line[length++] = static_cast<std::uint8_t>(byte);
      afterStoredLineFeed = byte == lineFeed;
      if (length < longestLine) {
        const std::size_t taken = takePlainBytes(entry, std::span(line).subspan(length));
        if (taken > 0) {
          length += taken;
          afterStoredLineFeed = false;
        }
      }
      if (length == longestLine) {
        break;
      }
    }
    byte = nextByte(entry);
    if (byte == endOfData) {
      break;
    }
  }
  // As chars, so that the copy is one block move rather than a conversion per byte.
  into.assign(reinterpret_cast<const char*>(line.data()), length);
}

std::int16_t TextFiles::atEndOfFile(FileNumber number) {
  OpenFile& entry = usableOrBadNumber(number);
  if (entry.mode == FileMode::output) {
    runctl::raiseError(runctl::error::badFileMode);
  }
  constexpr std::int16_t yes = -1;
  constexpr std::int16_t no = 0;
  if (entry.deviceKind != DeviceKind::disk) {
    return yes;
  }
  // Lines drop zero bytes, so a rest of nothing but zero bytes holds no line: above all the
  // zero fill of a partial last record, which would otherwise read as one more, empty line
  // that was never in the file. Such bytes are passed over here, across records if need be.
  while (true) {
    if (entry.filled == 0) {
      return yes;
    }
    while (entry.unread > 0) {
      const std::uint8_t next = entry.buffer[entry.filled - entry.unread];
      if (next != nul) {
        return next == endOfFileByte ? yes : no;
      }
      --entry.unread;
    }
    readRecord(entry);
  }
}

}  // namespace kvelit::files
