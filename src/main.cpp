// kvelit: splits a large text file into numbered pieces that fit a small editor.

#include <exception>

#include "platform/linux/command_line.h"
#include "platform/linux/host.h"
#include "splitter/kvelit.h"

int main(int argc, char* argv[]) {
  kvelit::platform::linux_host::reserveStandardDescriptors();
  const auto commandLine = kvelit::platform::linux_host::readCommandLine(argc, argv);
  if (const auto status = kvelit::platform::linux_host::answerWithoutRunning(commandLine)) {
    return *status;  // usage, the version or a refused command line: the terminal is not taken
  }
  auto host = kvelit::platform::linux_host::makeLinuxHost(commandLine.files);
  try {
    kvelit::splitter::runProgram(host->platform());
  } catch (...) {
    // Whatever went wrong, the terminal is given back before the process dies.
    host->finish();
    throw;
  }
  host->finish();
  return host->exitStatus();
}
