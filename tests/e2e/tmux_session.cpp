/*
 * Runs external commands and builds on that to drive a program inside a private tmux server. Each
 * TmuxSession method becomes one or more tmux command lines, run to their end by forking a child,
 * and what they print comes back as rows or values. KvelitRun writes a shell wrapper into a
 * control directory, starts it in a session, and then talks to it through small files there: one
 * side creates a file, the other polls for it. The wrapper does not reach the program until the
 * recording file exists, so launchers, arguments and work files have to be in place before
 * `start`.
 */
#include "tmux_session.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kvelit::e2e {

namespace {

// Makes `text` one shell word. Inside single quotes only the quote itself is special, so it closes
// the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Empty text gives
// '', which still counts as a word.
std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Empty lines in the middle are kept, so an index into the result is a row number of the pane. The
// line feed at the end adds no extra line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    lines.push_back(line);
  }
  return lines;
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

}  // namespace

bool tmuxAvailable() {
  return runCommand({"tmux", "-V"}).status == 0;
}

// The status stays -1 when the pipe or the fork fails or a signal ends the child, and is 127 when
// the command cannot be executed. The output is read to its end before the child is waited for: a
// child with more to say than the pipe holds would otherwise block for good.
CommandResult runCommand(const std::vector<std::string>& arguments) {
  std::array<int, 2> output{};
  // Both ends close by themselves at the exec; the copy that dup2 makes on standard output does
  // not inherit the flag and stays open.
  if (::pipe2(output.data(), O_CLOEXEC) != 0) {
    return {};
  }
  // Everything the child needs is ready before the fork: it only duplicates and executes.
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) {
    // The pointers borrow from `arguments`, which outlives the call; execvp wants non-const
    // pointers but does not change the strings.
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(output[1], STDOUT_FILENO);
    // Error messages go to /dev/null, so they never mix with the output that callers parse.
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(output[1]);
  // The parent's copy of the write end had to be closed first: while it is open, the read below
  // never sees the end of the output.
  CommandResult result;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t count = ::read(output[0], buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      break;
    }
    result.output.append(buffer.data(), static_cast<std::size_t>(count));
  }
  ::close(output[0]);
  int status = 0;
  // Without the check on `child`, a failed fork would call waitpid with -1, which waits for any
  // child of the process.
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  }
  return result;
}

// ----- TemporaryDirectory -----

