#pragma once
// The PC character set (code page 437) and Unicode: every code has a glyph, the control range
// included, so the screen can show any byte the program writes.

#include <cstdint>
#include <optional>
#include <string>

namespace kvelit::platform::linux_host {

// The glyph of a code as the PC shows it; code 0 is a blank.
char32_t glyphOf(std::uint8_t code);
// The code whose glyph is `character`, if the PC character set has one.
std::optional<std::uint8_t> codeOf(char32_t character);
void appendUtf8(std::string& out, char32_t character);

}  // namespace kvelit::platform::linux_host
