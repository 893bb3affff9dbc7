#pragma once
// A second reading of the line rules, applied one byte at a time to a whole file: what the
// text files' reader must give for it. Shared by the line-rule tests and the line-reader fuzz
// target, so that both check the reader against the same independent model.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvelit::model {

// The bytes a reader may deliver: the file made up to whole records of 128 with zero bytes,
// up to the first end-of-file byte.
inline std::vector<std::uint8_t> deliverableBytes(std::vector<std::uint8_t> image) {
  constexpr std::size_t record = 128;
  image.resize((image.size() + record - 1) / record * record, 0);
  for (std::size_t i = 0; i < image.size(); ++i) {
    if (image[i] == 0x1A) {
      image.resize(i);
      break;
    }
  }
  return image;
}

// The lines of deliverable bytes, each read after the end test: CR (not right after a stored
// LF) ends a line and takes an LF after it along; NUL is dropped; a line is complete at 255
// bytes. The end test finds the end where nothing but NUL bytes remain.
inline std::vector<std::string> linesByTheRules(const std::vector<std::uint8_t>& data) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (std::any_of(data.begin() + static_cast<std::ptrdiff_t>(at), data.end(),
                     [](std::uint8_t byte) { return byte != 0x00; })) {
    std::string line;
    bool afterStoredLineFeed = false;
    while (at < data.size()) {
      const std::uint8_t byte = data[at++];
      if (byte == 0x0D && !afterStoredLineFeed) {
        if (at < data.size() && data[at] == 0x0A) {
          ++at;
        }
        break;
      }
      afterStoredLineFeed = false;
      if (byte == 0x00) {
        continue;
      }
      line.push_back(static_cast<char>(byte));
      afterStoredLineFeed = byte == 0x0A;
      if (line.size() == 255) {
        break;
      }
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace kvelit::model
