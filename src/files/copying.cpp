// Copying: lines from an input file's records straight into an output file's records, with
// only their count kept. A run of lines that end in CR LF, the line end that writing puts after
// each line, goes into the output byte for byte as it stands in the input: its lines are found
// as reading finds them, and it is moved a record's room at a time, or in whole records
// straight to the disk while it has room for them at hand. Every other line is left to reading
// and writing.

#include <algorithm>
#include <cstring>

#include "buffer_lines.h"
#include "files/text_files.h"

namespace kvelit::files {

namespace {

using namespace buffer_lines;

bool isDiskFile(const OpenFile* entry, FileMode mode) {
  return entry != nullptr && entry->mode == mode && entry->deviceKind == DeviceKind::disk;
}

// Lines from `at`, the start of a line in the input's buffer, that the output takes as they
// stand: each a usual line (see `usualLine`) ended by CR LF, within the limits. `end` is where
// the last of them ends, `at` itself when there is none.
struct Verbatim {
  std::size_t end = 0;
  std::size_t lines = 0;
  std::size_t bytes = 0;
  std::size_t lastStart = 0;
};

Verbatim verbatimLines(const OpenFile& input, std::size_t at, std::size_t mostLines,
                       std::size_t mostBytes) {
  Verbatim run{at, 0, 0, at};
  std::size_t lineStart = at;
  while (run.lines < mostLines && lineStart < input.filled) {
    const std::size_t stop = nextLineStop(input, lineStart);
    const std::size_t length = stop - lineStart;
    if (!usualLine(input, lineStart, stop) || input.area[stop + 1] != lineFeed ||
        run.bytes + length > mostBytes) {
      break;
    }
    ++run.lines;
    run.bytes += length;
    run.lastStart = lineStart;
    lineStart = stop + lineEnd.size();
    run.end = lineStart;
  }
  return run;
}

// The line of a verbatim run from `start` that holds the byte at `at`, and the text bytes of
// the lines before it: where a record's write failed, the line that was being written.
struct LineInRun {
  std::size_t start = 0;
  std::size_t length = 0;
  std::size_t linesBefore = 0;
  std::size_t bytesBefore = 0;
};

LineInRun lineHolding(const OpenFile& input, std::size_t start, std::size_t at) {
  LineInRun line{start, 0, 0, 0};
  while (true) {
    line.length = nextLineStop(input, line.start) - line.start;
    const std::size_t next = line.start + line.length + lineEnd.size();
    if (at < next) {
      return line;
    }
    ++line.linesBefore;
    line.bytesBefore += line.length;
    line.start = next;
  }
}

}  // namespace

// Whole records straight from `records` to the disk, as many as it takes at hand, without
// going through the output's record: `count` at most, each with a byte of the run after it, so
// that each is still written when the first byte past it comes. Adds what was taken to
// `moved`; false when the disk took none.
bool TextFiles::takeRecordsAtHand(OpenFile& output, const std::uint8_t* records, std::size_t count,
                                  std::size_t& moved) {
  const std::size_t taken =
      dos_.writeRecordsAtHand(output.fcb, std::span(records, count * recordSize));
  if (taken == 0) {
    return false;
  }
  output.fcb.randomRecord += static_cast<std::uint32_t>(taken);
  moved += taken * recordSize;
  // The record before the next one, for a short last record to be mended from.
  std::memcpy(output.recordBefore.data(), records + (taken - 1) * recordSize, recordSize);
  output.recordStart = 0;
  return true;
}

void TextFiles::copyLines(FileNumber from, FileNumber to, std::size_t mostLines,
                          std::size_t mostBytes, LineBlock& line, LineRun& run) {
  run = {};
  OpenFile* const input = usable(from);
  OpenFile* const output = usable(to);
  if (!isDiskFile(input, FileMode::input) || !isDiskFile(output, FileMode::output)) {
    return;
  }
  const std::size_t at = nextPosition(*input);
  const Verbatim verbatim = verbatimLines(*input, at, mostLines, mostBytes);
  if (verbatim.lines == 0) {
    return;
  }
  // The last line taken goes into the block, and the input goes on after its end.
  const auto take = [input, &line](std::size_t start, std::size_t length) {
    moveLine(line.line(), *input, start, length);
    line.setLength(length);
    input->unread = static_cast<std::uint16_t>(input->filled - (start + length + lineEnd.size()));
  };
  std::size_t moved = 0;
  try {
    // Each record is written when the first byte past it comes, as line by line.
    const std::size_t size = verbatim.end - at;
    while (moved < size) {
      if (output->filled == fullBuffer) {
        writeRecord(*output);
      }
      if (output->filled == 0 && size - moved > recordSize &&
          takeRecordsAtHand(*output, input->area.data() + at + moved,
                            (size - moved - 1) / recordSize, moved)) {
        continue;
      }
      const std::size_t part = std::min<std::size_t>(fullBuffer - output->filled, size - moved);
      // A record's worth whatever the part: what goes past it, into room that both buffers
      // have past their records, is never written out (see `OpenFile::recordBefore`).
      moveConstant<recordSize>(output->area.data() + output->recordStart + output->filled,
                               input->area.data() + at + moved);
      output->filled = static_cast<std::uint16_t>(output->filled + part);
      moved += part;
    }
  } catch (...) {
    // The line whose byte found the record full is the one counted and held, and the input
    // goes on after it, as line by line.
    const LineInRun failed = lineHolding(*input, at, at + moved);
    take(failed.start, failed.length);
    run = {failed.linesBefore + 1, failed.bytesBefore + failed.length};
    throw;
  }
  take(verbatim.lastStart, verbatim.end - lineEnd.size() - verbatim.lastStart);
  run = {verbatim.lines, verbatim.bytes};
}

}  // namespace kvelit::files
