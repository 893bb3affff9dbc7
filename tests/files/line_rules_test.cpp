// The line reader against the line rules applied one byte at a time to the whole file, over
// many generated files rich in CR, LF, NUL and 1Ah bytes and in record and 255-byte edges.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "files_fixture.h"
#include "line_rules_model.h"

namespace kvelit::files::testing {
namespace {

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

// Records are read only as the rules reach them, never ahead: the record number after each line
// is that of reading byte by byte.
TEST_F(LineRules, GeneratedFilesReadAsTheRulesSay) {
  std::mt19937 random(20240531);
  for (int round = 0; round < 1500; ++round) {
    const Bytes image = generatedFile(random);
    const model::ReadByTheRules expected = model::readByTheRules(model::deliverableBytes(image));
    pc.putFile("DATA.TXT", image);
    files.openInput(1, "DATA.TXT");
    std::vector<std::string> lines;
    std::vector<std::uint32_t> recordsRead;
    while (files.atEndOfFile(1) == 0 && lines.size() <= expected.lines.size()) {
      lines.push_back(files.readLine(1));
      recordsRead.push_back(recordNumber(1));
    }
    recordsRead.push_back(recordNumber(1));
    ASSERT_EQ(lines, expected.lines) << "round " << round;
    ASSERT_EQ(recordsRead, expected.recordsRead) << "round " << round;
    ASSERT_EQ(errorOf([&] { files.readLine(1); }), error::inputPastEnd);
    files.closeFile(1);
  }
}

}  // namespace
}  // namespace kvelit::files::testing
