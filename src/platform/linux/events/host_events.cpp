#include "platform/linux/events/host_events.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "platform/linux/events/terminal_mode.h"

namespace kvelit::platform::linux_host {

std::atomic<bool> HostEvents::breakRequested{false};
std::atomic<int> HostEvents::stopSignal{0};
std::atomic<bool> HostEvents::resized{false};
std::atomic<bool> HostEvents::resumed{false};

namespace {

std::atomic<int> wakeWriteFd{-1};

// A fault of the program itself: nothing more of it can be trusted. Each gives the terminal
// back and then ends the process as the signal would; a piece being written has no name yet
// and goes with the process.
constexpr std::array<int, 6> crashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};
// Sent from outside to end the process: each is a stop request, as SIGTERM is, so the piece
// being written is completed and the terminal given back first.
constexpr std::array<int, 8> stopSignals{SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1,
                                         SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU};
constexpr std::array<int, 13> noticeSignals{SIGINT,  SIGWINCH,  SIGCONT, SIGTSTP, SIGPIPE,
                                            SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,
                                            SIGALRM, SIGVTALRM, SIGXCPU};

bool isStopSignal(int signal) {
  return std::find(stopSignals.begin(), stopSignals.end(), signal) != stopSignals.end();
}

struct SavedActions {
  std::array<struct sigaction, crashSignals.size()> crash{};
  std::array<struct sigaction, noticeSignals.size()> notice{};
};
SavedActions saved;

void onNotice(int signal) {
  if (isStopSignal(signal)) {
    HostEvents::stopSignal.store(signal);
    HostEvents::wake();
    return;
  }
  switch (signal) {
    case SIGINT:
      HostEvents::breakRequested.store(true);
      break;
    case SIGWINCH:
      HostEvents::resized.store(true);
      break;
    case SIGCONT:
      HostEvents::resumed.store(true);
      break;
    case SIGTSTP: {
      // Give the terminal back, stop, and on continuing let the program take it again.
      const int savedErrno = errno;
      TerminalMode::giveBackFromSignal();
      ::raise(SIGSTOP);
      HostEvents::resumed.store(true);
      errno = savedErrno;
      break;
    }
    default:
      break;
  }
  HostEvents::wake();
}

void onCrash(int signal) {
  TerminalMode::giveBackFromSignal();
  // The handler was reset to the default on entry (SA_RESETHAND): die of the same signal.
  ::raise(signal);
}

void install(int signal, void (*handler)(int), int flags, struct sigaction* old) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(signal, &action, old);
}

}  // namespace

HostEvents::HostEvents() {
  if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    wakePipe_[0] = wakePipe_[1] = -1;
  }
  wakeWriteFd.store(wakePipe_[1]);
}

HostEvents::~HostEvents() {
  restoreSignalHandlers();
  if (wakeWriteFd.load() == wakePipe_[1]) {
    wakeWriteFd.store(-1);
  }
  for (const int fd : wakePipe_) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
}

void HostEvents::installSignalHandlers() {
  if (installed_) {
    return;
  }
  for (std::size_t i = 0; i < noticeSignals.size(); ++i) {
    const int signal = noticeSignals[i];
    ::sigaction(signal, nullptr, &saved.notice[i]);
    if (signal == SIGPIPE) {
      // A reader that goes away is an output error, not the end of the run.
      install(signal, SIG_IGN, 0, nullptr);
    } else if (signal != SIGTERM && isStopSignal(signal) && saved.notice[i].sa_handler == SIG_IGN) {
      // Started to survive it (nohup for a hang-up): leave it so.
    } else {
      install(signal, onNotice, SA_RESTART, nullptr);
    }
  }
  for (std::size_t i = 0; i < crashSignals.size(); ++i) {
    ::sigaction(crashSignals[i], nullptr, &saved.crash[i]);
    if (saved.crash[i].sa_handler != SIG_IGN) {  // one ignored from the start stays ignored
      install(crashSignals[i], onCrash, static_cast<int>(SA_RESETHAND | SA_NODEFER), nullptr);
    }
  }
  installed_ = true;
}

void HostEvents::restoreSignalHandlers() {
  if (!installed_) {
    return;
  }
  for (std::size_t i = 0; i < crashSignals.size(); ++i) {
    ::sigaction(crashSignals[i], &saved.crash[i], nullptr);
  }
  for (std::size_t i = 0; i < noticeSignals.size(); ++i) {
    ::sigaction(noticeSignals[i], &saved.notice[i], nullptr);
  }
  installed_ = false;
}

void HostEvents::wake() {
  const int fd = wakeWriteFd.load();
  if (fd >= 0) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);  // a full pipe wakes anyway
    errno = savedErrno;
  }
}

void HostEvents::drainWake() {
  if (wakePipe_[0] < 0) {
    return;
  }
  std::array<char, 64> bytes{};
  while (::read(wakePipe_[0], bytes.data(), bytes.size()) > 0) {
  }
}

void HostEvents::deliverPending(MachineMemory& memory) {
  if (delivering_) {
    return;  // a handler that makes a platform call while its notice is delivered
  }
  drainWake();
  struct Delivering {
    bool& flag;
    explicit Delivering(bool& f) : flag(f) { flag = true; }
    ~Delivering() { flag = false; }
    Delivering(const Delivering&) = delete;
    Delivering& operator=(const Delivering&) = delete;
  } delivering(delivering_);

  const bool wasResized = resized.exchange(false);
  const bool wasResumed = resumed.exchange(false);
  if ((wasResized || wasResumed) && terminalListener_) {
    terminalListener_(wasResized, wasResumed);
  }

  if (breakRequested.exchange(false)) {
    if (memory.interruptsEnabled()) {
      memory.hardwareInterrupt(vector::breakKey);
    } else {
      breakRequested.store(true);  // the program holds interrupts off: later
    }
  }

  const int signal = stopSignal.exchange(0);
  if (signal != 0) {
    stopDelivered_ = signal;  // the program ends from inside the call
    if (!memory.programInterrupt(ProgramEntry::hostStop, static_cast<std::uint16_t>(signal))) {
      stopDelivered_ = 0;
      int none = 0;
      stopSignal.compare_exchange_strong(none, signal);
    }
  }
}

}  // namespace kvelit::platform::linux_host
