#pragma once
// End-to-end runs of the real program in a terminal: tmux, at 80x25, in a server of its own.
// Tests type keys with send-keys, read the screen with capture-pane and wait (bounded, by
// polling) until the screen shows what they expect.

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvelit::e2e {

using namespace std::chrono_literals;

inline constexpr auto defaultWait = 20s;

bool tmuxAvailable();

// A directory of its own under the system's temporary directory, removed with its contents.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, std::string_view bytes) const;
  std::optional<std::string> read(const std::string& name) const;
  std::vector<std::string> fileNames() const;  // sorted

 private:
  std::filesystem::path path_;
};

// The output and exit status of a command run to its end.
struct CommandResult {
  int status = -1;
  std::string output;
};
CommandResult runCommand(const std::vector<std::string>& arguments);

// One tmux server with one pane running `command` (through sh) in `directory`.
class TmuxSession {
 public:
  TmuxSession(const std::filesystem::path& socketDirectory, const std::filesystem::path& directory,
              const std::string& command, int columns = 80, int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Keys by tmux name: "Enter", "Escape", "C-c", "Left", "BSpace", "F1", "IC", "DC", "M-x", ...
  // A lone Escape is told from the start of a key sequence, or from Alt with the key after it,
  // by a pause (100 ms): send the Escape alone and see it act before typing on.
  void sendKeys(std::initializer_list<std::string_view> keys);
  // Text typed as it stands, character by character.
  void typeText(std::string_view text);
  // Bytes as they stand, in one write to the terminal.
  void sendBytes(std::string_view bytes);
  // `first`, a pause of `pause`, then `second`, each in one write, as a slow link delivers
  // them; gives how long it took from before the first write to after the second.
  std::chrono::milliseconds sendBytesWithPause(std::string_view first,
                                               std::chrono::milliseconds pause,
                                               std::string_view second);

  // The pane's rows, without trailing blanks; with `colours`, with their SGR sequences.
  std::vector<std::string> capture(bool colours = false);
  // The pane's rows with their SGR sequences and their trailing blanks, which show the colours
  // of the cells at their ends.
  std::vector<std::string> captureWithTrailingBlanks();
  // The rows that scrolled off the top of the pane into tmux's history, oldest first.
  std::vector<std::string> history();
  // Resizes the pane, as a user resizes the terminal window.
  void resize(int columns, int rows);
  // From now on every byte the pane's program writes is appended to `file`.
  void recordOutput(const std::filesystem::path& file);
  std::string screenText();  // the rows joined with line feeds
  bool screenContains(std::string_view text);
  // Polls the screen until it contains `text`; false after `limit`.
  bool waitForText(std::string_view text, std::chrono::milliseconds limit = defaultWait);
  // The pane's cursor, 0-based, as tmux reports it.
  std::pair<int, int> cursor();
  // The terminal modes the program left: cursor shown, autowrap on.
  bool cursorVisible();
  bool autowrap();
  pid_t panePid();
  std::string paneTty();

 private:
  std::vector<std::string> tmux(std::vector<std::string> arguments) const;

  std::filesystem::path socket_;
};

// Polls `condition` until it holds; false after `limit`.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit = defaultWait);

// The real program run in tmux in an empty working directory, wrapped so that the terminal's
// modes before and after (stty -g) and its exit status are recorded.
class KvelitRun {
 public:
  explicit KvelitRun(int columns = 80, int rows = 25);

  TemporaryDirectory& workDirectory() { return work_; }
  TmuxSession& screen() { return *session_; }
  // Words put before the program on its command line (setpriv, prlimit), given before `start`.
  void setLauncher(std::vector<std::string> words) { launcher_ = std::move(words); }
  // Before `start`: the program to run in place of the one built (a copy of it that another
  // user can reach).
  void setProgram(std::string program) { program_ = std::move(program); }
  // Before `start`: the program's arguments, and variables of its environment ("LANG=C"; when
  // any are given, the locale variables not among them are unset, so the locale is the one
  // chosen).
  void setArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
  void setEnvironment(std::vector<std::string> assignments) {
    environment_ = std::move(assignments);
  }
  // Before `start`: the wrapper waits for `release` before it starts the program, so that keys
  // typed meanwhile reach the terminal before the program takes it.
  void holdUntilReleased() { held_ = true; }
  // Starts the program; files for it go into the work directory first. `before` and `after`
  // stand around the program's name in the shell line: a command that runs it under limits,
  // redirections.
  void start(const std::string& before = "", const std::string& after = "");
  // Every byte the program wrote to the terminal so far.
  std::string output() const;
  // The wrapper is waiting to start the program (after `holdUntilReleased`).
  bool waitUntilHeld(std::chrono::milliseconds limit = defaultWait);
  void release();

  // Waits until the program has ended and the wrapper has recorded its status.
  bool waitForEnd(std::chrono::milliseconds limit = defaultWait);
  std::optional<int> exitStatus() const;
  std::string modesBefore() const;
  std::string modesAfter() const;
  // The program's own process (the wrapper's child), while it runs.
  std::optional<pid_t> programPid();
  bool signalProgram(int signal);

 private:
  int columns_;
  int rows_;
  std::vector<std::string> launcher_;
  std::string program_ = KVELIT_BINARY;
  std::vector<std::string> arguments_;
  std::vector<std::string> environment_;
  bool held_ = false;
  TemporaryDirectory control_;
  TemporaryDirectory work_;
  std::optional<TmuxSession> session_;
};

template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    struct timespec pause {
      0, 20'000'000
    };
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace kvelit::e2e
