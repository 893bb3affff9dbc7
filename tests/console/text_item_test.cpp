// The item rules: which typed lines hold exactly one text item, and what it is.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "console/keyboard_entry.h"

namespace kvelit::console {
namespace {

struct ItemCase {
  std::string line;
  std::optional<std::string> item;  // nothing: the line is refused
};

std::ostream& operator<<(std::ostream& out, const ItemCase& item) {
  return out << "[" << item.line << "]";
}

class ExtractTextItem : public ::testing::TestWithParam<ItemCase> {};

TEST_P(ExtractTextItem, GivesTheOneItemOrRefusesTheLine) {
  EXPECT_EQ(extractTextItem(GetParam().line), GetParam().item)
      << "line [" << GetParam().line << "]";
}

const auto refused = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Lines, ExtractTextItem,
    ::testing::Values(ItemCase{"ABC", "ABC"}, ItemCase{"", ""}, ItemCase{"     ", ""},
                      ItemCase{" \t\n ", ""},
                      // leading blanks, tabs and line feeds go; only trailing blanks go
                      ItemCase{"   ab c   ", "ab c"}, ItemCase{"\t\nab", "ab"},
                      ItemCase{"ab\t", "ab\t"}, ItemCase{"a\"b", "a\"b"},
                      // quoted items keep their blanks and may hold commas
                      ItemCase{"\" a b \"", " a b "}, ItemCase{"  \"x, y\"  \t", "x, y"},
                      ItemCase{"\"open to the end ", "open to the end "}, ItemCase{"\"\"", ""},
                      ItemCase{"\"", ""},
                      // anything but blanks after the closing quote refuses the line
                      ItemCase{"\"ab\" c", refused}, ItemCase{"\"ab\",", refused},
                      ItemCase{"\"ab\"\"", refused},
                      // a comma outside quotes means more than one item
                      ItemCase{"a,b", refused}, ItemCase{",", refused}, ItemCase{"ab,", refused},
                      ItemCase{"  ,  ", refused}, ItemCase{"ab \"c,d\"", refused}));

}  // namespace
}  // namespace kvelit::console
