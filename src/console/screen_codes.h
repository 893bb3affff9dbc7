#pragma once
// The character codes the screen acts on instead of writing them.

#include <cstdint>

namespace kvelit::console::code {

inline constexpr std::uint8_t bell = 7;
inline constexpr std::uint8_t lineFeed = 10;
inline constexpr std::uint8_t formFeed = 12;
inline constexpr std::uint8_t carriageReturn = 13;
inline constexpr std::uint8_t cursorRight = 28;
inline constexpr std::uint8_t cursorLeft = 29;

// False for the codes putScreenChar acts on; every other code is a glyph.
constexpr bool writtenAsGlyph(std::uint8_t code) {
  return code != bell && code != lineFeed && code != formFeed && code != carriageReturn &&
         code != cursorRight && code != cursorLeft;
}

}  // namespace kvelit::console::code
