// The item rules: a typed line must hold exactly one text item.

#include "console/keyboard_entry.h"

namespace kvelit::console {

namespace {

constexpr char quote = '"';
constexpr char comma = ',';

bool isSeparatorSpace(char character) {
  return character == ' ' || character == '\t' || character == '\n';
}

std::size_t skipSpace(std::string_view line, std::size_t at) {
  while (at < line.size() && isSeparatorSpace(line[at])) {
    ++at;
  }
  return at;
}

}  // namespace

std::optional<std::string> extractTextItem(std::string_view line) {
  const auto start = skipSpace(line, 0);
  if (start < line.size() && line[start] == quote) {
    const auto closing = line.find(quote, start + 1);
    if (closing == std::string_view::npos) {
      return std::string(line.substr(start + 1));
    }
    if (skipSpace(line, closing + 1) != line.size()) {
      return std::nullopt;
    }
    return std::string(line.substr(start + 1, closing - start - 1));
  }
  const auto stop = line.find(comma, start);
  if (stop != std::string_view::npos) {
    return std::nullopt;  // a second item follows, even an empty one
  }
  auto item = line.substr(start);
  while (!item.empty() && item.back() == ' ') {
    item.remove_suffix(1);
  }
  return std::string(item);
}

}  // namespace kvelit::console
