#pragma once
// Turns the bytes a terminal sends for its keys into PC keys. The sequences it knows are the
// rows of key_sequences.cpp; a sequence it does not know is swallowed whole. Esc followed by a
// character in the same read is Alt with that character's key, as terminals send Alt. Text
// arrives in
// the locale's character set and becomes the PC character set; a character the PC set lacks
// is the `pc::untypable` key, which the line editor refuses like any key it does not know.
//
// A lone Esc cannot be told from the start of a sequence until a short time has passed with no
// further byte: the caller waits `escapeTimeout` while `waitingForMore()` and then calls
// `timeOut()`. The wait is long enough for the rest of a sequence that a slow link delivers in
// pieces, and short enough that a lone Esc still acts at once to the eye.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/keyboard_bios.h"
#include "platform/linux/keys/typed_characters.h"

namespace kvelit::platform::linux_host {

class KeyDecoder {
 public:
  static constexpr std::chrono::milliseconds escapeTimeout{100};

  // `eraseCharacter` is the terminal's erase character (its Backspace key); `characters` reads
  // text in the locale's character set.
  explicit KeyDecoder(std::uint8_t eraseCharacter = 0x7F,
                      TypedCharacters characters = TypedCharacters("UTF-8"))
      : erase_(eraseCharacter), characters_(std::move(characters)) {}

  // The bytes of one read from the terminal.
  void feed(std::string_view bytes);
  // One byte, within a read.
  void feed(std::uint8_t byte);
  bool waitingForMore() const { return state_ != Held::nothing || characters_.holding(); }
  // No more bytes came in time: what is held was typed as it stands.
  void timeOut();

  bool hasKey() const { return !keys_.empty(); }
  std::optional<Key> takeKey();

 private:
  enum class Held : std::uint8_t { nothing, escape, csi, linuxFunction, ss3 };

  void startWith(std::uint8_t byte);
  void continueCharacter(std::uint8_t byte);
  void continueEscape(std::uint8_t byte);
  void continueCsi(std::uint8_t byte);
  void continueSs3(std::uint8_t byte);
  void finishSequence();
  void drop();
  void push(Key key) { keys_.push_back(key); }

  std::uint8_t erase_;
  TypedCharacters characters_;
  Held state_ = Held::nothing;
  std::string held_;      // the bytes of the unfinished sequence
  bool withAlt_ = false;  // the character being read came right after an Esc
  // The Esc held ended a read: a terminal sends Alt with a key in one write, so a character in
  // a later read was typed after a lone Esc. The rest of a sequence may still follow.
  bool escapeEndedRead_ = false;
  std::deque<Key> keys_;
};

}  // namespace kvelit::platform::linux_host
