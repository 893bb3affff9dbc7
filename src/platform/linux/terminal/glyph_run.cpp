#include "glyph_run.h"

#include <algorithm>

namespace kvelit::platform::linux_host {

namespace {
// The bytes of a glyph: one character of the set, four bytes at most as UTF-8 has it.
constexpr std::size_t longestGlyph = 4;
}  // namespace

void appendGlyphs(const LocaleCharset& charset, std::span<const std::uint8_t> codes,
                  std::string& sink) {
  const std::size_t start = sink.size();
  sink.resize(start + codes.size() * longestGlyph);
  char* next = sink.data() + start;
  for (const std::uint8_t code : codes) {
    const std::string_view bytes = charset.bytesOf(code);
    if (bytes.size() == 1) {
      *next++ = bytes.front();  // ASCII, and every glyph of a set of one byte a character
    } else {
      next = std::copy(bytes.begin(), bytes.end(), next);
    }
  }
  sink.resize(static_cast<std::size_t>(next - sink.data()));
}

}  // namespace kvelit::platform::linux_host
