// Copying: lines from an input file's records straight into an output file's record, for
// the lines that reading and writing each take in one move, with only their count kept.

#include "buffer_lines.h"
#include "files/text_files.h"

namespace kvelit::files {

namespace {

using namespace buffer_lines;

bool isDiskFile(const OpenFile* entry, FileMode mode) {
  return entry != nullptr && entry->mode == mode && entry->deviceKind == DeviceKind::disk;
}

}  // namespace

void TextFiles::copyLines(FileNumber from, FileNumber to, std::size_t mostLines,
                          std::size_t mostBytes, LineBlock& line, LineRun& run) {
  run = {};
  OpenFile* const input = usable(from);
  OpenFile* const output = usable(to);
  if (!isDiskFile(input, FileMode::input) || !isDiskFile(output, FileMode::output)) {
    return;
  }
  // Counted here rather than in `run`, which the bytes moved into the buffers could alias.
  std::size_t lines = 0;
  std::size_t bytes = 0;
  // The last line taken, which stays in the input's buffer: no record is read here.
  std::size_t start = 0;
  std::size_t length = 0;
  const auto deliver = [&] {
    run = {lines, bytes};
    if (lines != 0) {
      moveLine(line.line(), *input, start, length);
      line.setLength(length);
    }
  };
  try {
    // The position is kept at hand from line to line rather than read back from the entry
    // just after it was stored there, which would make every line wait for that store.
    std::size_t at = nextPosition(*input);
    while (lines < mostLines && at < input->filled) {
      const std::size_t stop = nextLineStop(*input, at);
      if (!usualLine(*input, at, stop) || stop - at + lineEnd.size() > fullBuffer ||
          bytes + (stop - at) > mostBytes) {
        break;
      }
      start = at;
      length = stop - at;
      at = takeLineEnd(*input, stop);
      ++lines;
      bytes += length;
      if (output->filled == fullBuffer) {
        writeRecord(*output);
      }
      placeLine(*output, input->area.data() + start, length);
    }
  } catch (...) {
    deliver();  // the line whose write failed is counted and held
    throw;
  }
  deliver();
}

}  // namespace kvelit::files
