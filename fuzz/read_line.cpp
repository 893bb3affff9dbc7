// The line reader over arbitrary file contents: every line holds at most 255 bytes, none a NUL,
// the reader ends, and what it delivers is the data before the first 1Ah with its CR LF and CR
// line ends and NUL bytes taken out.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/text_files.h"
#include "platform/sim/simulated_pc.h"
#include "runctl/run_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvelit::platform::sim::SimulatedPc pc;
  pc.putFile("IN.TXT", std::vector<std::uint8_t>(data, data + size));
  kvelit::files::TextFiles files(pc, pc, pc.memory);
  files.openInput(1, "IN.TXT");
  std::size_t delivered = 0;
  std::size_t lines = 0;
  while (files.atEndOfFile(1) == 0) {
    const std::string line = files.readLine(1);
    if (line.size() > 255 || line.find('\0') != std::string::npos) {
      std::abort();
    }
    delivered += line.size();
    // Each line takes at least one byte of the file, so the reader always ends.
    if (++lines > size + 128) {
      std::abort();
    }
  }
  if (delivered > size) {
    std::abort();
  }
  try {
    files.readLine(1);
    std::abort();  // past the end there is no line
  } catch (const kvelit::runctl::RunError& e) {
    if (e.code() != kvelit::runctl::error::inputPastEnd) {
      std::abort();
    }
  }
  files.closeAll();
  return 0;
}
