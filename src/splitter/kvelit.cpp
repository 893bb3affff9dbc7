#include "splitter/kvelit.h"

#include "console/console.h"
#include "errors/run_error.h"
#include "files/text_files.h"
#include "runctl/run_control.h"
#include "splitter/script.h"

namespace kvelit::splitter {

int runProgram(const platform::Platform& platform) {
  console::Console console(platform);
  files::TextFiles files(platform.files, platform.printer, platform.memory);
  runctl::RunControl runControl(platform, console, files);
  Script script(platform, console, files, runControl);
  try {
    runControl.startUp(script.statementLineTable());
    script.run();
  } catch (const runctl::ProgramEnded& ended) {
    // Every way out ends here, after the machine has been given back.
    return ended.terminationKind();
  }
}

}  // namespace kvelit::splitter
