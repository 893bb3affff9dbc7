#include "key_decoder.h"

#include <vector>

#include "cp437.h"
#include "pc_keys.h"

namespace kvelit::platform::linux_host {

namespace {

constexpr std::uint8_t esc = 0x1B;
constexpr std::size_t longestKept = 64;  // longer sequences are swallowed without keeping them

bool isParameter(std::uint8_t byte) {
  return byte >= 0x30 && byte <= 0x3F;
}
bool isIntermediate(std::uint8_t byte) {
  return byte >= 0x20 && byte <= 0x2F;
}
bool isFinal(std::uint8_t byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

// The numeric parameters of a sequence, "1;5" as {1, 5}; an empty one counts as 0. A private
// marker (?, <, =, >) makes the sequence one that no key sends.
struct Parameters {
  std::vector<int> values;
  bool isPrivate = false;

  int at(std::size_t index, int fallback) const {
    return index < values.size() && values[index] != 0 ? values[index] : fallback;
  }
  // The modifier bits of the xterm form "n;m" (m is 1 plus the bits).
  unsigned modifiersAt(std::size_t index) const {
    const int value = at(index, 1);
    return value > 1 ? static_cast<unsigned>(value - 1) : 0U;
  }
};

Parameters parse(std::string_view text) {
  Parameters result;
  if (!text.empty() &&
      (text.front() == '?' || text.front() == '<' || text.front() == '=' || text.front() == '>')) {
    result.isPrivate = true;
    return result;
  }
  int value = 0;
  bool inSubParameter = false;  // kitty's "n:m" forms: only the main number counts
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      if (!inSubParameter && value < 100000) {
        value = value * 10 + (c - '0');
      }
    } else if (c == ';') {
      result.values.push_back(value);
      value = 0;
      inSubParameter = false;
    } else if (c == ':') {
      inSubParameter = true;
    }
  }
  result.values.push_back(value);
  return result;
}

// The keys of "CSI n ~" (and rxvt's "CSI n ^", "CSI n $", "CSI n @").
std::optional<Key> numberedKey(int number, unsigned modifiers) {
  switch (number) {
    case 1:
    case 7:
      return extendedKey(NamedKey::home, modifiers);
    case 2:
      return extendedKey(NamedKey::insert, modifiers);
    case 3:
      return extendedKey(NamedKey::remove, modifiers);
    case 4:
    case 8:
      return extendedKey(NamedKey::end, modifiers);
    case 5:
      return extendedKey(NamedKey::pageUp, modifiers);
    case 6:
      return extendedKey(NamedKey::pageDown, modifiers);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return extendedKey(functionKey(number - 10), modifiers);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return extendedKey(functionKey(number - 11), modifiers);
    case 23:
    case 24:
      return extendedKey(functionKey(number - 12), modifiers);
    default:
      return std::nullopt;
  }
}

// The keys of "CSI x", "SS3 x" and their modified forms, by final character.
std::optional<Key> lettered(char final, unsigned modifiers) {
  switch (final) {
    case 'A':
      return extendedKey(NamedKey::up, modifiers);
    case 'B':
      return extendedKey(NamedKey::down, modifiers);
    case 'C':
      return extendedKey(NamedKey::right, modifiers);
    case 'D':
      return extendedKey(NamedKey::left, modifiers);
    case 'H':
      return extendedKey(NamedKey::home, modifiers);
    case 'F':
      return extendedKey(NamedKey::end, modifiers);
    case 'P':
      return extendedKey(NamedKey::f1, modifiers);
    case 'Q':
      return extendedKey(NamedKey::f2, modifiers);
    case 'R':
      return extendedKey(NamedKey::f3, modifiers);
    case 'S':
      return extendedKey(NamedKey::f4, modifiers);
    default:
      return std::nullopt;
  }
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes) {
  for (const char c : bytes) {
    feed(static_cast<std::uint8_t>(c));
  }
}

void KeyDecoder::feed(std::uint8_t byte) {
  switch (state_) {
    case Held::nothing:
      startWith(byte);
      break;
    case Held::escape:
      continueEscape(byte);
      break;
    case Held::csi:
    case Held::linuxFunction:
      continueCsi(byte);
      break;
    case Held::ss3:
      continueSs3(byte);
      break;
    case Held::utf8:
      continueUtf8(byte);
      break;
  }
}

std::optional<Key> KeyDecoder::takeKey() {
  if (keys_.empty()) {
    return std::nullopt;
  }
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::timeOut() {
  // Esc, or Esc and then "[" or "O" typed quickly (an Alt key), stand as typed; a longer
  // sequence or character that stopped half-way is dropped.
  if (state_ == Held::escape) {
    push(pc::escape);
  } else if ((state_ == Held::csi || state_ == Held::ss3) && held_.size() == 2) {
    push(pc::escape);
    push(keyForByte(static_cast<std::uint8_t>(held_[1])));
  }
  drop();
}

void KeyDecoder::drop() {
  state_ = Held::nothing;
  held_.clear();
  utf8Length_ = 0;
}

void KeyDecoder::startWith(std::uint8_t byte) {
  if (byte == esc) {
    state_ = Held::escape;
    held_.assign(1, static_cast<char>(byte));
  } else if (byte == erase_) {
    push(pc::backspace);
  } else if (byte < 0x80) {
    push(keyForByte(byte));
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    state_ = Held::utf8;
    held_.assign(1, static_cast<char>(byte));
    utf8Length_ = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
  }
  // Any other byte cannot start a character and is dropped.
}

void KeyDecoder::continueEscape(std::uint8_t byte) {
  if (byte == '[') {
    state_ = Held::csi;
    held_.push_back('[');
  } else if (byte == 'O') {
    state_ = Held::ss3;
    held_.push_back('O');
  } else {
    // Esc followed by anything else (an Alt key, or Esc typed twice): Esc, then the byte.
    push(pc::escape);
    drop();
    startWith(byte);
  }
}

void KeyDecoder::continueCsi(std::uint8_t byte) {
  if (state_ == Held::linuxFunction) {  // "ESC [ [ x": the Linux console's F1 to F5
    if (byte >= 'A' && byte <= 'E') {
      push(extendedKey(functionKey(byte - 'A' + 1)));
    }
    drop();
    return;
  }
  if (byte == '[' && held_.size() == 2) {
    state_ = Held::linuxFunction;
    return;
  }
  // rxvt ends its Shift forms with "$", which is otherwise an intermediate byte.
  if (isFinal(byte) || byte == '$') {
    finishCsi(static_cast<char>(byte));
    drop();
    return;
  }
  if (isParameter(byte) || isIntermediate(byte)) {
    if (held_.size() < longestKept) {
      held_.push_back(static_cast<char>(byte));
    }
    return;
  }
  // A control or non-ASCII byte cannot be part of the sequence: it was cut short.
  drop();
  startWith(byte);
}

void KeyDecoder::continueSs3(std::uint8_t byte) {
  if (isFinal(byte)) {
    finishSs3(static_cast<char>(byte));
    drop();
    return;
  }
  if (isParameter(byte)) {
    if (held_.size() < longestKept) {
      held_.push_back(static_cast<char>(byte));
    }
    return;
  }
  drop();
  startWith(byte);
}

void KeyDecoder::continueUtf8(std::uint8_t byte) {
  if ((byte & 0xC0U) != 0x80U) {
    drop();
    startWith(byte);
    return;
  }
  held_.push_back(static_cast<char>(byte));
  if (held_.size() < utf8Length_) {
    return;
  }
  const auto lead = static_cast<std::uint8_t>(held_[0]);
  std::uint32_t value = lead & (utf8Length_ == 2 ? 0x1FU : utf8Length_ == 3 ? 0x0FU : 0x07U);
  for (std::size_t i = 1; i < held_.size(); ++i) {
    value = (value << 6U) | (static_cast<std::uint8_t>(held_[i]) & 0x3FU);
  }
  const bool shortest = (utf8Length_ == 2 && value >= 0x80) ||
                        (utf8Length_ == 3 && value >= 0x800) ||
                        (utf8Length_ == 4 && value >= 0x10000 && value <= 0x10FFFF);
  if (shortest) {
    if (const auto code = codeOf(static_cast<char32_t>(value))) {
      push(Key{*code, 0});
    }
  }
  drop();
}

void KeyDecoder::finishCsi(char final) {
  const Parameters parameters = parse(std::string_view(held_).substr(2));
  if (parameters.isPrivate) {
    return;
  }
  const std::size_t count = parameters.values.size();
  const bool bare = count == 1 && parameters.values[0] == 0;
  std::optional<Key> key;
  switch (final) {
    case '~':
      if (count <= 2) {
        key = numberedKey(parameters.at(0, 0), parameters.modifiersAt(1));
      }
      break;
    case '^':  // rxvt: with Ctrl
      key = numberedKey(parameters.at(0, 0), modifier::ctrl);
      break;
    case '$':  // rxvt: with Shift
      key = numberedKey(parameters.at(0, 0), modifier::shift);
      break;
    case '@':  // rxvt: with Ctrl and Shift
      key = numberedKey(parameters.at(0, 0), modifier::ctrl | modifier::shift);
      break;
    case 'a':  // rxvt: Shift with an arrow
    case 'b':
    case 'c':
    case 'd':
      if (bare) {
        key = lettered(static_cast<char>(final - 'a' + 'A'), modifier::shift);
      }
      break;
    case 'Z':
      if (bare) {
        key = pc::shiftTab;
      }
      break;
    default:
      if (bare) {
        key = lettered(final, 0);
      } else if (count == 2 && parameters.at(0, 1) == 1) {  // xterm: "1;m"
        key = lettered(final, parameters.modifiersAt(1));
      } else if (count == 1 && final != 'R') {  // older xterm: "m" alone
        key = lettered(final, parameters.modifiersAt(0));
      }
      // Anything else, such as a cursor position report "row;column R", is no key.
      break;
  }
  if (key) {
    push(*key);
  }
}

void KeyDecoder::finishSs3(char final) {
  const Parameters parameters = parse(std::string_view(held_).substr(2));
  const unsigned modifiers =
      held_.size() > 2 ? parameters.modifiersAt(parameters.values.size() - 1) : 0U;
  switch (final) {
    case 'a':  // rxvt: Ctrl with an arrow
    case 'b':
    case 'c':
    case 'd':
      push(*lettered(static_cast<char>(final - 'a' + 'A'), modifier::ctrl));
      return;
    case 'M':  // the keypad's Enter in application mode
      push(pc::enter);
      return;
    case 'X':
      push(keyForByte('='));
      return;
    default:
      break;
  }
  if (final >= 'j' &&
      final <= 'y') {  // the keypad's characters in application mode: * + , - . / 0-9
    push(keyForByte(static_cast<std::uint8_t>(final - 'j' + '*')));
    return;
  }
  if (const auto key = lettered(final, modifiers)) {
    push(*key);
  }
}

}  // namespace kvelit::platform::linux_host
