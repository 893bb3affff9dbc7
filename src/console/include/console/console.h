#pragma once
// The console: screen output, keyboard line entry, tones and the break key.

#include "console/break_control.h"
#include "console/keyboard_entry.h"
#include "console/screen.h"
#include "console/tones.h"
#include "platform/platform.h"

namespace kvelit::console {

class Console {
 public:
  explicit Console(const platform::Platform& platform);

  // The Ctrl-Break handler: stops any tone at once and leaves the break pending.
  void onBreakKey();

  BreakControl breakControl;
  Tones tones;
  Screen screen;
  KeyboardEntry keyboard;
};

}  // namespace kvelit::console
