#include "platform/linux/terminal/linux_terminal.h"

#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "platform/linux/codeset/locale_codeset.h"
#include "platform/linux/keys/typed_characters.h"
#include "platform/pc_keys.h"

namespace kvelit::platform::linux_host {

namespace {

using namespace std::chrono_literals;

constexpr auto drawInterval = 20ms;  // at most 50 draws a second while the program writes
constexpr auto keyPollWait = 50ms;

// Output that is no terminal has no capabilities to look up.
TerminalCapabilities capabilitiesOf(bool outputIsTerminal, const TerminalEnvironment& environment) {
  if (!outputIsTerminal) {
    TerminalCapabilities none;
    none.addressable = false;
    return none;
  }
  return capabilitiesFor(environment);
}

std::uint8_t eraseCharacterOf(const TerminalMode& mode) {
  const cc_t erase = mode.found().c_cc[VERASE];
  return mode.haveModes() && erase != _POSIX_VDISABLE ? static_cast<std::uint8_t>(erase) : 0x7F;
}

}  // namespace

LinuxTerminal::LinuxTerminal(MachineMemory& memory, HostEvents& events, int inputFd, int outputFd,
                             const TerminalEnvironment& environment)
    : memory_(memory),
      events_(events),
      inputFd_(inputFd),
      outputFd_(outputFd),
      inputIsTerminal_(::isatty(inputFd) == 1),
      outputIsTerminal_(::isatty(outputFd) == 1),
      charset_(environment.codeset),
      capabilities_(capabilitiesOf(outputIsTerminal_, environment)),
      lineMode_(!capabilities_.addressable),
      renderer_(capabilities_, charset_),
      transcript_(charset_, inputIsTerminal_, outputIsTerminal_) {
  readTerminalSize();
  // A terminal of 40 to 79 columns starts in 40-column mode 1, as a PC display would.
  const int columns = renderer_.terminalColumns();
  screen_.setMode(!lineMode_ && columns >= 40 && columns < 80 ? 1 : 3);
  page_ = screen_.textPage(dirty_);
  // Lines need no modes given back: the escape sequences go to a terminal that draws.
  mode_.take(inputIsTerminal_ ? inputFd_ : -1, outputIsTerminal_ && !lineMode_ ? outputFd_ : -1,
             renderer_.releaseModes());
  if (outputIsTerminal_ && !lineMode_) {
    writeOut(renderer_.takeModes());
  }
  const std::string codeset = localeCodeset();
  decoder_ = KeyDecoder(eraseCharacterOf(mode_), TypedCharacters(codeset));
  pipeKeys_ = PipeKeys(TypedCharacters(codeset));
  events_.setTerminalListener(
      [this](bool resized, bool resumed) { onTerminalNotice(resized, resumed); });
}

LinuxTerminal::~LinuxTerminal() {
  finish();
  events_.setTerminalListener(nullptr);
}

// --- video BIOS ---

std::uint8_t LinuxTerminal::getVideoMode() {
  serviceEvents();
  return screen_.mode();
}

void LinuxTerminal::setVideoMode(std::uint8_t mode) {
  serviceEvents();
  screenCleared();
  screen_.setMode(mode);
  page_ = screen_.textPage(dirty_);  // the cells may have moved
  screenChanged();
}

void LinuxTerminal::setCursorShape(std::uint8_t startLine, std::uint8_t stopLine) {
  serviceEvents();
  screen_.setCursorShape(startLine, stopLine);
  screenChanged();
}

void LinuxTerminal::setCursorPosition(std::uint8_t row, std::uint8_t column) {
  serviceEvents();
  screen_.setCursorPosition(row, column);
  screenChanged();
}

void LinuxTerminal::scrollUp(std::uint8_t lines, std::uint8_t fillAttribute, std::uint8_t topRow,
                             std::uint8_t leftColumn, std::uint8_t bottomRow,
                             std::uint8_t rightColumn) {
  serviceEvents();
  noteScrollOff(lines, topRow, leftColumn, bottomRow, rightColumn);
  screen_.scrollUp(lines, fillAttribute, topRow, leftColumn, bottomRow, rightColumn);
  screenChanged();
}

void LinuxTerminal::writeCharacter(std::uint8_t code, std::uint8_t attribute, std::uint16_t count) {
  serviceEvents();
  screen_.write(code, attribute, count);
  screenChanged();
}

void LinuxTerminal::setBorder(std::uint8_t value) {
  serviceEvents();
  screen_.setBorder(value);  // the terminal has no border: kept, not shown
}

// --- keyboard BIOS ---

bool LinuxTerminal::keyAvailable() {
  serviceEvents();
  beforeKeyWait();
  if (!typedIn_.empty()) {
    return true;
  }
  if (keys_.empty() && !endOfInput_) {
    waitForInput(keyPollWait);
  }
  if (keys_.empty() && endOfInput_) {
    // The end of input is the break key. The wait keeps a loop on this call from spinning when
    // nothing takes the notice.
    HostEvents::breakRequested.store(true);
    serviceEvents();
    waitForInput(keyPollWait);
  }
  serviceEvents();
  return !keys_.empty();
}

Key LinuxTerminal::readKey() {
  beforeKeyWait();
  for (;;) {
    serviceEvents();
    if (!typedIn_.empty()) {
      TypedInKey typed = std::move(typedIn_.front());
      typedIn_.pop_front();
      if (typed.whenTaken) {
        typed.whenTaken();
      }
      return typed.key;
    }
    if (!keys_.empty()) {
      const Key key = keys_.front();
      keys_.pop_front();
      return key;
    }
    if (endOfInput_) {
      HostEvents::breakRequested.store(true);
      serviceEvents();
      return pc::ctrlC;  // nothing more will be typed: the key of the break
    }
    waitForInput(-1ms);
  }
}

void LinuxTerminal::typeIn(const std::vector<Key>& keys, std::function<void()> whenTaken) {
  for (const Key key : keys) {
    typedIn_.push_back(TypedInKey{key, std::move(whenTaken)});
    whenTaken = nullptr;
  }
}

// --- input ---

void LinuxTerminal::waitForInput(std::chrono::milliseconds timeout) {
  // The rest of a sequence is waited for from its last byte on, however the waits fall.
  const bool escapePending = inputIsTerminal_ && decoder_.waitingForMore();
  const auto escapeLeft = std::chrono::ceil<std::chrono::milliseconds>(
      lastInput_ + KeyDecoder::escapeTimeout - std::chrono::steady_clock::now());
  if (escapePending && (timeout.count() < 0 || timeout > escapeLeft)) {
    timeout = std::max(escapeLeft, 0ms);
  }
  std::array<pollfd, 2> fds{
      {{endOfInput_ ? -1 : inputFd_, POLLIN, 0}, {events_.wakeFd(), POLLIN, 0}}};
  const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(timeout.count()));
  if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
    // Each wake-up byte follows the flag it announces, so the flags tell what is pending.
    events_.drainWake();
  }
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    takeInput();
  } else if (ready == 0 && escapePending &&
             std::chrono::steady_clock::now() - lastInput_ >= KeyDecoder::escapeTimeout) {
    decoder_.timeOut();
  }
  while (const auto key = decoder_.takeKey()) {
    keys_.push_back(*key);
  }
}

