#pragma once
// The PC's glyphs in the character set of the user's locale. A UTF-8 locale shows every glyph
// as it is; any other set shows the glyphs it has (the Latin letters of ISO-8859-1, say) and
// the nearest ASCII character for the rest, so each cell is still one character and no byte
// the terminal cannot read is written. (Typed bytes go the other way in typed_characters.h.)

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvelit::platform::linux_host {

class LocaleCharset {
 public:
  // For a character set by its name as nl_langinfo(CODESET) gives it; a set the system cannot
  // convert to is taken as ASCII.
  explicit LocaleCharset(std::string_view codeset = "UTF-8");

  bool isUtf8() const { return utf8_; }
  // The bytes that show the glyph of `code`: one character of the set, one cell wide.
  std::string_view bytesOf(std::uint8_t code) const {
    const Glyph& glyph = glyphs_[code];
    return {glyph.bytes.data(), glyph.length};
  }

 private:
  struct Glyph {
    std::array<char, 4> bytes{};
    std::uint8_t length = 0;
  };
  bool utf8_ = true;
  std::array<Glyph, 256> glyphs_{};
};

// The nearest printable ASCII character to the glyph of `code`.
char asciiFallbackOf(std::uint8_t code);

}  // namespace kvelit::platform::linux_host
