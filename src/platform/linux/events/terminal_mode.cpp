#include "platform/linux/events/terminal_mode.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace kvelit::platform::linux_host {

namespace {

// What the signal handlers reach. Written by the program's thread before the handlers can
// need it; `active` says whether it holds a taken terminal.
struct SignalState {
  std::atomic<bool> active{false};
  int inputFd = -1;
  int outputFd = -1;
  termios found{};
  char release[96] = {};
  std::size_t releaseLength = 0;
  std::atomic<int> parkingRow{-1};
  std::atomic<bool> givenBack{false};  // by a handler, since the terminal was last taken
};

SignalState signalState;

void writeAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

}  // namespace

termios programModes(const termios& found) {
  termios modes = found;
  // Ctrl-S, Ctrl-Q and the rest are keys, not flow control; Enter arrives as CR; all eight bits.
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP |
                                          INPCK | PARMRK);
  // Key by key, no echo, none of the extended editing characters (Ctrl-V, Ctrl-O).
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  // The interrupt key stays the break key; it must not flush output already on its way.
  modes.c_lflag |= static_cast<tcflag_t>(ISIG | NOFLSH);
  modes.c_cc[VQUIT] = _POSIX_VDISABLE;
  modes.c_cc[VSUSP] = _POSIX_VDISABLE;
  modes.c_cc[VLNEXT] = _POSIX_VDISABLE;
  modes.c_cc[VDISCARD] = _POSIX_VDISABLE;
#ifdef VDSUSP
  modes.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

TerminalMode::~TerminalMode() {
  giveBack();
}

void TerminalMode::take(int inputFd, int outputFd, std::string_view releaseModes) {
  if (taken_) {
    return;
  }
  haveModes_ = inputFd >= 0 && ::tcgetattr(inputFd, &found_) == 0;
  inputFd_ = haveModes_ ? inputFd : -1;
  program_ = programModes(found_);

  signalState.active = false;
  signalState.inputFd = inputFd_;
  signalState.outputFd = outputFd;
  signalState.found = found_;
  signalState.releaseLength = std::min(releaseModes.size(), sizeof signalState.release);
  std::memcpy(signalState.release, releaseModes.data(), signalState.releaseLength);
  signalState.active = true;
  signalState.givenBack.store(false);
  taken_ = true;
  retake();
  // Counted after the switch: out of canonical mode the whole of the input counts, a line not
  // yet ended included.
  int waiting = 0;
  if (haveModes_ && ::ioctl(inputFd_, FIONREAD, &waiting) == 0 && waiting > 0 &&
      (found_.c_iflag & ICRNL) != 0) {
    typedAhead_ = static_cast<std::size_t>(waiting);
  }
}

void TerminalMode::restoreTypedAhead(char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count && typedAhead_ > 0; ++i, --typedAhead_) {
    if (bytes[i] == '\n') {
      bytes[i] = '\r';
    }
  }
}

bool TerminalMode::retake() {
  if (!taken_) {
    return false;
  }
  if (haveModes_) {
    while (::tcsetattr(inputFd_, TCSANOW, &program_) != 0 && errno == EINTR) {
    }
  }
  signalState.active = true;
  return signalState.givenBack.exchange(false);
}

void TerminalMode::giveBack() {
  if (!taken_) {
    return;
  }
  signalState.active = false;
  if (haveModes_) {
    while (::tcsetattr(inputFd_, TCSADRAIN, &found_) != 0 && errno == EINTR) {
    }
  }
  taken_ = false;
}

void TerminalMode::setParkingRow(int row) {
  signalState.parkingRow.store(row);
}

void TerminalMode::giveBackFromSignal() {
  if (!signalState.active.load()) {
    return;
  }
  const int savedErrno = errno;
  if (signalState.outputFd >= 0) {
    // Default colours, then the cursor to the start of the row below the program's text.
    char park[24] = "\x1b[0m\x1b[";
    std::size_t length = std::strlen(park);
    const int row = signalState.parkingRow.load();
    if (row >= 0) {
      char digits[8];
      int count = 0;
      for (int value = row + 1; value > 0 && count < 8; value /= 10) {
        digits[count++] = static_cast<char>('0' + value % 10);
      }
      while (count > 0) {
        park[length++] = digits[--count];
      }
      park[length++] = ';';
      park[length++] = '1';
      park[length++] = 'H';
      writeAll(signalState.outputFd, park, length);
    }
    writeAll(signalState.outputFd, signalState.release, signalState.releaseLength);
  }
  if (signalState.inputFd >= 0) {
    ::tcsetattr(signalState.inputFd, TCSANOW, &signalState.found);
  }
  signalState.givenBack.store(true);
  errno = savedErrno;
}

}  // namespace kvelit::platform::linux_host