TemporaryDirectory::TemporaryDirectory() {
  // mkdtemp replaces the X's in place, so it needs a string it can write to, and the path is taken
  // only afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "kvelit-e2e-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary directory");
  }
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  // The overload with an error code is used because an exception must not leave a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TemporaryDirectory::write(const std::string& name, std::string_view bytes) const {
  std::ofstream file(path_ / name, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file gives nullopt, an empty one an empty string. The waits in KvelitRun depend on the
// difference, as the "held" file is made by touch and has no content.
std::optional<std::string> TemporaryDirectory::read(const std::string& name) const {
  std::ifstream file(path_ / name, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::vector<std::string> TemporaryDirectory::fileNames() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// ----- TmuxSession -----

TmuxSession::TmuxSession(const std::filesystem::path& socketDirectory,
                         const std::filesystem::path& directory, const std::string& command,
                         int columns, int rows)
    : socket_(socketDirectory / "tmux.socket") {
  // tmux hands the last argument to a shell, which takes off the quotes added here; the inner sh
  // then reads `command` as it was given.
  tmux({"new-session", "-d", "-s", "kvelit", "-x", std::to_string(columns), "-y",
        std::to_string(rows), "-c", directory.string(), "sh -c " + shellQuoted(command)});
  // The status line would take one row away from the pane.
  tmux({"set-option", "-g", "status", "off"});
}

TmuxSession::~TmuxSession() {
  // This also ends the wrapper, which otherwise sleeps on in the pane. KvelitRun declares its
  // session last, so the server is gone before the directories are removed.
  tmux({"kill-server"});
}

std::vector<std::string> TmuxSession::tmux(std::vector<std::string> arguments) const {
  // The socket path keeps this server apart from the user's own, and /dev/null as configuration
  // keeps the user's settings out. A command that fails leaves its message on the discarded error
  // stream, so callers have to expect no lines.
  arguments.insert(arguments.begin(), {"tmux", "-S", socket_.string(), "-f", "/dev/null"});
  return splitLines(runCommand(arguments).output);
}

void TmuxSession::sendKeys(std::initializer_list<std::string_view> keys) {
  std::vector<std::string> arguments{"send-keys", "-t", "kvelit"};
  for (const std::string_view key : keys) {
    arguments.emplace_back(key);
  }
  tmux(arguments);
}

void TmuxSession::typeText(std::string_view text) {
  // With -l tmux does not look up key names: "Enter" is typed as five letters.
  tmux({"send-keys", "-t", "kvelit", "-l", std::string(text)});
}

namespace {

std::vector<std::string> inHex(std::string_view bytes) {
  static constexpr std::string_view digits = "0123456789abcdef";
  std::vector<std::string> hex;
  for (const char c : bytes) {
    // A plain char may be negative from 80h on and would give a wrong index. The byte C3h splits
    // into 12 and 3, giving "c3".
    const auto byte = static_cast<unsigned char>(c);
    hex.push_back({digits[byte >> 4U], digits[byte & 0x0FU]});
  }
  return hex;
}

}  // namespace

void TmuxSession::sendBytes(std::string_view bytes) {
  std::vector<std::string> arguments{"send-keys", "-t", "kvelit", "-H"};
  for (std::string& hex : inHex(bytes)) {
    arguments.push_back(std::move(hex));
  }
  tmux(arguments);
}

std::chrono::milliseconds TmuxSession::sendBytesWithPause(std::string_view first,
                                                          std::chrono::milliseconds pause,
                                                          std::string_view second) {
  // One shell does both writes and times them, so the test's own process (slow to fork under
  // the sanitizers) does not stretch the pause.
  const auto send = [&](std::string_view bytes) {
    std::string command = "tmux -S " + shellQuoted(socket_.string()) + " send-keys -t kvelit -H";
    for (const std::string& hex : inHex(bytes)) {
      command += " " + hex;
    }
    return command;
  };
  // The division is done in floating point to keep the fraction: 150 ms becomes "0.150000".
  const std::string seconds = std::to_string(static_cast<double>(pause.count()) / 1000.0);
  const auto result =
      runCommand({"sh", "-c",
                  "start=$(date +%s%N); " + send(first) + "; sleep " + seconds + "; " +
                      send(second) + "; end=$(date +%s%N); echo $(( (end - start) / 1000000 ))"});
  // The time includes both tmux commands besides the sleep. If the shell prints nothing, atoll
  // makes it 0.
  return std::chrono::milliseconds(std::atoll(result.output.c_str()));
}

std::vector<std::string> TmuxSession::capture(bool colours) {
  std::vector<std::string> arguments{"capture-pane", "-p", "-t", "kvelit"};
  if (colours) {
    arguments.emplace_back("-e");
  }
  return tmux(arguments);
}

std::vector<std::string> TmuxSession::captureWithTrailingBlanks() {
  return tmux({"capture-pane", "-p", "-e", "-N", "-t", "kvelit"});
}

std::vector<std::string> TmuxSession::history() {
  // Lines count from 0 at the top of the visible pane, so the range from "-" to -1 is the history
  // alone and does not overlap what `capture` returns.
  return tmux({"capture-pane", "-p", "-t", "kvelit", "-S", "-", "-E", "-1"});
}

void TmuxSession::resize(int columns, int rows) {
  tmux(
      {"resize-window", "-t", "kvelit", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

void TmuxSession::recordOutput(const std::filesystem::path& file) {
  tmux({"pipe-pane", "-o", "-t", "kvelit", "cat >> " + shellQuoted(file.string())});
}

std::string TmuxSession::screenText() {
  std::string text;
  for (const std::string& row : capture()) {
    text += row;
    text += '\n';
  }
  return text;
}

// Rows are joined by line feeds, so text that wraps onto a second row is not found.
bool TmuxSession::screenContains(std::string_view text) {
  return screenText().find(text) != std::string::npos;
}

bool TmuxSession::waitForText(std::string_view text, std::chrono::milliseconds limit) {
  return waitUntil([&] { return screenContains(text); }, limit);
}

// Row first, then column; both are -1 when tmux gives no answer.
std::pair<int, int> TmuxSession::cursor() {
  const auto lines = tmux({"display-message", "-p", "-t", "kvelit", "#{cursor_y} #{cursor_x}"});
  int row = -1;
  int column = -1;
  if (!lines.empty()) {
    std::istringstream(lines.front()) >> row >> column;
  }
  return {row, column};
}

bool TmuxSession::cursorVisible() {
  const auto lines = tmux({"display-message", "-p", "-t", "kvelit", "#{cursor_flag}"});
  return !lines.empty() && lines.front() == "1";
}

bool TmuxSession::autowrap() {
  const auto lines = tmux({"display-message", "-p", "-t", "kvelit", "#{wrap_flag}"});
  return !lines.empty() && lines.front() == "1";
}

std::string TmuxSession::paneTty() {
  const auto lines = tmux({"display-message", "-p", "-t", "kvelit", "#{pane_tty}"});
  return lines.empty() ? "" : lines.front();
}

pid_t TmuxSession::panePid() {
  const auto lines = tmux({"display-message", "-p", "-t", "kvelit", "#{pane_pid}"});
  return lines.empty() ? -1 : static_cast<pid_t>(std::atoi(lines.front().c_str()));
}

// ----- KvelitRun -----

KvelitRun::KvelitRun(int columns, int rows) : columns_(columns), rows_(rows) {}

void KvelitRun::start(const std::string& before, const std::string& after) {
  const std::string control = control_.path().string();
  // The locale variables not given are unset, so that the locale is the one chosen.
  std::string program;
  if (!environment_.empty()) {
    // env removes the -u names before it applies the assignments, so an LC_ALL given in
    // `environment_` still takes effect.
    program = "env -u LC_ALL -u LC_CTYPE ";
    for (const std::string& assignment : environment_) {
      program += shellQuoted(assignment) + " ";
    }
  }
  for (const auto& word : launcher_) {
    program += shellQuoted(word) + " ";
  }
  // `before` and `after` go in unquoted so that the shell acts on redirections in them; all other
  // words are quoted. The launcher {"env", "TERM=dumb"} gives 'env' 'TERM=dumb' followed by the
  // quoted program.
  program += before + " " + shellQuoted(program_);
  for (const std::string& argument : arguments_) {
    program += " " + shellQuoted(argument);
  }
  program += " " + after;
  // The hold comes after the modes are recorded and just before the program's line; `release`
  // creates the "go" file it polls for.
  const std::string hold = held_ ? "touch " + shellQuoted(control + "/held") +
                                       "\n"
                                       "while [ ! -e " +
                                       shellQuoted(control + "/go") + " ]; do sleep 0.02; done\n"
                                 : "";
  // The wrapper ignores the interrupt key itself (the program takes it), waits until the
  // pane's output is recorded, records the modes and the status, and then keeps the pane open
  // without writing to it.
  control_.write("run.sh",
                 "trap : INT\n"
                 "while [ ! -e " +
                     shellQuoted(control + "/recording") +
                     " ]; do sleep 0.02; done\n"
                     "stty -g > " +
                     shellQuoted(control + "/modes-before") + "\n" + hold + program +
                     "\n"
                     "echo $? > " +
                     shellQuoted(control + "/status.tmp") +
                     "\n"
                     "stty -g > " +
                     shellQuoted(control + "/modes-after") +
                     "\n"
                     "mv " +
                     shellQuoted(control + "/status.tmp") + " " + shellQuoted(control + "/status") +
                     "\n"
                     "exec sleep 3600\n");
  session_.emplace(control_.path(), work_.path(), "sh " + shellQuoted(control + "/run.sh"),
                   columns_, rows_);
  session_->recordOutput(control_.path() / "output");
  // Only now may the wrapper go on: had it started the program before the pipe was open, the first
  // bytes would be absent from the recording.
  control_.write("recording", "");
}

std::string KvelitRun::output() const {
  return control_.read("output").value_or("");
}

bool KvelitRun::waitUntilHeld(std::chrono::milliseconds limit) {
  return waitUntil([&] { return control_.read("held").has_value(); }, limit);
}

void KvelitRun::release() {
  control_.write("go", "");
}

// The wrapper renames "status" into place as its last step, after the number and the modes are
// written. Once this returns true, `exitStatus` and `modesAfter` can be read whole.
bool KvelitRun::waitForEnd(std::chrono::milliseconds limit) {
  return waitUntil([&] { return control_.read("status").has_value(); }, limit);
}

// Gives nullopt until the program has ended. The number is the shell's, so a program ended by
// signal 15 shows as 143, which is 128 + 15.
std::optional<int> KvelitRun::exitStatus() const {
  const auto text = control_.read("status");
  if (!text) {
    return std::nullopt;
  }
  return std::atoi(text->c_str());
}

std::string KvelitRun::modesBefore() const {
  return trimmed(control_.read("modes-before").value_or(""));
}
std::string KvelitRun::modesAfter() const {
  return trimmed(control_.read("modes-after").value_or(""));
}

std::optional<pid_t> KvelitRun::programPid() {
  if (!session_) {
    return std::nullopt;
  }
  // The program is a descendant of the pane's shell: the one running the program's binary.
  std::error_code error;
  // The link /proc/<pid>/exe holds a resolved path, so the program's path is resolved too before
  // they are compared.
  const auto binary = std::filesystem::canonical(program_, error);
  std::vector<pid_t> waiting{session_->panePid()};
  while (!waiting.empty()) {
    const pid_t pid = waiting.back();
    waiting.pop_back();
    const std::string process = "/proc/" + std::to_string(pid);
    // Comparing the executable, not the command line, passes over a launcher that merely names the
    // program in its arguments. A failed read returns an empty path, which `error` keeps from
    // counting as a match.
    if (std::filesystem::read_symlink(process + "/exe", error) == binary && !error) {
      return pid;
    }
    // A process that has gone, or a pane pid of -1, has no such file: the loop adds nothing and
    // the search moves on.
    std::ifstream children(process + "/task/" + std::to_string(pid) + "/children");
    for (pid_t child = 0; children >> child;) {
      waiting.push_back(child);
    }
  }
  return std::nullopt;
}

// False when no such process is found or the signal cannot be sent.
bool KvelitRun::signalProgram(int signal) {
  const auto pid = programPid();
  return pid && ::kill(*pid, signal) == 0;
}

}  // namespace kvelit::e2e
