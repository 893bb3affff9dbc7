#include "console/console.h"

#include <cstdlib>

namespace kvelit::console {

Console::Console(const platform::Platform& platform)
    : tones(platform.ports, platform.memory, breakControl),
      screen(platform.video, platform.memory, tones),
      keyboard(screen, tones, platform.keyboard, breakControl) {}

void Console::onBreakKey() {
  tones.stopTones();
  breakControl.breakPending = true;
}

void BreakControl::exitOnBreak() {
  if (breakExit) {
    breakExit();
  }
  // The exit never returns; a console without one cannot go on after a break.
  std::abort();
}

}  // namespace kvelit::console
