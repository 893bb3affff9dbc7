#pragma once
// The keys of a PC keyboard as the keyboard BIOS reports them: a character code and a scan
// code, with character 0 for the extended keys (cursor and function keys).

#include <cstdint>

#include "platform/keyboard_bios.h"

namespace kvelit::platform::linux_host {

// The extended keys, each with the scan codes it gives alone and with Ctrl, Alt or Shift held.
enum class NamedKey : std::uint8_t {
  up,
  down,
  left,
  right,
  home,
  end,
  pageUp,
  pageDown,
  insert,
  remove,
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
};

// Modifier bits as terminals number them in their key sequences (the parameter less one).
namespace modifier {
inline constexpr unsigned shift = 1;
inline constexpr unsigned alt = 2;
inline constexpr unsigned ctrl = 4;
}  // namespace modifier

Key extendedKey(NamedKey key, unsigned modifiers = 0);
NamedKey functionKey(int number);  // 1 to 12

// The key that types byte `code` on a US keyboard: printable characters with the scan code of
// their key, control codes as Ctrl with a letter, 08h Backspace, 09h Tab, 0Dh Enter, 1Bh Esc,
// 7Fh Ctrl-Backspace. Codes from 80h on have no key of their own and carry scan code 0.
Key keyForByte(std::uint8_t code);

namespace pc {
inline constexpr Key enter{0x0D, 0x1C};
inline constexpr Key escape{0x1B, 0x01};
inline constexpr Key backspace{0x08, 0x0E};
inline constexpr Key ctrlC{0x03, 0x2E};
inline constexpr Key shiftTab{0x00, 0x0F};
}  // namespace pc

}  // namespace kvelit::platform::linux_host
