// The Linux join command of the user documentation, run on pieces the real program wrote: it
// gives back the input's lines with CR LF line ends, byte for byte.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "split_files.h"

namespace kvelit::e2e {
namespace {

// The documented command, as it stands in docs/using.md.
std::string documentedJoinCommand() {
  std::ifstream in(std::string(KVELIT_SOURCE_DIR) + "/docs/using.md");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("    perl ")) {
      return line.substr(4);
    }
  }
  return {};
}

TEST(SplitJoin, TheDocumentedCommandGivesBackTheLines) {
  const std::string join = documentedJoinCommand();
  ASSERT_FALSE(join.empty()) << "no join command in docs/using.md";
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
  folder.write("DATA.TXT", text + '\x1a');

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

}  // namespace
}  // namespace kvelit::e2e
