/*
 * Turns the program's arguments into a request and answers those that need no run. Each file
 * argument is converted to code page 437, split at its dot and checked against the DOS naming
 * rules; the first option or bad argument settles the outcome and ends the scan. The resulting
 * CommandLine then goes to the answering function, which prints help, version or refusal and gives
 * an exit status, or gives nothing when the run should go ahead. Refusals travel as text, an empty
 * one meaning the argument was accepted.
 */
#include "platform/linux/command_line.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/linux/codeset/locale_codeset.h"
#include "platform/linux/keys/typed_characters.h"

#ifndef KVELIT_VERSION
#error "KVELIT_VERSION is set by the build from the project's version"
#endif

namespace kvelit::platform::linux_host {

namespace {

// Both limits count code page 437 bytes, one to a character, so they are applied after conversion
// and not to the argument as the shell passed it.
constexpr std::size_t longestName = 8;
constexpr std::size_t longestExtension = 3;

constexpr std::string_view usage =
    R"(Usage: kvelit [FILE...]
       kvelit --help | --version

Splits a large text file into numbered pieces NAME.001, NAME.002, ... up to
NAME.998, each holding whole lines of at most 24574 characters, so that every
piece fits a text editor of limited capacity. A piece number whose file exists
is skipped: no file is ever overwritten.

The program works in the current directory, which stands for drive C:. On a
blue text screen it asks for the file name (at most 8 characters, without the
extension) and then for the extension (at most 3 characters, or none); it
splits that file and asks again. An empty name ends the program after a pause
of two to three seconds.

Each FILE, a DOS name of the current directory such as DATA.TXT, is typed in
for you as name and extension, and after the last one the empty name: so
"kvelit DATA.TXT" splits DATA.TXT and ends.

Keys: Left, Right, End, Backspace, Del, Ins (insert mode), Esc (erase the
line), Ctrl-End (erase to the end of the line), Tab, Enter. Most Ctrl letters
go into the line as control characters; Home, Up, Down, PgUp, PgDn, the
function keys and Alt with a key are refused with a warble. Ctrl-C at a
prompt ends the program with *Break*.

Putting the pieces back together, on Linux:
  perl -0777 -pe 's/\x1a.*//s' DATA.[0-9][0-9][0-9] > ALLOFIT.FIL
and on DOS:
  COPY /A DATA.001+DATA.002+DATA.003 ALLOFIT.FIL

Options:
  -h, --help     show this text and exit
      --version  show the version and exit

Exit status:
  0        the run ended by itself: the empty name, or Ctrl-C (or the end of
           piped input) at a prompt
  1        the run failed: a failure told on the screen, or every piece number
           001 to 998 taken; or a FILE was not found; or standard output could
           not be written; each told on standard error when it is no terminal
  2        the command line was refused; nothing was done
  128+N    stopped by signal N: 143 after SIGTERM, 129 after SIGHUP, and so on
           for SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM and SIGXCPU
)";

// Characters DOS does not allow in a file name, besides control codes. Some would also change
// the meaning of the typed line: a comma or a double quote follows the line editor's item rules.
constexpr std::string_view notInDosNames = R"( "*+,/:;<=>?[\]|)";

std::string quoted(std::string_view text) {
  std::string quotedText;
  quotedText.reserve(text.size() + 2);
  quotedText += '\'';
  quotedText += text;
  quotedText += '\'';
  return quotedText;
}

// The argument in code page 437, or nothing when it holds a character the PC cannot type.
std::optional<std::string> inCodePage(std::string_view argument) {
  // One converter serves the whole argument, since a character may span several bytes and the
  // earlier ones are held between calls.
  TypedCharacters characters(localeCodeset());
  std::string bytes;
  for (const char c : argument) {
    const auto byte = static_cast<std::uint8_t>(c);
    // A byte below 80h stands for itself only between characters; in some multibyte encodings it
    // can also be the tail of one, so while bytes are held it goes to the converter.
    if (byte < 0x80 && !characters.holding()) {
      bytes.push_back(c);
      continue;
    }
    const auto outcome = characters.feed(byte);
    switch (outcome.kind) {
      case TypedCharacters::Kind::unfinished:
        break;
      case TypedCharacters::Kind::character:
        bytes.push_back(static_cast<char>(outcome.code));
        break;
      case TypedCharacters::Kind::notTaken:
        bytes.push_back(c);
        break;
      case TypedCharacters::Kind::untypable:
        return std::nullopt;
    }
  }
  // The argument stopped in the middle of a character, which has no code page byte to stand for
  // it.
  if (characters.holding()) {
    return std::nullopt;
  }
  return bytes;
}

