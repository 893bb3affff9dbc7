// Writing: lines into the buffer, full buffers to disk as records.

#include <algorithm>
#include <cstring>

#include "buffer_lines.h"
#include "errors/run_error.h"
#include "files/text_files.h"

namespace kvelit::files {

namespace {

using buffer_lines::fullBuffer;
using buffer_lines::lineEnd;
using buffer_lines::moveConstant;

// Where the records a pass through the buffer fills end.
constexpr std::size_t recordsEnd = recordsReadAtOnce * platform::recordSize;

}  // namespace

OpenFile& TextFiles::writableOrRaise(FileNumber number) {
  OpenFile& entry = usableOrBadNumber(number);
  if (entry.mode == FileMode::input) {
    runctl::raiseError(runctl::error::badFileMode);
  }
  if (entry.deviceKind != DeviceKind::disk) {
    // The screen and the printers are not written through a file number; their text would
    // be lost without a word.
    runctl::raiseError(runctl::error::deviceIoError);
  }
  return entry;
}

// Kept out of the line block's writing, whose usual line then needs no frame for it.
[[gnu::noinline]] void TextFiles::writeLine(FileNumber number, std::string_view text) {
  OpenFile& entry = writableOrRaise(number);
  putBytes(entry, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  putBytes(entry, lineEnd);
}

void TextFiles::writeLine(FileNumber number, const LineBlock& line) {
  if (line.length() + lineEnd.size() > fullBuffer) {
    writeLine(number, line.text());  // more than a record's worth: byte runs as they come
    return;
  }
  // The usual line, with its end no more than a record's worth: placed in one move.
  OpenFile& entry = writableOrRaise(number);
  if (entry.filled == fullBuffer) {
    writeRecord(entry);  // the line's first byte finds the buffer full
  }
  placeLine(entry, line.recordsWorth(), line.length());
}

void TextFiles::placeLine(OpenFile& entry, const std::uint8_t* line, std::size_t length) {
  // The line and its end go in as half a record's worth, and the other half for a longer line:
  // past them, up to a record after this one at most, the moves leave bytes of their own (see
  // `OpenFile::recordBefore`).
  std::uint8_t* const at = entry.area.data() + entry.recordStart + entry.filled;
  constexpr std::size_t half = fullBuffer / 2;
  moveConstant<half>(at, line);
  if (length > half) {  // the line end goes in on its own
    moveConstant<half>(at + half, line + half);
  }
  at[length] = lineEnd[0];
  at[length + 1] = lineEnd[1];
  const std::size_t filled = entry.filled + length + lineEnd.size();
  if (filled > fullBuffer) {
    carryIntoNextRecord(entry, filled - fullBuffer);
    return;
  }
  // Inside the record, or filling it exactly: then it waits, full, for the next byte.
  entry.filled = static_cast<std::uint16_t>(filled);
}

void TextFiles::carryIntoNextRecord(OpenFile& entry, std::size_t carried) {
  // The rest, past the record, begins the next record once this one is out; should the write
  // fail, the rest is given up with the record it was to follow.
  entry.filled = fullBuffer;
  writeRecord(entry);
  entry.filled = static_cast<std::uint16_t>(carried);
}

// The same as `putByte` for each byte in turn, a run at a time.
void TextFiles::putBytes(OpenFile& entry, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (entry.filled == fullBuffer) {
      writeRecord(entry);
    }
    const std::size_t room = fullBuffer - entry.filled;
    const std::size_t run = std::min(room, bytes.size());
    std::copy_n(bytes.begin(), run, entry.area.begin() + entry.recordStart + entry.filled);
    entry.filled = static_cast<std::uint16_t>(entry.filled + run);
    bytes = bytes.subspan(run);
  }
}

void TextFiles::putByte(OpenFile& entry, std::uint8_t byte) {
  if (entry.filled == fullBuffer) {
    writeRecord(entry);
  }
  entry.area[entry.recordStart + entry.filled] = byte;
  ++entry.filled;
}

void TextFiles::writeRecord(OpenFile& entry) {
  const std::size_t start = entry.recordStart;
  std::uint8_t* const record = entry.area.data() + start;
  if (entry.filled < fullBuffer) {
    // A short record, the last, mended by the rule of `OpenFile::recordBefore`.
    const std::uint8_t* const before =
        start == 0 ? entry.recordBefore.data() : record - platform::recordSize;
    std::copy(before + entry.filled, before + fullBuffer, record + entry.filled);
  }
  // The next record begins where this one ends, or again at the start of the buffer, with what
  // was carried past this one, while this one is kept to mend the next.
  std::size_t next = start + fullBuffer;
  if (next == recordsEnd) {
    std::copy_n(record, fullBuffer, entry.recordBefore.begin());
    std::memcpy(entry.area.data(), entry.area.data() + recordsEnd, fullBuffer);
    next = 0;
  }
  entry.recordStart = static_cast<std::uint16_t>(next);
  // Emptied first: when the write fails, the bytes of this record are given up, and the next
  // record written takes its place.
  entry.filled = 0;
  dos_.setTransferAddress(platform::RecordBuffer(record, platform::recordSize));
  const platform::WriteStatus status = dos_.randomWrite(entry.fcb);
  ++entry.fcb.randomRecord;
  switch (status) {
    case platform::WriteStatus::written:
      return;
    case platform::WriteStatus::status3:
      runctl::raiseError(runctl::error::deviceIoError);
    case platform::WriteStatus::status5:
      runctl::raiseError(runctl::error::tooManyFiles);
    default:
      // A full disk closes the file at once and frees its number.
      entry.mode = FileMode::unusable;
      dosClose(entry);
      runctl::raiseError(runctl::error::diskFull);
  }
}

}  // namespace kvelit::files
