// The terminal host on pipes and on a pseudo-terminal: keys from piped input, the plain-text
// screen when output is not a terminal, the terminal's modes taken and given back exactly, and
// notices (break, stop, signals) delivered to the program.

#include "platform/linux/terminal/linux_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "linux_system.h"

namespace kvelit::platform::linux_host {
namespace {

// Runs the terminal host, its notices and the system calls against real pipes and pseudo-terminals
// inside one process. The test writes keys into one end, makes the calls a program would make, and
// compares the bytes that come out of the other end. RecordingProgram stands at the receiving end
// of the notices, which live in static fields of HostEvents and are therefore shared by all tests;
// the base fixture clears them before each one. PseudoTerminalTest adds a terminal pair, and its
// open must run before a LinuxTerminal is built on the slave side.
struct ProgramStopped {};

// The program's interrupt-time code, recording what reached it. A stop request ends the program
// from inside the call, as the real one does.
class RecordingProgram final : public ProgramInterrupts {
 public:
  void onInterrupt(ProgramEntry entry, std::uint16_t argument) override {
    // Recorded before the throw, so a test can still read the stop and its signal number from
    // calls after catching ProgramStopped.
    calls.emplace_back(entry, argument);
    if (entry == ProgramEntry::hostStop) {
      throw ProgramStopped{};
    }
  }
  int count(ProgramEntry entry) const {
    int n = 0;
    for (const auto& call : calls) {
      n += call.first == entry ? 1 : 0;
    }
    return n;
  }
  std::vector<std::pair<ProgramEntry, std::uint16_t>> calls;
};

// Owns the descriptors handed to keep and closes them when the fixture goes, so a failed assertion
// that leaves a test early does not leak them.
class Fds {
 public:
  Fds() = default;
  Fds(const Fds&) = delete;
  Fds& operator=(const Fds&) = delete;
  ~Fds() {
    for (const int fd : fds_) {
      ::close(fd);
    }
  }
  int keep(int fd) {
    fds_.push_back(fd);
    return fd;
  }
  void close(int fd) {
    ::close(fd);
    // The number must be forgotten once closed: the system may give it to a new descriptor, which
    // the destructor would then close by mistake or close twice.
    std::erase(fds_, fd);
  }

 private:
  std::vector<int> fds_;
};

// Reads until end of file or an error. On a descriptor that blocks, this returns only once every
// write end is closed, so callers either close the writer first or set O_NONBLOCK, where an empty
// pipe ends the loop at once.
std::string readAll(int fd) {
  std::string bytes;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t count = ::read(fd, buffer.data(), buffer.size());
    if (count <= 0) {
      return bytes;
    }
    bytes.append(buffer.data(), static_cast<std::size_t>(count));
  }
}

// The span points into the text and copies nothing, so the text must outlive it; the string
// literals passed here do.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};  // NOLINT
}

// A run of cells along one row, put as the program puts its text: straight into the text page,
// which the terminal draws at its next call.
void putCells(LinuxTerminal& terminal, int row, int column, std::span<const std::uint8_t> codes,
              std::uint8_t attribute) {
  TextPage& page = terminal.textPage();
  for (const std::uint8_t code : codes) {
    page.cells[static_cast<std::size_t>(row) * page.rowStride +
               static_cast<std::size_t>(column++)] = VideoCell{code, attribute};
  }
  *page.changed = true;
}

class TerminalHostTest : public ::testing::Test {
 protected:
  TerminalHostTest() {
    // These are static and would otherwise carry a notice from an earlier test into this one.
    HostEvents::breakRequested = false;
    HostEvents::stopSignal = 0;
    HostEvents::resized = false;
    HostEvents::resumed = false;
    memory.setProgramInterrupts(&program);
    // The break key is looked up through its interrupt vector, so the vector has to lead to the
    // program's entry for breakKey calls to be recorded.
    memory.writeVector(vector::breakKey, programAddress(ProgramEntry::breakKey));
  }

  // A pipe whose read end is input and write end is kept for the test.
  std::pair<int, int> pipePair() {
    std::array<int, 2> ends{};
    EXPECT_EQ(::pipe(ends.data()), 0);
    fds.keep(ends[0]);
    fds.keep(ends[1]);
    return {ends[0], ends[1]};
  }

