#pragma once
// The program's command line on the Linux host: the conventional --help and --version, and
// FILE arguments, each a DOS name of the current directory that the dialogue is given as if
// typed at the keyboard.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvelit::platform::linux_host {

// A FILE argument as the PC spells it: code page 437 bytes, the name part of 1 to 8 characters
// and an extension of 0 to 3.
struct FileArgument {
  std::string name;
  std::string extension;
};

struct CommandLine {
  enum class Request : std::uint8_t { run, help, version, refused };
  Request request = Request::run;
  std::vector<FileArgument> files;  // for a run
  std::string refusal;              // for a refused command line: what is wrong
};

// Exit status of a command line refused before the program starts.
inline constexpr int usageErrorStatus = 2;

// Reads the arguments (argv[1] on); text is read in the locale's character set.
CommandLine readCommandLine(int argc, const char* const argv[]);

// Tells on standard error that standard output could not be written, as "kvelit: write error:"
// and what `error` (an errno value) means.
void tellWriteError(int error);

// Answers a request that runs no dialogue (usage or the version on standard output, a refusal
// on standard error) and gives the exit status; nothing for a run.
std::optional<int> answerWithoutRunning(const CommandLine& commandLine);

}  // namespace kvelit::platform::linux_host
