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
  // The process exit status: the return code the program terminated with, or the
  // conventional status of a signal (128 + its number) after a stop requested from outside.
  virtual int exitStatus() const = 0;
  // Writes what is still to be shown (the last screen, or its plain-text rows when standard
  // output is not a terminal) and gives the terminal back.
  virtual void finish() = 0;
};

// Before anything else of the process opens a file: standard input, output and error that
// were closed at start are opened on /dev/null, so that no descriptor of the host (its wake-up
// pipe, a piece on disk) takes their numbers and is read as the keyboard or written over as
// the screen. A closed standard input so reads as an input at its end.
void reserveStandardDescriptors();

std::unique_ptr<Host> makeLinuxHost();

}  // namespace kvelit::platform::linux_host