  // The assertion ends only this helper, not the calling test. A short write counts as a failure
  // too.
  void write(int fd, std::string_view bytes) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Suits piped input whose writer is closed: the loop ends at the first keyAvailable that returns
  // false, and at the end of input that same call also delivers the break notice.
  std::vector<std::pair<int, int>> keysUntilEnd(LinuxTerminal& terminal) {
    std::vector<std::pair<int, int>> keys;
    while (terminal.keyAvailable()) {
      const Key key = terminal.readKey();
      keys.emplace_back(key.character, key.scanCode);
    }
    return keys;
  }

  MachineMemory memory;
  RecordingProgram program;
  HostEvents events;
  // Declared in the fixture, so it outlives a terminal that is local to a test: the terminal's
  // destructor still finds its descriptors open.
  Fds fds;
  TerminalEnvironment utf8Xterm{"", "", "xterm", "UTF-8"};
};

TEST_F(TerminalHostTest, PipedInputGivesItsBytesAsKeysWithLineEndsAsEnter) {
  const auto [keysIn, keysWriter] = pipePair();
  const auto [screenReader, screenOut] = pipePair();
  // "\r\n" must give one Enter, the "\n" after it a second and the lone "\r" a third. The literal
  // is split after \x03 because a hex escape takes in all hex digits that follow it, and 'e' is
  // one.
  write(keysWriter,
        "ab\r\n\nc\rd\x1b\t\x03"
        "e");
  fds.close(keysWriter);
  LinuxTerminal terminal(memory, events, keysIn, screenOut);
  EXPECT_FALSE(terminal.inputIsTerminal());

  const std::vector<std::pair<int, int>> expected{
      {'a', 0x1E}, {'b', 0x30},  {0x0D, 0x1C}, {0x0D, 0x1C}, {'c', 0x2E}, {0x0D, 0x1C},
      {'d', 0x20}, {0x1B, 0x01}, {0x09, 0x0F}, {0x03, 0x2E}, {'e', 0x12}};
  EXPECT_EQ(keysUntilEnd(terminal), expected);
  // 03h stays in its place among the keys; only the end of input, after them all, is a notice.
  EXPECT_EQ(program.count(ProgramEntry::breakKey), 1);
}

TEST_F(TerminalHostTest, EndOfPipedInputIsTheBreakKeyAtTheNextKeyWait) {
  const auto [keysIn, keysWriter] = pipePair();
  const auto [screenReader, screenOut] = pipePair();
  write(keysWriter, "x");
  // With the writer closed, the pipe reports its end after 'x'. Reading 'x' alone must not raise
  // the break; the next keyAvailable does.
  fds.close(keysWriter);
  LinuxTerminal terminal(memory, events, keysIn, screenOut);

  ASSERT_TRUE(terminal.keyAvailable());
  EXPECT_EQ(terminal.readKey().character, 'x');
  EXPECT_EQ(program.count(ProgramEntry::breakKey), 0);
  EXPECT_FALSE(terminal.keyAvailable());
  EXPECT_EQ(program.count(ProgramEntry::breakKey), 1);
  // A program that reads on regardless gets the break character rather than waiting forever.
  EXPECT_EQ(terminal.readKey().character, 0x03);
}

TEST_F(TerminalHostTest, OutputThatIsNoTerminalGetsThePlainRowsAtTheEndAndNoEscapes) {
  const auto [keysIn, keysWriter] = pipePair();
  const auto [screenReader, screenOut] = pipePair();
  LinuxTerminal terminal(memory, events, keysIn, screenOut, utf8Xterm);
  EXPECT_FALSE(terminal.outputIsTerminal());
  EXPECT_FALSE(terminal.drawsScreen());
  EXPECT_EQ(terminal.getVideoMode(), 3);

  terminal.setVideoMode(3);
  terminal.scrollUp(0, 0x1F, 0, 0, 24, 79);
  // Starting at column 19 puts nineteen blanks before Hello in the expected text. Row 1 is blank
  // and becomes an empty line, while blanks at the end of a row and the blank rows below row 2 are
  // left out.
  std::uint8_t column = 19;
  for (const char c : std::string("Hello")) {
    terminal.setCursorPosition(0, column++);
    terminal.writeCharacter(static_cast<std::uint8_t>(c), 0x1F, 1);
  }
  terminal.setCursorPosition(2, 0);
  // Code C9h is written as the three bytes E2 95 94 in UTF-8, once for each of the three cells.
  terminal.writeCharacter(0xC9, 0x1E, 3);
  terminal.setCursorShape(6, 7);
  terminal.flush();
  // The terminal still holds the write end open, so a blocking read of the empty pipe would never
  // return.
  ASSERT_EQ(::fcntl(screenReader, F_SETFL, O_NONBLOCK), 0);
  EXPECT_EQ(readAll(screenReader), "") << "nothing is written before the end";

  terminal.finish();
  terminal.finish();  // once only
  EXPECT_EQ(readAll(screenReader),
            "                   Hello\n\n\xe2\x95\x94\xe2\x95\x94\xe2\x95\x94\n");
}

