// Writing: lines into the buffer, full buffers to disk as records.

#include <algorithm>

#include "files/text_files.h"
#include "runctl/run_error.h"

namespace kvelit::files {

namespace {

constexpr std::array<std::uint8_t, 2> lineEnd{0x0D, 0x0A};
constexpr auto fullBuffer = static_cast<std::uint8_t>(platform::recordSize);

}  // namespace

void TextFiles::writeLine(FileNumber number, std::string_view text) {
  OpenFile& entry = usableOrBadNumber(number);
  if (entry.mode == FileMode::input) {
    runctl::raiseError(runctl::error::badFileMode);
  }
  if (entry.deviceKind != DeviceKind::disk) {
    // The screen and the printers are not written through a file number; their text would
    // be lost without a word.
    runctl::raiseError(runctl::error::deviceIoError);
  }
  const auto* const bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t room = fullBuffer - entry.filled;
  if (text.size() < room) {
    // The usual line, ending inside the record being filled: no record is written, so the
    // bytes simply follow one another; a line end that fills the record exactly leaves it full
    // for the next write, as byte by byte.
    std::uint8_t* const end = std::copy_n(bytes, text.size(), entry.area.data() + entry.filled);
    end[0] = lineEnd[0];
    if (text.size() + 1 < room) {
      end[1] = lineEnd[1];
      entry.filled = static_cast<std::uint8_t>(entry.filled + text.size() + 2);
      return;
    }
    entry.filled = fullBuffer;
    putByte(entry, lineEnd[1]);
    return;
  }
  putBytes(entry, std::span(bytes, text.size()));
  putBytes(entry, lineEnd);
}

// The same as `putByte` for each byte in turn, a run at a time.
void TextFiles::putBytes(OpenFile& entry, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (entry.filled == fullBuffer) {
      writeRecord(entry);
    }
    const std::size_t room = fullBuffer - entry.filled;
    const std::size_t run = std::min(room, bytes.size());
    std::copy_n(bytes.begin(), run, entry.area.begin() + entry.filled);
    entry.filled = static_cast<std::uint8_t>(entry.filled + run);
    bytes = bytes.subspan(run);
  }
}

void TextFiles::putByte(OpenFile& entry, std::uint8_t byte) {
  if (entry.filled == fullBuffer) {
    writeRecord(entry);
  }
  entry.area[entry.filled] = byte;
  ++entry.filled;
}

void TextFiles::writeRecord(OpenFile& entry) {
  // Emptied first: when the write fails, the bytes of this record are given up, and the next
  // record written takes its place.
  entry.filled = 0;
  dos_.setTransferAddress(entry.buffer());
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