// The argument as a DOS name, or why it is none.
std::string readFile(std::string_view argument, FileArgument& file) {
  const std::string given = quoted(argument);
  // Looked for in the raw argument, so a path is reported as a path even if it also holds a
  // character that cannot be converted.
  if (argument.find('/') != std::string_view::npos) {
    return given + " is a path: name a file of the current directory";
  }
  const auto bytes = inCodePage(argument);
  if (!bytes) {
    return given + " holds a character the PC character set lacks";
  }
  // Told before the parts are measured: a drive letter or a blank would otherwise be counted
  // into a part and named as its length, which is not the cause.
  if (bytes->size() >= 2 && (*bytes)[1] == ':' &&
      std::isalpha(static_cast<unsigned char>((*bytes)[0])) != 0) {
    return given + " names a drive letter: name a file of the current directory";
  }
  if (bytes->find(' ') != std::string::npos) {
    return given + " holds a blank, which DOS does not allow in a file name";
  }
  // The first dot splits the name: DATA.TXT has it at 4, giving DATA and TXT. Without a dot the
  // extension must be set empty explicitly, because npos + 1 wraps to 0 and would copy the whole
  // name into it. A trailing dot, as in DATA., also gives an empty extension.
  const auto dot = bytes->find('.');
  file.name = bytes->substr(0, dot);
  file.extension = dot == std::string::npos ? "" : bytes->substr(dot + 1);
  // Catches an empty argument as well as one that starts with a dot.
  if (file.name.empty()) {
    return given + " has no name before its extension";
  }
  // The split was at the first dot, so any further one ends up here: A.B.C leaves B.C. Tested
  // before the lengths, so that the extra dot is named as the cause.
  if (file.extension.find('.') != std::string::npos) {
    return given + " has more than one dot";
  }
  if (file.name.size() > longestName) {
    return given + " has a name of more than 8 characters";
  }
  if (file.extension.size() > longestExtension) {
    return given + " has an extension of more than 3 characters";
  }
  for (const char c : *bytes) {
    // The cast keeps bytes from 80h up out of the control code range, where a signed char would
    // put them as negative values. A colon that follows no single drive letter, as in AB:C, is
    // refused here.
    if (static_cast<std::uint8_t>(c) < 0x20 || notInDosNames.find(c) != std::string_view::npos) {
      return given + " holds a character DOS does not allow in a file name";
    }
  }
  return "";
}

}  // namespace

// Files keep their order and duplicates are kept too. Files gathered before a help, version or
// refused argument stay in the list, but the request no longer asks for a run.
CommandLine readCommandLine(int argc, const char* const argv[]) {
  CommandLine commandLine;
  bool optionsEnded = false;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    // Only the first -- is a marker; after it, arguments starting with a dash, a second --
    // included, are read as file names.
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && argument.starts_with('-')) {
      if (argument == "--help" || argument == "-h") {
        commandLine.request = CommandLine::Request::help;
        return commandLine;
      }
      if (argument == "--version") {
        commandLine.request = CommandLine::Request::version;
        return commandLine;
      }
      commandLine.request = CommandLine::Request::refused;
      commandLine.refusal = "unknown option " + quoted(argument);
      return commandLine;
    } else {
      FileArgument file;
      std::string refusal = readFile(argument, file);
      if (!refusal.empty()) {
        commandLine.request = CommandLine::Request::refused;
        commandLine.refusal = std::move(refusal);
        return commandLine;
      }
      commandLine.files.push_back(std::move(file));
    }
  }
  return commandLine;
}

namespace {

// The status of an answer on standard output: 1, told on standard error, when it could not be
// written (a full disk, a closed pipe).
int answered() {
  // Output is buffered, so a failed write may show only at the flush; ferror also catches one that
  // happened earlier.
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
    return 0;
  }
  tellWriteError(errno);
  return 1;
}

}  // namespace

void tellWriteError(int error) {
  std::fprintf(stderr, "kvelit: write error: %s\n", ::strerrordesc_np(error));
}

// Nothing means the caller should start the run; a number is the exit status to end with.
std::optional<int> answerWithoutRunning(const CommandLine& commandLine) {
  switch (commandLine.request) {
    case CommandLine::Request::run:
      return std::nullopt;
    case CommandLine::Request::help:
      std::fwrite(usage.data(), 1, usage.size(), stdout);
      return answered();
    case CommandLine::Request::version:
      std::fputs("kvelit " KVELIT_VERSION "\n", stdout);
      return answered();
    case CommandLine::Request::refused:
      std::fprintf(stderr, "kvelit: %s\nTry 'kvelit --help' for more information.\n",
                   commandLine.refusal.c_str());
      return usageErrorStatus;
  }
  return usageErrorStatus;
}

}  // namespace kvelit::platform::linux_host
