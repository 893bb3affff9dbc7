#pragma once
// The Linux host: the terminal for screen and keyboard, the current directory for drive C,
// the sound system for the speaker, the system clock for the time of day. Only this host
// knows errno, signals and escape sequences.

#include <memory>

#include "platform/platform.h"

namespace kvelit::platform::linux_host {

class Host {
 public:
  Host() = default;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  // Gives the terminal back in the mode it was found in, whatever way the program ended.
  virtual ~Host() = default;

  virtual Platform platform() = 0;
  // The process exit status: 0 after each of the program's own ways out, the conventional
  // status of a signal after a stop requested from outside.
  virtual int exitStatus() const = 0;
  // Writes what is still to be shown (the last screen, or its plain-text rows when standard
  // output is not a terminal) and gives the terminal back.
  virtual void finish() = 0;
};

std::unique_ptr<Host> makeLinuxHost();

}  // namespace kvelit::platform::linux_host