// Rows that scrolled off go out at the pace of the draws, and all of them before a wait: a
// reader sees the run go on without a write for every row.
TEST_F(TerminalHostTest, OutputThatIsNoTerminalGetsEachRowOnceItScrolledOff) {
  const auto [keysIn, keysWriter] = pipePair();
  const auto [screenReader, screenOut] = pipePair();
  ASSERT_EQ(::fcntl(screenReader, F_SETFL, O_NONBLOCK), 0);
  LinuxTerminal terminal(memory, events, keysIn, screenOut, utf8Xterm);
  terminal.setVideoMode(3);
  putCells(terminal, 0, 0, bytesOf("Start screen"), 0x1F);
  putCells(terminal, 23, 0, bytesOf("Creating DATA.001"), 0x1E);
  terminal.scrollUp(1, 0x1F, 0, 0, 23, 79);
  EXPECT_EQ(readAll(screenReader), "Start screen\n") << "the first draw's time had come";
  terminal.scrollUp(2, 0x1F, 0, 0, 23, 79);
  terminal.flush();  // as before a wait
  EXPECT_EQ(readAll(screenReader), "\n\n");
  putCells(terminal, 23, 0, bytesOf("Creating DATA.002"), 0x1E);
  terminal.scrollUp(0, 0x1F, 0, 0, 24, 79);  // a clear: nothing scrolls off
  terminal.scrollUp(1, 0x1F, 5, 0, 23, 79);  // a window below the top: nothing leaves the screen
  EXPECT_EQ(readAll(screenReader), "");
  putCells(terminal, 0, 0, bytesOf("Last screen"), 0x1F);
  terminal.finish();
  EXPECT_EQ(readAll(screenReader), "Last screen\n");
}

TEST_F(TerminalHostTest, NoticesReachTheProgramAtItsNextPlatformCall) {
  const auto [keysIn, keysWriter] = pipePair();
  const auto [screenReader, screenOut] = pipePair();
  LinuxTerminal terminal(memory, events, keysIn, screenOut);

  HostEvents::breakRequested = true;
  terminal.setCursorPosition(0, 0);
  EXPECT_EQ(program.count(ProgramEntry::breakKey), 1);

  HostEvents::stopSignal = SIGTERM;
  EXPECT_THROW(terminal.writeCharacter('a', 7, 1), ProgramStopped);
  ASSERT_EQ(program.count(ProgramEntry::hostStop), 1);
  EXPECT_EQ(program.calls.back().second, SIGTERM);
  // Delivery clears the pending signal but keeps its number, so it can still be asked for after
  // the exception has left the call.
  EXPECT_EQ(events.stopDelivered(), SIGTERM);
  EXPECT_EQ(HostEvents::stopSignal.load(), 0);
}

TEST_F(TerminalHostTest, NoticesWaitWhileTheProgramHoldsInterruptsOff) {
  HostEvents::breakRequested = true;
  HostEvents::stopSignal = SIGHUP;
  memory.disableInterrupts();
  events.deliverPending(memory);
  EXPECT_TRUE(program.calls.empty());
  memory.enableInterrupts();
  // One call delivers both notices. The break has to go first, because the exception thrown for
  // the stop leaves deliverPending.
  EXPECT_THROW(events.deliverPending(memory), ProgramStopped);
  EXPECT_EQ(program.count(ProgramEntry::breakKey), 1);
  EXPECT_EQ(program.count(ProgramEntry::hostStop), 1);
}

TEST_F(TerminalHostTest, StopRequestBeforeTheProgramIsThereStaysPending) {
  MachineMemory bare;  // no program installed yet
  HostEvents::stopSignal = SIGTERM;
  // With no program to take it, the signal must be kept and not cleared, so that a stop arriving
  // during start-up is still there when a program is installed.
  events.deliverPending(bare);
  EXPECT_EQ(HostEvents::stopSignal.load(), SIGTERM);
  EXPECT_EQ(events.stopDelivered(), 0);
}

