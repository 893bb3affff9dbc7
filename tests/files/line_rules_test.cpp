// The line reader against the line rules applied one byte at a time to the whole file, over
// many generated files rich in CR, LF, NUL and 1Ah bytes and in record and 255-byte edges.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "files_fixture.h"

namespace kvelit::files::testing {
namespace {

// The bytes a reader may deliver: the file made up to whole records with zeros, up to the
// first end-of-file byte.
Bytes deliverable(Bytes image) {
  image.resize(
      (image.size() + platform::recordSize - 1) / platform::recordSize * platform::recordSize, 0);
  for (std::size_t i = 0; i < image.size(); ++i) {
    if (image[i] == 0x1A) {
      image.resize(i);
    }
  }
  return image;
}

std::vector<std::string> linesByTheRules(const Bytes& data) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < data.size()) {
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

Bytes generatedFile(std::mt19937& random) {
  static const std::uint8_t often[] = {'a', 'b', 0x0D, 0x0A, 0x00, 0xFF};
  std::uniform_int_distribution<std::size_t> length(0, 700);
  std::uniform_int_distribution<int> kind(0, 99);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(often) - 1);
  std::uniform_int_distribution<std::size_t> run(1, 300);
  Bytes bytes;
  const std::size_t size = length(random);
  while (bytes.size() < size) {
    const int k = kind(random);
    if (k < 1) {
      bytes.push_back(0x1A);
    } else if (k < 10) {
      bytes.insert(bytes.end(), run(random), 'x');  // long lines, past 255 and record ends
    } else {
      bytes.push_back(often[pick(random)]);
    }
  }
  return bytes;
}

using LineRules = SimulatedFiles;

TEST_F(LineRules, GeneratedFilesReadAsTheRulesSay) {
  std::mt19937 random(20240531);
  for (int round = 0; round < 1500; ++round) {
    const Bytes image = generatedFile(random);
    const std::vector<std::string> expected = linesByTheRules(deliverable(image));
    pc.putFile("DATA.TXT", image);
    files.openInput(1, "DATA.TXT");
    std::vector<std::string> lines;
    while (files.atEndOfFile(1) == 0 && lines.size() <= expected.size()) {
      lines.push_back(files.readLine(1));
    }
    ASSERT_EQ(lines, expected) << "round " << round;
    ASSERT_EQ(errorOf([&] { files.readLine(1); }), runctl::error::inputPastEnd);
    files.closeFile(1);
  }
}

}  // namespace
}  // namespace kvelit::files::testing
