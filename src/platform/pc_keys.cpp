#include "platform/pc_keys.h"

#include <array>
#include <utility>

namespace kvelit::platform::pc {

namespace {

struct ScanCodes {
  std::uint8_t plain;
  std::uint8_t ctrl;
  std::uint8_t alt;
  std::uint8_t shift;
};

// In the order of NamedKey. Shift does not change the cursor keys' codes on a PC.
constexpr std::array<ScanCodes, 22> scanCodes{{
    {scan::up, 0x8D, 0x98, scan::up},
    {scan::down, 0x91, 0xA0, scan::down},
    {scan::left, scan::ctrlLeft, 0x9B, scan::left},
    {scan::right, scan::ctrlRight, 0x9D, scan::right},
    {scan::home, scan::ctrlHome, 0x97, scan::home},
    {scan::end, scan::ctrlEnd, 0x9F, scan::end},
    {scan::pageUp, 0x84, 0x99, scan::pageUp},
    {scan::pageDown, scan::ctrlPageDown, 0xA1, scan::pageDown},
    {scan::insert, 0x92, 0xA2, scan::insert},
    {scan::del, 0x93, 0xA3, scan::del},
    {scan::f1, 0x5E, 0x68, 0x54},  // F1
    {0x3C, 0x5F, 0x69, 0x55},
    {0x3D, 0x60, 0x6A, 0x56},
    {0x3E, 0x61, 0x6B, 0x57},
    {0x3F, 0x62, 0x6C, 0x58},
    {0x40, 0x63, 0x6D, 0x59},
    {0x41, 0x64, 0x6E, 0x5A},
    {0x42, 0x65, 0x6F, 0x5B},
    {0x43, 0x66, 0x70, 0x5C},
    {scan::f10, 0x67, 0x71, 0x5D},  // F10
    {0x85, 0x89, 0x8B, 0x87},       // F11
    {0x86, 0x8A, 0x8C, 0x88},       // F12
}};

// Scan codes of the keys that type the printable characters 20h to 7Eh.
constexpr std::array<std::uint8_t, 95> printableScanCodes{
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};

// The digit row with Alt: 1 to 9, 0, - and = give 78h to 83h instead of their own codes.
constexpr std::uint8_t firstDigitRowKey = 0x02;
constexpr std::uint8_t lastDigitRowKey = 0x0D;
constexpr std::uint8_t altDigitRow = 0x78;

struct NamedExtendedKey {
  std::string_view name;
  NamedKey key;
  unsigned modifiers;
};

constexpr std::array<NamedExtendedKey, 25> extendedKeyNames{{
    {"Left", NamedKey::left, 0},
    {"Right", NamedKey::right, 0},
    {"Up", NamedKey::up, 0},
    {"Down", NamedKey::down, 0},
    {"Home", NamedKey::home, 0},
    {"End", NamedKey::end, 0},
    {"Ins", NamedKey::insert, 0},
    {"Del", NamedKey::del, 0},
    {"PgUp", NamedKey::pageUp, 0},
    {"PgDn", NamedKey::pageDown, 0},
    {"CtrlLeft", NamedKey::left, modifier::ctrl},
    {"CtrlRight", NamedKey::right, modifier::ctrl},
    {"CtrlHome", NamedKey::home, modifier::ctrl},
    {"CtrlEnd", NamedKey::end, modifier::ctrl},
    {"CtrlPgDn", NamedKey::pageDown, modifier::ctrl},
    {"F1", NamedKey::f1, 0},
    {"F2", NamedKey::f2, 0},
    {"F3", NamedKey::f3, 0},
    {"F4", NamedKey::f4, 0},
    {"F5", NamedKey::f5, 0},
    {"F6", NamedKey::f6, 0},
    {"F7", NamedKey::f7, 0},
    {"F8", NamedKey::f8, 0},
    {"F9", NamedKey::f9, 0},
    {"F10", NamedKey::f10, 0},
}};

}  // namespace

Key extendedKey(NamedKey key, unsigned modifiers) {
  const ScanCodes& codes = scanCodes[static_cast<std::size_t>(key)];
  std::uint8_t code = codes.plain;
  if ((modifiers & modifier::ctrl) != 0) {
    code = codes.ctrl;
  } else if ((modifiers & modifier::alt) != 0) {
    code = codes.alt;
  } else if ((modifiers & modifier::shift) != 0) {
    code = codes.shift;
  }
  return Key{0, code};
}

NamedKey functionKey(int number) {
  return static_cast<NamedKey>(static_cast<int>(NamedKey::f1) + number - 1);
}

Key keyForByte(std::uint8_t code) {
  switch (code) {
    case 0x00:
      return Key{0x00, 0x03};  // Ctrl-2 (Ctrl-@): the extended key NUL
    case 0x08:
      return backspace;
    case 0x09:
      return tab;
    case 0x0A:
      return Key{0x0A, 0x24};  // Ctrl-J
    case 0x0D:
      return enter;
    case 0x1B:
      return escape;
    case 0x1C:
      return Key{0x1C, 0x2B};  // Ctrl-backslash
    case 0x1D:
      return Key{0x1D, 0x1B};  // Ctrl-]
    case 0x1E:
      return Key{0x1E, 0x07};  // Ctrl-^
    case 0x1F:
      return Key{0x1F, 0x0C};  // Ctrl-_
    case 0x7F:
      return Key{0x7F, scan::backspace};  // Ctrl-Backspace
    default:
      break;
  }
  if (code < 0x20) {  // Ctrl with a letter: the letter's key
    return Key{code, printableScanCodes[code + 0x40U - 0x20U]};
  }
  if (code < 0x7F) {
    return Key{code, printableScanCodes[code - 0x20U]};
  }
  return Key{code, 0};
}

Key altKeyForByte(std::uint8_t code) {
  switch (code) {
    case 0x08:
    case 0x7F:
      return Key{0, scan::backspace};
    case 0x09:
      return Key{0, scan::altTab};
    case 0x0D:
      return Key{0, scan::enter};
    case 0x1B:
      return Key{0, scan::escape};
    case 0x20:
      return Key{0x20, 0x39};  // the space bar types its blank even with Alt
    default:
      break;
  }
  if (code == 0 || code >= 0x7F || (code >= 0x1C && code < 0x20)) {
    return untypable;
  }
  const std::uint8_t key = keyForByte(code).scanCode;  // Ctrl and Shift do not change it
  if (key >= firstDigitRowKey && key <= lastDigitRowKey) {
    return Key{0, static_cast<std::uint8_t>(altDigitRow + key - firstDigitRowKey)};
  }
  return Key{0, key};
}

std::optional<Key> extendedKeyNamed(std::string_view name) {
  for (const auto& entry : extendedKeyNames) {
    if (entry.name == name) {
      return extendedKey(entry.key, entry.modifiers);
    }
  }
  return std::nullopt;
}

}  // namespace kvelit::platform::pc