TEST_F(TerminalHostTest, SignalsSetTheirNoticesAndWakeTheWaits) {
  // raise returns only after the handler has run in this thread, so the notices can be checked
  // straight away.
  events.installSignalHandlers();
  ::raise(SIGINT);
  ::raise(SIGTERM);
  ::raise(SIGWINCH);
  EXPECT_TRUE(HostEvents::breakRequested.load());
  EXPECT_EQ(HostEvents::stopSignal.load(), SIGTERM);
  EXPECT_TRUE(HostEvents::resized.load());
  // A signal also makes wakeFd readable, which ends a poll that is waiting for keys. One drainWake
  // has to clear the wake-ups of all three signals, or the next wait would return at once for
  // nothing.
  pollfd wake{events.wakeFd(), POLLIN, 0};
  EXPECT_EQ(::poll(&wake, 1, 0), 1);
  events.drainWake();
  EXPECT_EQ(::poll(&wake, 1, 0), 0);
  // Handlers belong to the whole process, so they are put back before the next test. The sigaction
  // call below has a null new action and only queries.
  events.restoreSignalHandlers();

  struct sigaction current {};
  ::sigaction(SIGINT, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_DFL);
  HostEvents::breakRequested = false;
  HostEvents::stopSignal = 0;
  HostEvents::resized = false;
}

// The clock is read at once, between the system clock's readings before and after.
TEST_F(TerminalHostTest, ClockReadIsTheSystemsTimeOfDayAtOnce) {
  LinuxSystem system(memory, events, nullptr);
  const auto hundredthsOf = [](const TimeOfDay& time) {
    return ((time.hours * 60 + time.minutes) * 60 + time.seconds) * 100 + time.hundredths;
  };
  const auto systemClock = [&hundredthsOf] {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return hundredthsOf(timeOfDayAt(now.tv_sec, now.tv_nsec));
  };
  const int before = systemClock();
  const int read = hundredthsOf(system.getTime());
  const int after = systemClock();
  if (after >= before) {  // not across midnight
    EXPECT_GE(read, before);
    EXPECT_LE(read, after);
  }
  EXPECT_EQ(system.topOfMemory(), 0x9FFF);
  EXPECT_LT(system.programEnd(), system.topOfMemory());
  EXPECT_FALSE(system.terminated());
  system.terminate(1);
  EXPECT_TRUE(system.terminated());
  EXPECT_EQ(system.returnCode(), 1);
}

// The BIOS wait sleeps at least the time asked for; a notice ends a long one at once and
// reaches the program.
TEST_F(TerminalHostTest, WaitSleepsItsTimeUnlessANoticeComes) {
  LinuxSystem system(memory, events, nullptr);
  const auto start = std::chrono::steady_clock::now();
  system.wait(30'000);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));

  events.installSignalHandlers();
  ::raise(SIGINT);
  const auto noticed = std::chrono::steady_clock::now();
  system.wait(60'000'000);
  EXPECT_LT(std::chrono::steady_clock::now() - noticed, std::chrono::seconds(60));
  EXPECT_EQ(program.count(ProgramEntry::breakKey), 1);
  events.restoreSignalHandlers();

  // A notice the program cannot take yet (interrupts held off) does not cut the wait short:
  // a loop of waits would otherwise spin.
  HostEvents::breakRequested = true;
  memory.disableInterrupts();
  const auto heldOff = std::chrono::steady_clock::now();
  system.wait(30'000);
  EXPECT_GE(std::chrono::steady_clock::now() - heldOff, std::chrono::milliseconds(30));
  EXPECT_EQ(program.count(ProgramEntry::breakKey), 1);
  memory.enableInterrupts();
  HostEvents::breakRequested = false;
}

// Standard error takes the program's messages only when the screen is not a terminal: on a
// terminal the same message already stands on the screen, and a copy would land over it.
TEST_F(TerminalHostTest, StandardErrorIsWrittenOnlyWhenTheScreenIsNoTerminal) {
  const std::string message = "kvelit: Disk full\n";
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(message.data()), message.size());
  const auto [toTerminalReader, toTerminal] = pipePair();
  LinuxSystem onTerminal(memory, events, nullptr, true, toTerminal);
  onTerminal.writeStandardError(bytes);
  fds.close(toTerminal);
  EXPECT_EQ(readAll(toTerminalReader), "");

  // The screen's rows so far go out first, so that a log of both streams keeps their order.
  const auto [toPipeReader, toPipe] = pipePair();
  const int pipeEnd = toPipe;
  LinuxSystem onPipe(
      memory, events, [pipeEnd] { ASSERT_EQ(::write(pipeEnd, "rows\n", 5), 5); }, false, toPipe);
  onPipe.writeStandardError(bytes);
  fds.close(toPipe);
  EXPECT_EQ(readAll(toPipeReader), "rows\n" + message);
}

TEST(TimeOfDay, FromTheSystemClockToTheHundredth) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // With the zone set to UTC, 47,045 seconds read as 13:04:05 on any machine. Nanoseconds are cut
  // off, not rounded: 999,999,999 gives 99 and never 100, and the first hundredth begins at
  // exactly 10,000,000.
  const TimeOfDay time = timeOfDayAt(13 * 3600 + 4 * 60 + 5, 999'999'999);
  EXPECT_EQ(time.hours, 13);
  EXPECT_EQ(time.minutes, 4);
  EXPECT_EQ(time.seconds, 5);
  EXPECT_EQ(time.hundredths, 99);
  EXPECT_EQ(timeOfDayAt(0, 9'999'999).hundredths, 0);
  EXPECT_EQ(timeOfDayAt(0, 10'000'000).hundredths, 1);
}

