// The Linux join command of the user documentation, run on pieces the real program wrote: for
// a DOS text file of ordinary lines it gives back the input byte for byte (up to its end byte,
// where it has one).

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "split_files.h"

namespace kvelit::e2e {
namespace {

// The documented command, as it stands in README.md.
std::string documentedJoinCommand() {
  std::ifstream in(std::string(KVELIT_SOURCE_DIR) + "/README.md");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("    perl ")) {
      return line.substr(4);
    }
  }
  return {};
}

struct JoinCase {
  const char* name;
  bool endByte;  // the input ends with 1Ah; without it, its length is no whole number of records
};

class SplitJoin : public ::testing::TestWithParam<JoinCase> {};

TEST_P(SplitJoin, TheDocumentedCommandGivesBackTheInput) {
  const std::string join = documentedJoinCommand();
  ASSERT_FALSE(join.empty()) << "no join command in README.md";
  ASSERT_NE(join.find("DATA."), std::string::npos);
  ASSERT_NE(join.find("> ALLOFIT.FIL"), std::string::npos);

  TemporaryDirectory folder;
  // Lines of varied lengths, empty ones among them, up to 254 characters (a line of 255 is
  // read as that line and an empty one): enough for four pieces, whose padding repeats bytes of
  // the records before it.
  std::vector<std::string> lines;
  lines.reserve(700);
  for (int n = 0; n < 700; ++n) {
    lines.push_back(numberedLines(1, static_cast<std::size_t>(n * 37 % 255)).front());
  }
  const std::string text = withLineEnds(lines, 0, lines.size());
  ASSERT_NE(text.size() % 128, 0U);
  folder.write("DATA.TXT", GetParam().endByte ? text + '\x1a' : text);

  const auto split = runShell(
      folder.path(), "printf 'DATA\\nTXT\\n\\n' | " + shellWord(KVELIT_BINARY) + " > /dev/null");
  ASSERT_EQ(split.status, 0);
  ASSERT_TRUE(std::filesystem::exists(folder.path() / "DATA.004"));

  const auto joined = runShell(folder.path(), join);
  ASSERT_EQ(joined.status, 0);
  const std::string result = folder.read("ALLOFIT.FIL").value_or("");
  EXPECT_EQ(result.size(), text.size());
  EXPECT_TRUE(result == text) << "the joined file differs from the input's lines";
}

INSTANTIATE_TEST_SUITE_P(Inputs, SplitJoin,
                         ::testing::Values(JoinCase{"WithEndByte", true},
                                           JoinCase{"WrittenOnLinuxWithoutEndByte", false}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kvelit::e2e
