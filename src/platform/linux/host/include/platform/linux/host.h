#pragma once
// The Linux host: the terminal for screen and keyboard, the current directory for drive C,
// the sound system for the speaker, the system clock for the time of day. Only this host
// knows errno, signals and escape sequences.

#include <memory>
#include <vector>

#include "platform/linux/command_line.h"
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
  // conventional status of a signal (128 + its number) after a stop requested from outside; 1
  // after a return code of 0 when a FILE of the command line was not there as the dialogue
  // came to it.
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

// First thing in the process: a little memory is set aside and given back at the first
// allocation that fails, which then fails at once (std::bad_alloc). What must follow a lack of
// memory (the exception itself, the message, closing the pieces, giving the terminal back) so
// finds the memory it needs. False when not even that little is there.
bool keepMemoryForOutOfMemory();

// `files` are typed in at the keyboard before any key of the terminal or the input: each one's
// name and extension, each followed by Enter, and after the last one the empty name. Just
// before the dialogue reads a FILE's name, the host looks the FILE up on its disk.
std::unique_ptr<Host> makeLinuxHost(const std::vector<FileArgument>& files = {});

}  // namespace kvelit::platform::linux_host