// ----- on a pseudo-terminal -----

class PseudoTerminalTest : public TerminalHostTest {
 protected:
  void open(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
    fds.keep(master);
    fds.keep(slave);
    ASSERT_EQ(::fcntl(master, F_SETFL, O_NONBLOCK), 0);
    ASSERT_EQ(::tcgetattr(slave, &original), 0);
  }
  // Everything the terminal wrote to the slave so far. The kernel hands a pty's output to the
  // master side from a work queue, so what was written may not be readable yet: a mark written
  // after it arrives after it, and the read goes on until the mark.
  std::string output() {
    static constexpr std::string_view mark = "<kvelit test mark>";
    EXPECT_EQ(::write(slave, mark.data(), mark.size()), static_cast<ssize_t>(mark.size()));
    std::string bytes;
    while (!bytes.ends_with(mark)) {
      pollfd fd{master, POLLIN, 0};
      if (::poll(&fd, 1, 30'000) != 1) {
        ADD_FAILURE() << "the output did not arrive";
        return bytes;
      }
      bytes += readAll(master);
    }
    bytes.resize(bytes.size() - mark.size());
    return bytes;
  }
  termios current() {
    termios modes{};
    EXPECT_EQ(::tcgetattr(slave, &modes), 0);
    return modes;
  }

  int master = -1;
  int slave = -1;
  termios original{};
  TerminalEnvironment plainXterm{"", "", "xterm", "UTF-8"};
};

// Compares the four flag words and the whole control character array, field by field. The c_line,
// c_ispeed and c_ospeed fields are not compared.
bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST_F(PseudoTerminalTest, TakesKeyByKeyModesWithOnlyTheInterruptKeyAndGivesThemBackExactly) {
  open(25, 80);
  {
    LinuxTerminal terminal(memory, events, slave, slave, plainXterm);
    EXPECT_TRUE(terminal.inputIsTerminal());
    EXPECT_TRUE(terminal.outputIsTerminal());
    // ISIG stays on so that the interrupt character still raises SIGINT, and NOFLSH keeps that
    // signal from discarding keys already typed. The other special characters are disabled and
    // IXON is off, so that keys such as Ctrl-S arrive as bytes; with ICRNL off, Enter arrives as
    // 0Dh.
    const termios modes = current();
    EXPECT_EQ(modes.c_lflag & (ICANON | ECHO | IEXTEN), 0U);
    EXPECT_NE(modes.c_lflag & ISIG, 0U);
    EXPECT_NE(modes.c_lflag & NOFLSH, 0U);
    EXPECT_EQ(modes.c_iflag & (IXON | IXOFF | ICRNL), 0U);
    EXPECT_EQ(modes.c_cc[VINTR], original.c_cc[VINTR]);
    for (const int character : {VQUIT, VSUSP, VLNEXT, VDISCARD}) {
      EXPECT_EQ(modes.c_cc[character], _POSIX_VDISABLE) << "control character " << character;
    }
    terminal.finish();
    EXPECT_TRUE(sameModes(current(), original));
    const std::string shown = output();
    EXPECT_NE(shown.find("\x1b[?7h"), std::string::npos) << "autowrap back on";
    // The sequence is six bytes long, so it must be the very end of the output.
    EXPECT_EQ(shown.substr(shown.size() - 6), "\x1b[?25h") << "cursor shown last";
  }
  // By now the destructor has run after finish, and it must not disturb the modes given back.
  EXPECT_TRUE(sameModes(current(), original));
}

TEST_F(PseudoTerminalTest, DestructorGivesTheModesBackWithoutFinish) {
  open(25, 80);
  { LinuxTerminal terminal(memory, events, slave, slave, plainXterm); }
  EXPECT_TRUE(sameModes(current(), original));
}

TEST_F(PseudoTerminalTest, DecodesTheTerminalsKeysAndTellsALoneEscByTheTimeout) {
  open(25, 80);
  LinuxTerminal terminal(memory, events, slave, slave, plainXterm);
  // Three keys in one write: Ctrl-Left as an escape sequence, Ctrl-S as 13h, and the erase
  // character 7Fh, which becomes Backspace (08h, scan code 0Eh).
  write(master, "\x1b[1;5D\x13\x7f");
  std::vector<std::pair<int, int>> keys;
  // A call may return false before a key is complete, so the test asks repeatedly; the limit of 20
  // makes a lost key fail the test and not hang it.
  for (int i = 0; i < 20 && keys.size() < 3; ++i) {
    if (terminal.keyAvailable()) {
      const Key key = terminal.readKey();
      keys.emplace_back(key.character, key.scanCode);
    }
  }
  EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{0, 0x73}, {0x13, 0x1F}, {0x08, 0x0E}}));

  // ESC alone could be the start of a sequence. It becomes a key only when nothing follows within
  // the timeout, so the first calls may return false.
  write(master, "\x1b");
  bool available = false;
  for (int i = 0; i < 20 && !available; ++i) {
    available = terminal.keyAvailable();
  }
  ASSERT_TRUE(available);
  EXPECT_EQ(terminal.readKey().character, 0x1B);
}

