#pragma once
// A run of screen codes as the bytes that show their glyphs, for the drawing and the transcript.

#include <cstdint>
#include <span>
#include <string>

#include "platform/linux/codeset/cp437_locale.h"

namespace kvelit::platform::linux_host {

// Appends the bytes of each glyph of `codes` to `sink`. The string grows once for the whole
// run: a row is some dozens of cells, and appending each cell's bytes on their own would cost
// more than all the rest of writing the row.
void appendGlyphs(const LocaleCharset& charset, std::span<const std::uint8_t> codes,
                  std::string& sink);

}  // namespace kvelit::platform::linux_host
