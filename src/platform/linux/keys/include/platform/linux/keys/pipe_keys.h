#pragma once
// Keys from input that is not a terminal (a pipe or a file): each byte is a key of its own, with
// no key sequences. A line end (CR, LF or CR LF) is Enter, 03h the break key, and text is read
// in the locale's character set as typed text is; a character the PC set lacks is the
// `pc::untypable` key. A zero byte is the key Ctrl-2 (character 0, scan code 03h), which the
// line editor refuses; it is no prefix: the byte after it is a key of its own.

#include <cstdint>
#include <deque>
#include <string_view>
#include <utility>

#include "platform/keyboard_bios.h"
#include "platform/linux/keys/typed_characters.h"

namespace kvelit::platform::linux_host {

class PipeKeys {
 public:
  explicit PipeKeys(TypedCharacters characters = TypedCharacters("UTF-8"))
      : characters_(std::move(characters)) {}

  void feed(std::string_view bytes, std::deque<Key>& keys);
  // The input has ended: a character cut short is dropped.
  void end() { characters_.drop(); }

 private:
  void feedByte(std::uint8_t byte, std::deque<Key>& keys);
  void feedOutsideCharacter(std::uint8_t byte, std::deque<Key>& keys);

  TypedCharacters characters_;
  bool afterCarriageReturn_ = false;  // a line feed right after it belongs to the same Enter
};

}  // namespace kvelit::platform::linux_host