TEST_F(PseudoTerminalTest, TheTerminalsOwnEraseCharacterIsBackspace) {
  open(25, 80);
  termios modes = original;
  // Set before the terminal is built, so that it finds 08h as the erase character. 7Fh is then no
  // longer Backspace, unlike in the test before, and is read as Ctrl-Backspace.
  modes.c_cc[VERASE] = 0x08;
  ASSERT_EQ(::tcsetattr(slave, TCSANOW, &modes), 0);
  LinuxTerminal terminal(memory, events, slave, slave, plainXterm);
  write(master, "\x7f");
  bool available = false;
  for (int i = 0; i < 20 && !available; ++i) {
    available = terminal.keyAvailable();
  }
  ASSERT_TRUE(available);
  const Key key = terminal.readKey();
  EXPECT_EQ(key.character, 0x7F);  // Ctrl-Backspace: deletes under the cursor
  EXPECT_EQ(key.scanCode, 0x0E);
}

TEST_F(PseudoTerminalTest, StartsIn40ColumnsOnATerminalNarrowerThan80) {
  struct WidthCase {
    int columns;
    int mode;
  };
  // Widths of 40 and 60 start in mode 1, and 80 and 132 in mode 3. At 30 columns not even the
  // 40-column mode fits, so the start stays at mode 3.
  for (const WidthCase width : {WidthCase{60, 1}, WidthCase{40, 1}, WidthCase{80, 3},
                                WidthCase{132, 3}, WidthCase{30, 3}}) {
    open(25, width.columns);
    LinuxTerminal terminal(memory, events, slave, slave, plainXterm);
    EXPECT_EQ(terminal.getVideoMode(), width.mode) << width.columns << " columns";
  }
}

TEST_F(PseudoTerminalTest, DrawsNeverOnTheAlternateScreenAndRepaintsOnResize) {
  open(3, 40);
  LinuxTerminal terminal(memory, events, slave, slave, plainXterm);
  terminal.setVideoMode(3);
  terminal.setCursorShape(0x26, 7);
  // Attribute 1Fh splits into background 1, blue, which is 44 in the escape sequence, and
  // foreground Fh, bright white, which is 37 with 1 for bold.
  terminal.writeCharacter('Q', 0x1F, 1);
  terminal.flush();
  const std::string first = output();
  EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
  // xterm's description has 8 colours: the bright foreground as bold.
  EXPECT_NE(first.find("\x1b[0;1;37;44mQ"), std::string::npos);
  EXPECT_EQ(first.find("\x1b[?1049h"), std::string::npos);
  EXPECT_EQ(first.find("\x1b[?47h"), std::string::npos);

  winsize size{};
  size.ws_row = 4;
  size.ws_col = 42;
  ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &size), 0);
  // Set by hand, as this test installs no signal handlers. The next platform call reads the new
  // size and repaints.
  HostEvents::resized = true;
  terminal.setCursorPosition(0, 0);
  const std::string repaint = output();
  // Position 0 means that the repaint opens with these sequences: attributes reset, autowrap off,
  // cursor hidden, home, then clear. Cells drawn before the clear would be lost.
  EXPECT_EQ(repaint.find("\x1b[0m\x1b[?7l\x1b[?25l\x1b[H\x1b[2J"), 0U);
  EXPECT_NE(repaint.find("\x1b[4;1H"), std::string::npos) << "the fourth row is drawn now";
}

