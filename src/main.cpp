// kvelit: splits a large text file into numbered pieces that fit a small editor.

#include <cstdio>
#include <exception>
#include <memory>
#include <new>

#include "platform/linux/command_line.h"
#include "platform/linux/host.h"
#include "splitter/kvelit.h"

int main(int argc, char* argv[]) {
  namespace linux_host = kvelit::platform::linux_host;
  if (!linux_host::keepMemoryForOutOfMemory()) {
    // Too little memory even to tell a lack of it later: nothing is started.
    std::fputs("kvelit: Out of memory\n", stderr);
    return 1;
  }
  std::unique_ptr<linux_host::Host> host;
  try {
    linux_host::reserveStandardDescriptors();
    const auto commandLine = linux_host::readCommandLine(argc, argv);
    if (const auto status = linux_host::answerWithoutRunning(commandLine)) {
      return *status;  // usage, the version or a refused command line: the terminal is not taken
    }
    host = linux_host::makeLinuxHost(commandLine.files);
    kvelit::splitter::runProgram(host->platform());
    host->finish();
    return host->exitStatus();
  } catch (const std::bad_alloc&) {
    // Memory ran out where the program could not tell it on its screen (before the screen was
    // set up, or while ending): the terminal is given back and the failure told here.
    if (host) {
      host->finish();
    }
    std::fputs("kvelit: Out of memory\n", stderr);
    return 1;
  } catch (...) {
    // Whatever went wrong, the terminal is given back before the process dies.
    if (host) {
      host->finish();
    }
    throw;
  }
}
