#pragma once
// The browser host: the page's screen and keys, drive C: as the page's folder or its own
// drive, Web Audio for the speaker, the page's clock for the time of day. Only this host knows
// the page's script.

#include <memory>

#include "platform/platform.h"

namespace kvelit::platform::web {

class Host {
 public:
  Host() = default;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  // Silences the speaker and leaves the last screen in the page.
  virtual ~Host() = default;

  virtual Platform platform() = 0;
  // The exit status a shell would see: the return code the program terminated with.
  virtual int exitStatus() const = 0;
};

// One run's machine, in the video mode the page asks for.
std::unique_ptr<Host> makeWebHost();

// Waits until the page asks for a run (at once for the first); false when the page goes away.
bool waitForRun();
// Tells the page that the run is over, with its exit status.
void runEnded(int status);

}  // namespace kvelit::platform::web
