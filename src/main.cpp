// kvelit: splits a large text file into numbered pieces that fit a small editor.

#include <exception>

#include "platform/linux/host.h"
#include "splitter/kvelit.h"

int main() {
  kvelit::platform::linux_host::reserveStandardDescriptors();
  auto host = kvelit::platform::linux_host::makeLinuxHost();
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
