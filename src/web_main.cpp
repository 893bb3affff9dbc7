// kvelit in a web page: runs of the program one after another, for as long as the page asks
// for them.

#include <exception>

#include "platform/web/host.h"
#include "splitter/kvelit.h"

namespace {

// A run that did not end by one of the program's own ways out: the page tells it as a failure.
constexpr int brokenRun = 70;

int runOnce() {
  auto host = kvelit::platform::web::makeWebHost();
  try {
    kvelit::splitter::runProgram(host->platform());
  } catch (const std::exception&) {
    return brokenRun;
  }
  return host->exitStatus();
}

}  // namespace

int main() {
  while (kvelit::platform::web::waitForRun()) {
    kvelit::platform::web::runEnded(runOnce());
  }
  return 0;
}
