#pragma once
// Characters typed at the terminal or piped in, in the character set of the user's locale
// (nl_langinfo(CODESET) of LC_CTYPE), turned into bytes of the PC character set. The bytes of a
// character arrive one by one, as reads deliver them; the C library's converter (iconv) knows
// every set the locale can name, multibyte ones included.

#include <iconv.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kvelit::platform::linux_host {

class TypedCharacters {
 public:
  enum class Kind : std::uint8_t {
    unfinished,  // the byte is part of a character still to be completed
    character,   // a character is complete: `code` is its PC byte
    untypable,   // a character the PC set lacks, or a byte that is no character of the set
    notTaken,    // the byte cut short the character before it and is no part of one: the
                 // caller reads it as it would any byte outside a character
  };
  struct Outcome {
    Kind kind = Kind::unfinished;
    std::uint8_t code = 0;
  };

  // An unknown set name is read as UTF-8.
  explicit TypedCharacters(std::string_view codeset = "UTF-8");
  ~TypedCharacters();
  TypedCharacters(TypedCharacters&& other) noexcept;
  TypedCharacters& operator=(TypedCharacters&& other) noexcept;
  TypedCharacters(const TypedCharacters&) = delete;
  TypedCharacters& operator=(const TypedCharacters&) = delete;

  // The next byte of a character, or the first byte of one. The caller gives the bytes 80h to
  // FFh, and every byte from 20h on while `holding()` (some sets continue a character with
  // bytes below 80h).
  Outcome feed(std::uint8_t byte);
  // Part of a character is held, waiting for the rest.
  bool holding() const { return !held_.empty(); }
  // The held part was cut short (a control byte, or no more input came): it is dropped.
  void drop() { held_.clear(); }

 private:
  enum class Conversion : std::uint8_t { complete, incomplete, invalid };
  Conversion convert(char32_t& character);

  iconv_t converter_;
  std::string held_;
};

}  // namespace kvelit::platform::linux_host
