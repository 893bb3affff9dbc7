// The item rules over arbitrary typed lines: an item never longer than its line, and without
// the quote that opened it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/keyboard_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto item = kvelit::console::extractTextItem(line);
  if (item && item->size() > line.size()) {
    std::abort();
  }
  if (item && !item->empty() && line.find('"') == std::string_view::npos &&
      item->find(',') != std::string::npos) {
    std::abort();  // an unquoted item ends at the first comma
  }
  return 0;
}
