#include "platform/linux/keys/key_decoder.h"

#include "key_sequences.h"
#include "platform/pc_keys.h"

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

}  // namespace

void KeyDecoder::feed(std::string_view bytes) {
  for (const char c : bytes) {
    feed(static_cast<std::uint8_t>(c));
  }
  escapeEndedRead_ = state_ == Held::escape;
}

void KeyDecoder::feed(std::uint8_t byte) {
  if (characters_.holding()) {
    continueCharacter(byte);
    return;
  }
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
  // Esc alone is Esc; Esc and then "[" or "O" typed at once are Alt with that key; a longer
  // sequence or a character that stopped half-way is dropped.
  if (state_ == Held::escape) {
    push(pc::escape);
  } else if ((state_ == Held::csi || state_ == Held::ss3) && held_.size() == 2) {
    push(pc::altKeyForByte(static_cast<std::uint8_t>(held_[1])));
  }
  characters_.drop();
  drop();
}

void KeyDecoder::drop() {
  state_ = Held::nothing;
  held_.clear();
  withAlt_ = false;
  escapeEndedRead_ = false;
}

void KeyDecoder::startWith(std::uint8_t byte) {
  if (byte == esc) {
    state_ = Held::escape;
    held_.assign(1, static_cast<char>(byte));
  } else if (byte == erase_) {
    push(pc::backspace);
  } else if (byte < 0x80) {
    push(pc::keyForByte(byte));
  } else {
    continueCharacter(byte);
  }
}

void KeyDecoder::continueCharacter(std::uint8_t byte) {
  if (byte < 0x20) {  // a control byte is no part of a character: the one begun was cut short
    characters_.drop();
    withAlt_ = false;
    startWith(byte);
    return;
  }
  const auto outcome = characters_.feed(byte);
  switch (outcome.kind) {
    case TypedCharacters::Kind::unfinished:
      return;
    case TypedCharacters::Kind::character:
      // A character typed as text is the PC's Alt-and-keypad entry of its code: no key of its
      // own, scan code 0 (so a glyph of the control range is no control key). The PC has no
      // Alt key for such characters.
      push(withAlt_ ? pc::untypable : Key{outcome.code, 0});
      break;
    case TypedCharacters::Kind::untypable:
      push(pc::untypable);
      break;
    case TypedCharacters::Kind::notTaken:
      withAlt_ = false;
      startWith(byte);
      return;
  }
  withAlt_ = false;
}

void KeyDecoder::continueEscape(std::uint8_t byte) {
  if (byte == '[') {
    state_ = Held::csi;
    held_.push_back('[');
  } else if (byte == 'O') {
    state_ = Held::ss3;
    held_.push_back('O');
  } else if (byte == esc) {
    // Esc typed twice: the first stands alone, the second may begin a sequence.
    push(pc::escape);
    escapeEndedRead_ = false;
  } else if (escapeEndedRead_) {
    // Typed after a lone Esc: the Esc, then the byte as it stands.
    push(pc::escape);
    drop();
    startWith(byte);
  } else if (byte < 0x80) {
    // Esc with a character at once is how a terminal sends Alt with that character's key.
    drop();
    push(pc::altKeyForByte(byte == erase_ ? 0x7F : byte));
  } else {
    drop();
    withAlt_ = true;
    continueCharacter(byte);
  }
}

void KeyDecoder::continueCsi(std::uint8_t byte) {
  if (state_ == Held::linuxFunction) {  // "ESC [ [ x": the Linux console's F1 to F5
    held_.push_back(static_cast<char>(byte));
    finishSequence();
    return;
  }
  if (byte == '[' && held_.size() == 2) {
    state_ = Held::linuxFunction;
    held_.push_back('[');
    return;
  }
  // rxvt ends its Shift forms with "$", which is otherwise an intermediate byte.
  if (isFinal(byte) || byte == '$') {
    held_.push_back(static_cast<char>(byte));
    finishSequence();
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
    held_.push_back(static_cast<char>(byte));
    finishSequence();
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

void KeyDecoder::finishSequence() {
  // A sequence cut to `longestKept` bytes is known to no table and vanishes with the rest.
  if (const auto key = keyOfSequence(held_)) {
    push(*key);
  }
  drop();
}

}  // namespace kvelit::platform::linux_host
