#pragma once
// The PC keyboard BIOS (interrupt 16h functions 01h and 00h). Ctrl-Break is noticed through
// interrupt 1Bh (see machine.h), at once, even while the program is busy.

#include <cstdint>

namespace kvelit::platform {

struct Key {
  std::uint8_t character = 0;  // 0 for an extended key
  std::uint8_t scanCode = 0;
};

class KeyboardBios {
 public:
  KeyboardBios() = default;
  KeyboardBios(const KeyboardBios&) = delete;
  KeyboardBios& operator=(const KeyboardBios&) = delete;
  virtual ~KeyboardBios() = default;

  // 01h: whether a key is waiting. A host may wait briefly here for a key or a break notice,
  // so that a polling loop does not spin a processor.
  virtual bool keyAvailable() = 0;
  // 00h: takes the next key, waiting for one if none is there.
  virtual Key readKey() = 0;
};

}  // namespace kvelit::platform
