#include "platform/linux/codeset/cp437_locale.h"

#include <iconv.h>
#include <langinfo.h>

#include <cctype>
#include <clocale>
#include <cwchar>

#include "platform/linux/codeset/cp437.h"

namespace kvelit::platform::linux_host {

namespace {

// Codes 0 to 31 and 127 to 255, each as the ASCII character that looks or reads most like its
// glyph: letters without their accents, lines and corners of the box glyphs as - | + and =,
// shades and blocks as #.
constexpr std::string_view lowFallbacks = " oO*****#o#**d**><|!PS-|^v><L-^v";
constexpr std::string_view highFallbacks =
    "^"                  // 7Fh, the house
    "CueaaaaceeeiiiAA"   // 80h
    "EaAooouuyOUcLYPf"   // 90h
    "aiounNao?--//!<>"   // A0h
    "###|++++++|+++++"   // B0h
    "++++-++++++++=++"   // C0h
    "+++++++++++#####"   // D0h
    "aBGpSsutFTOd8fen"   // E0h
    "=+><()/~o..vn2# ";  // F0h

bool namesUtf8(std::string_view codeset) {
  std::string folded;
  for (const char c : codeset) {
    if (c != '-' && c != '_') {
      folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return folded == "utf8";
}

// One conversion descriptor, closed on every way out.
class Converter {
 public:
  Converter(const char* to, const char* from) : descriptor_(::iconv_open(to, from)) {}
  ~Converter() {
    if (valid()) {
      ::iconv_close(descriptor_);
    }
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool valid() const { return descriptor_ != reinterpret_cast<iconv_t>(-1); }  // NOLINT

  // Converts `in` whole; the bytes, or nothing when some of it has no equivalent.
  std::optional<std::string> convert(std::string_view in) {
    ::iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    std::string input(in);
    std::array<char, 16> output{};
    char* inNext = input.data();
    std::size_t inLeft = input.size();
    char* outNext = output.data();
    std::size_t outLeft = output.size();
    if (::iconv(descriptor_, &inNext, &inLeft, &outNext, &outLeft) ==
            static_cast<std::size_t>(-1) ||
        inLeft != 0) {
      return std::nullopt;
    }
    return std::string(output.data(), static_cast<std::size_t>(outNext - output.data()));
  }

 private:
  iconv_t descriptor_;
};

std::string_view asWideBytes(const wchar_t& character) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): iconv reads bytes
  return {reinterpret_cast<const char*>(&character), sizeof character};
}

}  // namespace

char asciiFallbackOf(std::uint8_t code) {
  if (code < 0x20) {
    return lowFallbacks[code];
  }
  if (code < 0x7F) {
    return static_cast<char>(code);
  }
  return highFallbacks[code - 0x7FU];
}

LocaleCharset::LocaleCharset(std::string_view codeset) : utf8_(namesUtf8(codeset)) {
  const std::string name(codeset);
  Converter toSet(name.c_str(), "WCHAR_T");
  for (unsigned code = 0; code < glyphs_.size(); ++code) {
    const auto pcCode = static_cast<std::uint8_t>(code);
    Glyph& glyph = glyphs_[code];
    std::string bytes;
    if (utf8_) {
      appendUtf8(bytes, glyphOf(pcCode));
    } else if (const auto converted =
                   toSet.valid() ? toSet.convert(asWideBytes(static_cast<wchar_t>(glyphOf(pcCode))))
                                 : std::nullopt;
               converted && converted->size() == 1 &&
               static_cast<unsigned char>(converted->front()) >= 0x20 &&
               converted->front() != 0x7F) {
      bytes = *converted;  // a character of the set, one byte, one cell
    } else {
      bytes = std::string(1, asciiFallbackOf(pcCode));
    }
    glyph.length = static_cast<std::uint8_t>(bytes.size());
    bytes.copy(glyph.bytes.data(), bytes.size());
  }
}

}  // namespace kvelit::platform::linux_host
