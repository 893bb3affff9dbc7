// The terminal's key decoder over arbitrary bytes. The first byte chooses the terminal's erase
// character (7Fh or 08h); after it, a byte FFh stands for the Esc wait running out (FFh can
// never start or continue a UTF-8 character), every other byte
// is typed. Checked: no byte gives more than one key on average; once nothing is held, a
// printable character gives exactly its own key at once; after the wait runs out nothing is
// held, and a following letter is read as that letter.

#include "platform/linux/keys/key_decoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/pc_keys.h"

namespace {

using kvelit::platform::Key;
using kvelit::platform::linux_host::KeyDecoder;
using kvelit::platform::pc::keyForByte;

constexpr std::uint8_t waitRunsOut = 0xFF;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "key_decoder: %s\n", what);
  std::abort();
}

bool sameKey(const Key& a, const Key& b) {
  return a.character == b.character && a.scanCode == b.scanCode;
}

std::size_t takeAll(KeyDecoder& decoder) {
  std::size_t taken = 0;
  while (decoder.takeKey()) {
    ++taken;
  }
  if (decoder.hasKey()) {
    fail("a key left after all were taken");
  }
  return taken;
}

void timeOut(KeyDecoder& decoder) {
  decoder.timeOut();
  if (decoder.waitingForMore()) {
    fail("still waiting after the wait ran out");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::uint8_t erase = (data[0] & 1U) != 0 ? 0x08 : 0x7F;
  KeyDecoder decoder(erase);
  std::size_t typed = 0;
  std::size_t keys = 0;
  for (std::size_t i = 1; i < size; ++i) {
    const std::uint8_t byte = data[i];
    if (byte == waitRunsOut) {
      timeOut(decoder);
      keys += takeAll(decoder);
      continue;
    }
    const bool fresh = !decoder.waitingForMore();
    decoder.feed(byte);
    ++typed;
    if (fresh && byte >= 0x20 && byte < 0x7F && byte != erase) {
      const auto key = decoder.takeKey();
      if (!key || !sameKey(*key, keyForByte(byte)) || decoder.hasKey() ||
          decoder.waitingForMore()) {
        fail("a printable character typed on its own was not its own key");
      }
      ++keys;
    }
    keys += takeAll(decoder);
    if (keys > typed) {
      fail("more keys than bytes typed");
    }
  }
  timeOut(decoder);
  keys += takeAll(decoder);
  if (keys > typed) {
    fail("more keys than bytes typed");
  }
  decoder.feed('k');
  const auto key = decoder.takeKey();
  if (!key || !sameKey(*key, keyForByte('k')) || decoder.hasKey()) {
    fail("after the wait ran out, a letter was not read as itself");
  }
  return 0;
}
