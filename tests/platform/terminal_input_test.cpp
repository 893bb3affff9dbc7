// Input of the terminal host that is not a key sequence: bytes from a pipe in the locale's
// character set, and keys typed before the program took the terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "platform/linux/keys/pipe_keys.h"
#include "platform/linux/terminal/linux_terminal.h"

namespace kvelit::platform::linux_host {
namespace {

using Keys = std::vector<std::pair<int, int>>;  // character code and scan code

const std::pair<int, int> untypable{0, 0xFF};
const std::pair<int, int> enter{0x0D, 0x1C};

struct PipeCase {
  const char* name;
  const char* codeset;
  std::string bytes;
  Keys keys;
};

class PipedBytes : public ::testing::TestWithParam<PipeCase> {};

TEST_P(PipedBytes, AreKeysInTheLocalesCharacterSet) {
  PipeKeys pipe{TypedCharacters(GetParam().codeset)};
  std::deque<Key> keys;
  // Byte by byte, as reads may cut the input anywhere.
  for (const char byte : GetParam().bytes) {
    pipe.feed(std::string_view(&byte, 1), keys);
  }
  pipe.end();
  Keys got;
  for (const Key key : keys) {
    got.emplace_back(key.character, key.scanCode);
  }
  EXPECT_EQ(got, GetParam().keys) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Locales, PipedBytes,
    ::testing::Values(PipeCase{"UTF-8 e acute", "UTF-8", "\xc3\xa9.", {{0x82, 0}, {'.', 0x34}}},
                      PipeCase{"UTF-8 euro sign", "UTF-8", "\xe2\x82\xac", {untypable}},
                      PipeCase{"UTF-8 CJK", "UTF-8", "\xe4\xb8\xad\r", {untypable, enter}},
                      PipeCase{"UTF-8 cut short by a line end", "UTF-8", "\xc3\n", {enter}},
                      PipeCase{"UTF-8 cut short by the end", "UTF-8", "a\xe2\x82", {{'a', 0x1E}}},
                      PipeCase{"ISO-8859-1 e acute", "ISO-8859-1", "\xe9", {{0x82, 0}}},
                      PipeCase{"C locale", "ANSI_X3.4-1968", "\xe9z", {untypable, {'z', 0x2C}}},
                      PipeCase{"line ends",
                               "UTF-8",
                               "a\r\nb\n\rc",
                               {{'a', 0x1E}, enter, {'b', 0x30}, enter, enter, {'c', 0x2E}}},
                      PipeCase{"break and Esc", "UTF-8", "\x03\x1b", {{0x03, 0x2E}, {0x1B, 0x01}}},
                      PipeCase{"zero byte is no prefix",
                               "UTF-8",
                               std::string("\0A", 2),
                               {{0x00, 0x03}, {'A', 0x1E}}}));

// ----- keys typed before the terminal was taken -----

class TypedAhead : public ::testing::Test {
 protected:
  TypedAhead() {
    HostEvents::breakRequested = false;
    HostEvents::stopSignal = 0;
    HostEvents::resized = false;
    HostEvents::resumed = false;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
    EXPECT_EQ(::fcntl(master, F_SETFL, O_NONBLOCK), 0);
    termios modes{};
    EXPECT_EQ(::tcgetattr(slave, &modes), 0);
    // The shell's modes: Enter arrives as LF, line by line, echoed.
    modes.c_iflag |= ICRNL;
    modes.c_oflag |= OPOST | ONLCR;
    modes.c_lflag |= ICANON | ECHO;
    EXPECT_EQ(::tcsetattr(slave, TCSANOW, &modes), 0);
  }
  ~TypedAhead() override {
    ::close(master);
    ::close(slave);
  }
  TypedAhead(const TypedAhead&) = delete;
  TypedAhead& operator=(const TypedAhead&) = delete;

  void type(std::string_view bytes) {
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Typed while the shell's modes are in force: the terminal has taken the bytes in (its echo
  // is there) before the program starts.
  void typeAhead(std::string_view bytes, std::string_view echo) {
    type(bytes);
    std::string echoed;
    for (int wait = 0; wait < 200 && echoed != echo; ++wait) {
      pollfd fd{master, POLLIN, 0};
      if (::poll(&fd, 1, 10) == 1) {
        std::array<char, 64> buffer{};
        const ssize_t count = ::read(master, buffer.data(), buffer.size());
        if (count > 0) {
          echoed.append(buffer.data(), static_cast<std::size_t>(count));
        }
      }
    }
    ASSERT_EQ(echoed, echo);
  }
  Keys keys(LinuxTerminal& terminal, std::size_t count) {
    Keys got;
    for (int wait = 0; wait < 40 && got.size() < count; ++wait) {
      if (terminal.keyAvailable()) {
        const Key key = terminal.readKey();
        got.emplace_back(key.character, key.scanCode);
      }
    }
    return got;
  }

  MachineMemory memory;
  HostEvents events;
  int master = -1;
  int slave = -1;
  TerminalEnvironment plainXterm{"", "", "xterm"};
};

TEST_F(TypedAhead, EnterTypedBeforeTheTerminalWasTakenIsEnter) {
  typeAhead("ab\rc\r", "ab\r\nc\r\n");  // the terminal turns each CR into LF
  LinuxTerminal terminal(memory, events, slave, slave, plainXterm);
  // Typed afterwards: a line feed is Ctrl-J, as it was typed.
  type("\n");
  EXPECT_EQ(keys(terminal, 6),
            (Keys{{'a', 0x1E}, {'b', 0x30}, enter, {'c', 0x2E}, enter, {0x0A, 0x24}}));
}

TEST_F(TypedAhead, ALineNotYetEndedCountsToo) {
  typeAhead("ab\rxy", "ab\r\nxy");  // the last line has no Enter yet when the terminal is taken
  LinuxTerminal terminal(memory, events, slave, slave, plainXterm);
  type("\r\n");
  EXPECT_EQ(keys(terminal, 7),
            (Keys{{'a', 0x1E}, {'b', 0x30}, enter, {'x', 0x2D}, {'y', 0x15}, enter, {0x0A, 0x24}}));
}

}  // namespace
}  // namespace kvelit::platform::linux_host