TEST_F(PseudoTerminalTest, ResumingAfterAStopTakesTheTerminalAgain) {
  open(25, 80);
  LinuxTerminal terminal(memory, events, slave, slave, plainXterm);
  const termios programModes = current();
  ASSERT_EQ(::tcsetattr(slave, TCSANOW, &original), 0);  // as the shell leaves it while stopped
  HostEvents::resumed = true;
  // The notice is acted on inside this call: the modes are taken again and the screen is
  // repainted, since neither can be assumed to have survived the stop.
  terminal.setCursorPosition(0, 0);
  EXPECT_TRUE(sameModes(current(), programModes));
  EXPECT_NE(output().find("\x1b[2J"), std::string::npos) << "everything drawn again";
}

TEST_F(PseudoTerminalTest, KeyWaitShowsEverythingWrittenBeforeIt) {
  open(3, 40);
  LinuxTerminal terminal(memory, events, slave, slave, plainXterm);
  // Gets the first full paint out of the way, so that what is read below was drawn because of the
  // key wait.
  terminal.flush();
  output();
  terminal.setCursorPosition(1, 2);
  terminal.writeCharacter('K', 0x1F, 1);  // right after a draw: held back for the next one
  // Called for its drawing, not its result. Row 1, column 2 counts from zero and appears in the
  // escape sequence as 2;3, which counts from one.
  terminal.keyAvailable();
  const std::string shown = output();
  EXPECT_NE(shown.find("\x1b[2;3H\x1b[0;1;37;44mK"), std::string::npos);
  EXPECT_NE(shown.find("\x1b[?25h"), std::string::npos)
      << "the cursor shown while a key is awaited";
}

