#include "platform/linux/keys/pipe_keys.h"

#include "platform/pc_keys.h"

namespace kvelit::platform::linux_host {

void PipeKeys::feed(std::string_view bytes, std::deque<Key>& keys) {
  for (const char c : bytes) {
    feedByte(static_cast<std::uint8_t>(c), keys);
  }
}

void PipeKeys::feedByte(std::uint8_t byte, std::deque<Key>& keys) {
  if (byte < 0x20) {
    characters_.drop();  // a control byte is no part of a character
  }
  if (byte < 0x80 && !characters_.holding()) {
    feedOutsideCharacter(byte, keys);
    return;
  }
  afterCarriageReturn_ = false;
  const auto outcome = characters_.feed(byte);
  switch (outcome.kind) {
    case TypedCharacters::Kind::unfinished:
      break;
    case TypedCharacters::Kind::character:
      keys.push_back(Key{outcome.code, 0});  // as the PC enters a code with Alt and the keypad
      break;
    case TypedCharacters::Kind::untypable:
      keys.push_back(pc::untypable);
      break;
    case TypedCharacters::Kind::notTaken:
      feedOutsideCharacter(byte, keys);
      break;
  }
}

void PipeKeys::feedOutsideCharacter(std::uint8_t byte, std::deque<Key>& keys) {
  const bool lineFeedOfPair = afterCarriageReturn_ && byte == '\n';
  afterCarriageReturn_ = byte == '\r';
  if (lineFeedOfPair) {
    return;
  }
  if (byte == '\r' || byte == '\n') {
    keys.push_back(pc::enter);
  } else if (byte == 0x03) {
    keys.push_back(pc::ctrlC);  // the break, in its place among the keys
  } else {
    keys.push_back(pc::keyForByte(byte));
  }
}

}  // namespace kvelit::platform::linux_host