void LinuxTerminal::takeInput() {
  std::array<char, 256> bytes{};
  const ssize_t count = ::read(inputFd_, bytes.data(), bytes.size());
  if (count < 0) {
    if (errno != EINTR && errno != EAGAIN) {
      endOfInput_ = true;  // the terminal went away (EIO after a hang-up)
      pipeKeys_.end();
    }
    return;
  }
  if (count == 0) {
    endOfInput_ = true;
    pipeKeys_.end();
    return;
  }
  const auto length = static_cast<std::size_t>(count);
  lastInput_ = std::chrono::steady_clock::now();
  if (inputIsTerminal_) {
    mode_.restoreTypedAhead(bytes.data(), length);
    decoder_.feed(std::string_view(bytes.data(), length));
  } else {
    pipeKeys_.feed(std::string_view(bytes.data(), length), keys_);
  }
}

// --- notices ---

void LinuxTerminal::serviceEvents() {
  if (HostEvents::anyPending()) {
    events_.deliverPending(memory_);
  }
}

void LinuxTerminal::onTerminalNotice(bool /*resized*/, bool resumed) {
  // The shell had the terminal while the process was stopped; after a stop from outside
  // (SIGSTOP) nothing was given back, and the terminal's own settings stay saved as they were.
  if (resumed && mode_.retake() && !lineMode_) {
    writeOut(renderer_.takeModes());
  }
  readTerminalSize();
  renderer_.invalidate();
  dirty_ = true;
  draw();
}

// --- output ---

