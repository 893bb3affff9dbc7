#pragma once
// Turns the bytes a terminal sends for its keys into PC keys. Knows the sequences of the
// xterm family (xterm, VTE, kitty, tmux, screen, rxvt) and of the Linux console in their
// common variants; a sequence it does not know is swallowed whole. Text arrives as UTF-8 and
// becomes the PC character set; a character the PC set lacks is dropped.
//
// A lone Esc cannot be told from the start of a sequence until a short time has passed with no
// further byte: the caller waits `escapeTimeout` while `waitingForMore()` and then calls
// `timeOut()`.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keyboard_bios.h"

namespace kvelit::platform::linux_host {

class KeyDecoder {
 public:
  static constexpr std::chrono::milliseconds escapeTimeout{30};

  // `eraseCharacter` is the terminal's erase character (its Backspace key).
  explicit KeyDecoder(std::uint8_t eraseCharacter = 0x7F) : erase_(eraseCharacter) {}

  void feed(std::string_view bytes);
  void feed(std::uint8_t byte);
  bool waitingForMore() const { return !held_.empty(); }
  // No more bytes came in time: what is held was typed as it stands.
  void timeOut();

  bool hasKey() const { return !keys_.empty(); }
  std::optional<Key> takeKey();

 private:
  enum class Held : std::uint8_t { nothing, escape, csi, linuxFunction, ss3, utf8 };

  void startWith(std::uint8_t byte);
  void continueEscape(std::uint8_t byte);
  void continueCsi(std::uint8_t byte);
  void continueSs3(std::uint8_t byte);
  void continueUtf8(std::uint8_t byte);
  void finishCsi(char final);
  void finishSs3(char final);
  void drop();
  void push(Key key) { keys_.push_back(key); }

  std::uint8_t erase_;
  Held state_ = Held::nothing;
  std::string held_;  // the bytes of the unfinished sequence or character
  std::size_t utf8Length_ = 0;
  std::deque<Key> keys_;
};

}  // namespace kvelit::platform::linux_host
