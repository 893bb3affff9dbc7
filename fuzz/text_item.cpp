// The item rules over arbitrary typed lines, against a reading of the rules done here one
// character at a time: the same item, or the same refusal.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "console/keyboard_entry.h"

namespace {

// A carriage return does not count, so one after a closing quote refuses the line.
bool separator(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// A line that ends inside the quotes still gives its item, and an empty or blank line gives an
// empty one, not a refusal.
std::optional<std::string> referenceItem(std::string_view line) {
  enum class State { leading, quoted, afterQuote, plain };
  State state = State::leading;
  std::string item;
  for (const char c : line) {
    switch (state) {
      case State::leading:
        if (separator(c)) {
          break;
        }
        if (c == '"') {
          state = State::quoted;
          break;
        }
        // Falls through so that the first character gets the comma test too: ",A" is refused.
        state = State::plain;
        [[fallthrough]];
      case State::plain:
        if (c == ',') {
          return std::nullopt;
        }
        // A quote mark after the first character is kept as text, as in A"B.
        item += c;
        break;
      case State::quoted:
        if (c == '"') {
          state = State::afterQuote;
        } else {
          item += c;
        }
        break;
      case State::afterQuote:
        if (!separator(c)) {
          return std::nullopt;
        }
        break;
    }
  }
  // Only a plain item loses its trailing blanks, and tabs stay; blanks within quotes are part of
  // the item.
  if (state == State::plain) {
    while (!item.empty() && item.back() == ' ') {
      item.pop_back();
    }
  }
  return item;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  // An empty item and a refusal compare as different.
  if (kvelit::console::extractTextItem(line) != referenceItem(line)) {
    std::fprintf(stderr, "text_item: an item or refusal unlike the rules\n");
    std::abort();
  }
  return 0;
}
