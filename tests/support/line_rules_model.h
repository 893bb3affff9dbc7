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

// What the script's way of reading (the end test before every line) gives for deliverable bytes.
struct ReadByTheRules {
  std::vector<std::string> lines;
  // The records read so far (the random record number) after each line, and last after the end
  // test that finds the end. A byte is looked at only when the rules need it, and its record is
  // read then: the open reads the first; looking at the end of the data reads the record there,
  // which brings no data unless a 1Ah stands in it.
  std::vector<std::uint32_t> recordsRead;
};

// The lines of deliverable bytes, each read after the end test: CR (not right after a stored
// LF) ends a line and takes an LF after it along; NUL is dropped; a line is complete at 255
// bytes. The end test finds the end where nothing but NUL bytes remain.
inline ReadByTheRules readByTheRules(const std::vector<std::uint8_t>& data) {
  constexpr std::size_t record = 128;
  ReadByTheRules read;
  std::uint32_t records = 1;
  const auto lookAt = [&](std::size_t at) {
    records = std::max(records, static_cast<std::uint32_t>(at / record + 1));
  };
  std::size_t at = 0;
  while (true) {
    while (at < data.size() && data[at] == 0x00) {
      ++at;
    }
    lookAt(at);
    if (at == data.size()) {
      break;
    }
    std::string line;
    bool afterStoredLineFeed = false;
    while (true) {
      lookAt(at);
      if (at == data.size()) {
        break;
      }
      const std::uint8_t byte = data[at++];
      if (byte == 0x0D && !afterStoredLineFeed) {
        lookAt(at);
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
    read.lines.push_back(line);
    read.recordsRead.push_back(records);
  }
  read.recordsRead.push_back(records);
  return read;
}

inline std::vector<std::string> linesByTheRules(const std::vector<std::uint8_t>& data) {
  return readByTheRules(data).lines;
}

}  // namespace kvelit::model
