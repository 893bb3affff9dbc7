#pragma once
// A run of screen codes as the bytes that show their glyphs, for the drawing and the transcript.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/linux/codeset/cp437_locale.h"

namespace kvelit::platform::linux_host {

// The bytes of a glyph: one character of the set, four bytes at most as UTF-8 has it.
inline constexpr std::size_t longestGlyph = 4;

// Appends the bytes of the glyph of each item's code, `codeOf(item)`, to `sink`. The string
// grows once for the whole run: a row is some dozens of cells, and appending each cell's bytes
// on their own would cost more than all the rest of writing the row.
template <typename Item, typename CodeOf>
void appendGlyphs(const LocaleCharset& charset, std::span<const Item> items, CodeOf codeOf,
                  std::string& sink) {
  const std::size_t start = sink.size();
  sink.resize(start + items.size() * longestGlyph);
  char* next = sink.data() + start;
  for (const Item& item : items) {
    const std::string_view bytes = charset.bytesOf(codeOf(item));
    if (bytes.size() == 1) {
      *next++ = bytes.front();  // ASCII, and every glyph of a set of one byte a character
    } else {
      next = std::copy(bytes.begin(), bytes.end(), next);
    }
  }
  sink.resize(static_cast<std::size_t>(next - sink.data()));
}

inline void appendGlyphs(const LocaleCharset& charset, std::span<const std::uint8_t> codes,
                         std::string& sink) {
  appendGlyphs(
      charset, codes, [](std::uint8_t code) { return code; }, sink);
}

}  // namespace kvelit::platform::linux_host
