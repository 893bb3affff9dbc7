#pragma once
// The keys of a PC keyboard by name: the scan codes the keyboard BIOS reports and the key words
// (character code and scan code) of the keys the program tells apart. Every keyboard of the
// system speaks this one vocabulary: the Linux host's key decoder, the simulated PC's scripted
// keys and the line editor.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/keyboard_bios.h"

namespace kvelit::platform::pc {

// Scan codes (US layout, the enhanced keyboard's numbering).
namespace scan {
inline constexpr std::uint8_t escape = 0x01;
inline constexpr std::uint8_t backspace = 0x0E;
inline constexpr std::uint8_t tab = 0x0F;
inline constexpr std::uint8_t enter = 0x1C;
inline constexpr std::uint8_t f1 = 0x3B;  // F1 to F10 follow one another, to 44h
inline constexpr std::uint8_t f10 = 0x44;
inline constexpr std::uint8_t home = 0x47;
inline constexpr std::uint8_t up = 0x48;
inline constexpr std::uint8_t pageUp = 0x49;
inline constexpr std::uint8_t left = 0x4B;
inline constexpr std::uint8_t right = 0x4D;
inline constexpr std::uint8_t end = 0x4F;
inline constexpr std::uint8_t down = 0x50;
inline constexpr std::uint8_t pageDown = 0x51;
inline constexpr std::uint8_t insert = 0x52;
inline constexpr std::uint8_t del = 0x53;
inline constexpr std::uint8_t ctrlLeft = 0x73;
inline constexpr std::uint8_t ctrlRight = 0x74;
inline constexpr std::uint8_t ctrlEnd = 0x75;
inline constexpr std::uint8_t ctrlPageDown = 0x76;
inline constexpr std::uint8_t ctrlHome = 0x77;
inline constexpr std::uint8_t altTab = 0xA5;
// No key of the keyboard has this code: the key word of a character the PC cannot type.
inline constexpr std::uint8_t none = 0xFF;
}  // namespace scan

// The key words of single keys.
inline constexpr Key enter{0x0D, scan::enter};
inline constexpr Key escape{0x1B, scan::escape};
inline constexpr Key backspace{0x08, scan::backspace};
inline constexpr Key tab{0x09, scan::tab};
inline constexpr Key ctrlC{0x03, 0x2E};
inline constexpr Key shiftTab{0x00, scan::tab};
// A character typed on the host that the PC character set lacks (or bytes that are no character
// at all). It is an extended key no keyboard has, so the line editor refuses it with its warble
// as it refuses every extended key it does not know.
inline constexpr Key untypable{0x00, scan::none};

// The extended keys that change their scan code with Ctrl, Alt or Shift.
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
  del,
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

// Modifier bits. Their values are those of the xterm family's modifier parameter less one, so a
// terminal's parameter is read as it stands.
namespace modifier {
inline constexpr unsigned shift = 1;
inline constexpr unsigned alt = 2;
inline constexpr unsigned ctrl = 4;
}  // namespace modifier

// The key word of an extended key; Ctrl wins over Alt, Alt over Shift.
Key extendedKey(NamedKey key, unsigned modifiers = 0);
NamedKey functionKey(int number);  // 1 to 12

// The key that types byte `code` on a US keyboard: printable characters with the scan code of
// their key, control codes as Ctrl with a letter, 00h as Ctrl-2 (an extended key), 08h
// Backspace, 09h Tab, 0Dh Enter, 1Bh Esc, 7Fh Ctrl-Backspace. Codes from 80h on have no key of
// their own and carry scan code 0.
Key keyForByte(std::uint8_t code);

// Alt held with the key that types `code`: the extended key the BIOS reports (Alt with a letter
// gives the letter's scan code and character 0). A code no key types with Alt is `untypable`.
Key altKeyForByte(std::uint8_t code);

// Extended keys by the names tests and tools use for them: "Left", "Right", "Up", "Down",
// "Home", "End", "Ins", "Del", "PgUp", "PgDn", "CtrlLeft", "CtrlRight", "CtrlHome", "CtrlEnd",
// "CtrlPgDn", "F1" to "F10".
std::optional<Key> extendedKeyNamed(std::string_view name);

}  // namespace kvelit::platform::pc
