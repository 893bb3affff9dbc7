/*
 * Maps a key as the page sorted it to a PC key word, with pc::untypable for whatever has no match.
 */
#include "web_keys.h"

#include "platform/pc_keys.h"

namespace kvelit::platform::web {

namespace {

// pcKeyOf refuses numbers above this one, so a NamedKey added after f12 needs a new bound here.
constexpr int lastNamedKey = static_cast<int>(pc::NamedKey::f12);

std::uint8_t codeOf(int value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

Key pcKeyOf(const page::TypedKey& typed) {
  switch (static_cast<TypedKind>(typed.kind)) {
    case TypedKind::character:
      return pc::keyForByte(codeOf(typed.value));
    case TypedKind::named:
      // Checked before the cast, as the number comes straight from the page's script.
      if (typed.value < 0 || typed.value > lastNamedKey) {
        return pc::untypable;
      }
      return pc::extendedKey(static_cast<pc::NamedKey>(typed.value),
                             static_cast<unsigned>(typed.modifiers));
    case TypedKind::alt:
      return pc::altKeyForByte(codeOf(typed.value));
    case TypedKind::shiftTab:
      return pc::shiftTab;
    case TypedKind::untypable:
      break;
  }
  return pc::untypable;
}

}  // namespace kvelit::platform::web