void LinuxTerminal::screenChanged() {
  dirty_ = true;
  // Text and the cursor reach the text page without a call here; what does call is rare while
  // output streams (a scroll for each piece of a split), so each call may read the clock, and
  // a stream that scrolls at a human's pace is still drawn as it goes.
  if (std::chrono::steady_clock::now() - lastDraw_ >= drawInterval) {
    draw();
  }
}

void LinuxTerminal::noteScrollOff(int lines, int top, int left, int bottom, int right) {
  const int height = std::min(bottom, screenRows - 1) - top + 1;
  // Only the screen's own scroll moves rows off its top: whole rows from row 1, by fewer rows
  // than the window holds (more, or 0, blanks it).
  const bool wholeRows = top == 0 && left == 0 && right >= screen_.columns() - 1;
  if (!wholeRows || lines == 0 || lines >= height) {
    if (wholeRows && bottom >= lastScrollingRow) {
      screenCleared();
    }
    return;
  }
  for (int row = 0; row < lines; ++row) {
    const auto cells = screen_.row(row);
    if (lineMode_) {
      transcript_.scrolledOff(cells, out_);
    } else {
      scrolledOff_.insert(scrolledOff_.end(), cells.begin(), cells.end());
    }
  }
  if (lineMode_ && std::chrono::steady_clock::now() - lastDraw_ >= drawInterval) {
    writeLines();  // as the run goes on, so that a reader sees it, at most at the draws' pace
  }
}

void LinuxTerminal::writeLines() {
  lastDraw_ = std::chrono::steady_clock::now();
  writeOut(out_);
  out_.clear();
}

void LinuxTerminal::screenCleared() {
  if (lineMode_) {
    transcript_.cleared(out_);
    return;
  }
  if (!scrolledOff_.empty()) {
    draw();  // the rows that left before go to the scrollback first, in the old screen's width
  }
  renderer_.screenCleared();
}

void LinuxTerminal::flush() {
  draw();
}

void LinuxTerminal::beforeKeyWait() {
  if (lineMode_) {
    transcript_.keyWait(screen_, out_);
  }
  flush();
}

void LinuxTerminal::draw() {
  if (lineMode_) {
    if (!out_.empty()) {
      writeLines();  // what scrolled off since the last lines went out
    }
    return;
  }
  lastDraw_ = std::chrono::steady_clock::now();
  // A wait draws before it blocks, a hundred times a second in the closing pause: a screen
  // that has not changed since costs nothing.
  if (finished_ || !dirty_) {
    return;
  }
  dirty_ = false;
  renderer_.draw(screen_, scrolledOff_, out_);
  scrolledOff_.clear();
  writeOut(out_);
  out_.clear();
  // Where a signal handler leaves the cursor: below the program's cursor row.
  TerminalMode::setParkingRow(renderer_.parkingRow(screen_));
}

void LinuxTerminal::ringBell() {
  if (outputIsTerminal_) {
    const char bell = '\a';
    [[maybe_unused]] const ssize_t ignored = ::write(outputFd_, &bell, 1);
  }
}

void LinuxTerminal::finish() {
  if (finished_) {
    return;
  }
  try {
    if (lineMode_) {
      transcript_.finish(screen_, out_);
    } else {
      // What stays on the terminal for the shell: blanks in its own colours, not in black.
      renderer_.drawBlankGreyAsDefault();
      renderer_.draw(screen_, scrolledOff_, out_);
      scrolledOff_.clear();
      renderer_.release(screen_, out_);
    }
    writeOut(out_);
  } catch (const std::bad_alloc&) {
    // No memory to draw the last screen with: the terminal is given back all the same, as a
    // signal gives it back, with what was prepared for that when it was taken.
    TerminalMode::giveBackFromSignal();
  }
  out_.clear();
  mode_.giveBack();
  finished_ = true;
}

void LinuxTerminal::writeOut(const std::string& bytes) {
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0 && !outputBroken_) {
    const ssize_t written = ::write(outputFd_, next, left);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (errno == EAGAIN) {
        pollfd fd{outputFd_, POLLOUT, 0};
        ::poll(&fd, 1, 100);
        continue;
      }
      outputBroken_ = true;  // the reader or the terminal is gone: nothing more to show
      outputError_ = errno;
      return;
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
}

void LinuxTerminal::readTerminalSize() {
  winsize size{};
  if (outputIsTerminal_ && ::ioctl(outputFd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
      size.ws_col > 0) {
    renderer_.setTerminalSize(size.ws_row, size.ws_col);
  } else {
    renderer_.setTerminalSize(screenRows, 80);
  }
}

}  // namespace kvelit::platform::linux_host
