// The line reader over arbitrary file contents, against a reading of the rules done here on
// the whole file at once: the same lines in the same order, each record read just when the
// rules reach it, the end found where the data ends, "Input past end" after it. The lines are
// then written to a second file, which must hold each with CR LF, the end-of-file byte and
// whole records filled from the record before. Then the same again on a disk that holds
// records at hand after each it reads (as many as the input's length picks), which must give
// the same lines and file, and never take records beyond those at hand ahead of the rules.
// Last, with runs of lines copied from the input to the output between the lines read and
// written one by one, on a disk that may also take records written behind at hand: the same
// lines, counted and measured, no record read for them, and the same file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "errors/run_error.h"
#include "files/text_files.h"
#include "line_rules_model.h"
#include "platform/sim/simulated_pc.h"

namespace {

constexpr std::uint8_t cr = 0x0D;
constexpr std::uint8_t lf = 0x0A;
constexpr std::uint8_t endOfFile = 0x1A;
constexpr std::size_t record = 128;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "read_line: %s\n", what);
  std::abort();
}

std::vector<std::uint8_t> expectedFile(const std::vector<std::string>& lines) {
  std::vector<std::uint8_t> bytes;
  for (const auto& line : lines) {
    bytes.insert(bytes.end(), line.begin(), line.end());
    bytes.push_back(cr);
    bytes.push_back(lf);
  }
  bytes.push_back(endOfFile);
  const std::size_t used = bytes.size();
  bytes.resize((used + record - 1) / record * record, 0);
  if (bytes.size() > record) {
    for (std::size_t at = used; at < bytes.size(); ++at) {
      bytes[at] = bytes[at - record];
    }
  }
  return bytes;
}

}  // namespace

namespace {

void readAndWrite(const std::uint8_t* data, std::size_t size, std::uint32_t recordsAtHand,
                  bool inRuns, std::uint32_t writtenBehind = 0) {
  kvelit::platform::sim::Config config;
  config.recordsReadAhead = recordsAtHand;
  config.recordsWrittenBehind = writtenBehind;
  kvelit::platform::sim::SimulatedPc pc(config);
  pc.putFile("IN.TXT", std::vector<std::uint8_t>(data, data + size));
  kvelit::files::TextFiles files(pc, pc, pc.memory);
  files.openInput(1, "IN.TXT");
  files.openOutput(2, "OUT.TXT");

  const auto read = kvelit::model::readByTheRules(
      kvelit::model::deliverableBytes(std::vector<std::uint8_t>(data, data + size)));
  const auto& expected = read.lines;
  const auto recordsRead = [&files] { return files.find(1)->fcb.randomRecord; };
  std::vector<std::string> lines;
  // One block for every line, read and written as the split loop does.
  kvelit::files::LineBlock line;
  while (true) {
    if (inRuns) {
      const std::size_t mostLines = 1 + lines.size() % 13;
      const std::size_t mostBytes = (size * 7 + lines.size() * 31) % 2000;
      const std::uint32_t before = recordsRead();
      kvelit::files::LineRun run;
      files.copyLines(1, 2, mostLines, mostBytes, line, run);
      if (run.lines > mostLines || run.bytes > mostBytes ||
          run.lines > expected.size() - lines.size()) {
        fail("a run of copied lines past its limits or the file's lines");
      }
      std::size_t bytes = 0;
      for (std::size_t copied = 0; copied < run.lines; ++copied) {
        lines.push_back(expected[lines.size()]);
        bytes += lines.back().size();
      }
      if (bytes != run.bytes || (run.lines != 0 && line.text() != lines.back())) {
        fail("copied lines other than the lines read would be");
      }
      if (recordsRead() != before) {
        fail("a record read for copied lines");
      }
    }
    if (files.atEndOfFile(1) != 0) {
      break;
    }
    if (lines.size() == expected.size()) {
      fail("more lines than the file holds");
    }
    files.readLine(1, line);
    lines.emplace_back(line.text());
    if (lines.back() != expected[lines.size() - 1]) {
      fail("a line unlike the rules");
    }
    const std::uint32_t reached = read.recordsRead[lines.size() - 1];
    if (recordsAtHand == 0 ? recordsRead() != reached
                           : recordsRead() < reached || recordsRead() > reached + recordsAtHand) {
      fail("records read other than as the rules reach them");
    }
    files.writeLine(2, line);
  }
  if (lines.size() != expected.size()) {
    fail("the end found before the last line");
  }
  if (recordsAtHand == 0 && recordsRead() != read.recordsRead.back()) {
    fail("records read at the end other than as the rules reach it");
  }
  try {
    files.readLine(1);
    fail("a line past the end");
  } catch (const kvelit::runctl::RunError& e) {
    if (e.code() != kvelit::runctl::error::inputPastEnd) {
      fail("past the end, an error other than 62");
    }
  }
  files.closeAll();
  if (pc.openHandles() != 0) {
    fail("a file left open after closing all");
  }
  if (pc.file("IN.TXT") != std::vector<std::uint8_t>(data, data + size)) {
    fail("the input changed");
  }
  if (pc.file("OUT.TXT") != expectedFile(lines)) {
    fail("the written file is not the lines with CR LF, 1Ah and whole records");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto atHand = 1 + static_cast<std::uint32_t>(size % 70);
  readAndWrite(data, size, 0, false);
  readAndWrite(data, size, atHand, false);
  // The runs also on a disk with room for records written behind, which they take at hand.
  readAndWrite(data, size, atHand, true,
               size % 4 == 0 ? 1000 : static_cast<std::uint32_t>(size % 7));
  return 0;
}