TEST_F(PseudoTerminalTest, WhileOutputStreamsAScrollDrawsOnceTheFrameIntervalHasPassed) {
  // A split writes its progress straight into the text page and calls the video BIOS only to
  // scroll, once a piece: a slow split must still be drawn as it goes, not only at a wait.
  open(25, 80);
  LinuxTerminal terminal(memory, events, slave, slave, plainXterm);
  terminal.flush();
  output();
  ::usleep(30'000);  // longer than a frame's interval
  // Cells stored through the page bypass writeCharacter and writeCells, so the test must also set
  // changed to tell the terminal about them. Row 23 starts at 23 * rowStride.
  TextPage& page = terminal.textPage();
  page.cells[23 * page.rowStride] = VideoCell{'P', 0x1F};
  *page.changed = true;
  terminal.scrollUp(1, 0x07, 0, 0, 23, 79);
  EXPECT_NE(output().find("\x1b[0;1;37;44mP"), std::string::npos) << "the rows so far are drawn";
}

TEST_F(PseudoTerminalTest, BellOnlyWhenOutputIsATerminal) {
  open(3, 40);
  {
    LinuxTerminal terminal(memory, events, slave, slave, plainXterm);
    // Discards whatever the terminal wrote on starting, so that the bell must be the only byte
    // left.
    output();
    terminal.ringBell();
    EXPECT_EQ(output(), "\a");
  }
  const auto [screenReader, screenOut] = pipePair();
  LinuxTerminal piped(memory, events, slave, screenOut, plainXterm);
  piped.ringBell();
  ASSERT_EQ(::fcntl(screenReader, F_SETFL, O_NONBLOCK), 0);
  EXPECT_EQ(readAll(screenReader), "");
}

TEST_F(PseudoTerminalTest, PipedInputLeavesTheTerminalsModesAloneWhileDrawingOnIt) {
  open(3, 40);
  const auto [keysIn, keysWriter] = pipePair();
  LinuxTerminal terminal(memory, events, keysIn, slave, plainXterm);
  EXPECT_FALSE(terminal.inputIsTerminal());
  // Modes are changed only on the side that keys are read from. Here that is the pipe, so the
  // pseudo-terminal keeps its own even though it is drawn on and receives escape sequences.
  EXPECT_TRUE(sameModes(current(), original));
  terminal.writeCharacter('P', 0x07, 1);
  terminal.finish();
  const std::string shown = output();
  EXPECT_NE(shown.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(shown.find("\x1b[?7h"), std::string::npos);
  EXPECT_TRUE(sameModes(current(), original));
}

TEST_F(PseudoTerminalTest, CrashGivesTheTerminalBackBeforeTheProcessDies) {
  open(25, 80);
  // The block runs in a child process that shares the pseudo-terminal, so the parent can inspect
  // it afterwards. Death by signal skips the destructor, which leaves the signal handler to
  // restore the terminal. It must then let SIGABRT end the process, as KilledBySignal does not
  // accept an ordinary exit.
  EXPECT_EXIT(
      {
        LinuxTerminal terminal(memory, events, slave, slave, plainXterm);
        events.installSignalHandlers();
        ::raise(SIGABRT);
      },
      ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_TRUE(sameModes(current(), original));
  const std::string shown = output();
  EXPECT_NE(shown.find("\x1b[?25h"), std::string::npos);
}

// Terminals without cursor addressing get lines, as a pipe does, and the prompt at each key
// wait, since someone types at them; never an escape sequence.
TEST_F(PseudoTerminalTest, ATerminalWithoutCursorAddressingGetsLinesAndNoEscapeSequence) {
  for (const std::string term : {"dumb", ""}) {
    open(25, 80);
    LinuxTerminal terminal(memory, events, slave, slave,
                           TerminalEnvironment{"", "", term, "UTF-8"});
    EXPECT_FALSE(terminal.drawsScreen()) << "TERM=" << term;
    terminal.setVideoMode(3);
    terminal.setCursorShape(6, 7);
    putCells(terminal, 0, 0, bytesOf("Banner"), 0x1F);
    putCells(terminal, 1, 0, bytesOf("Name: "), 0x1F);
    terminal.setCursorPosition(1, 6);
    terminal.keyAvailable();
    EXPECT_EQ(output(), "Banner\r\nName: ") << "TERM=" << term;
    putCells(terminal, 1, 6, bytesOf("X"), 0x1E);
    terminal.setCursorPosition(2, 0);
    terminal.finish();
    const std::string rest = output();
    EXPECT_EQ(rest, "X\r\n") << "TERM=" << term;
    EXPECT_TRUE(sameModes(current(), original));
  }
}

TEST_F(PseudoTerminalTest, OutsideAUtf8LocaleNoByteAbove7Fh) {
  open(25, 80);
  LinuxTerminal terminal(memory, events, slave, slave,
                         TerminalEnvironment{"", "", "xterm", "ANSI_X3.4-1968"});
  terminal.setVideoMode(3);
  std::vector<std::uint8_t> everyCode(80);
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 64; ++column) {
      everyCode[static_cast<std::size_t>(column)] = static_cast<std::uint8_t>(row * 64 + column);
    }
    putCells(terminal, static_cast<std::uint8_t>(row), 0, everyCode, 0x1F);
  }
  terminal.finish();
  const std::string shown = output();
  EXPECT_NE(shown.find("\x1b[2J"), std::string::npos);
  for (const char c : shown) {
    ASSERT_LT(static_cast<unsigned char>(c), 0x80U) << "a byte outside ASCII";
  }
}

TEST_F(PseudoTerminalTest, AtTheEndBlankGreyRowsAreLeftInTheTerminalsOwnColours) {
  open(25, 80);
  LinuxTerminal terminal(memory, events, slave, slave, plainXterm);
  terminal.setVideoMode(3);
  terminal.scrollUp(0, 0x1F, 0, 0, 24, 79);
  putCells(terminal, 0, 0, bytesOf("Blue"), 0x1F);
  terminal.scrollUp(0, 0x07, 22, 0, 24, 79);
  putCells(terminal, 22, 0, bytesOf("Ending"), 0x07);
  terminal.flush();
  output();
  terminal.finish();
  const std::string end = output();
  // The grey blanks are drawn again, in the default colours, and nothing else is.
  EXPECT_NE(end.find("\x1b[23;7H\x1b[0m" + std::string(74, ' ')), std::string::npos) << end;
  EXPECT_EQ(end.find("Ending"), std::string::npos);
  EXPECT_EQ(end.find("Blue"), std::string::npos);
}

}  // namespace
}  // namespace kvelit::platform::linux_host
