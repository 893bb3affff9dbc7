// Where a stop asked for from outside (SIGTERM, SIGHUP) reaches the program on the Linux host:
// never inside a DOS file call, so the program's way out never cuts a record or a line being
// written, and never reenters the disk in the middle of its own call; the next call of the
// screen, keyboard or clock delivers it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "linux_disk_fixture.h"
#include "platform/linux/events/host_events.h"
#include "platform/linux/terminal/linux_terminal.h"

namespace kvelit::platform::linux_host::testing {
namespace {

struct Stopped {};

// The program's interrupt-time code: a stop ends it from inside the call, as the real one does.
class StoppingProgram final : public ProgramInterrupts {
 public:
  void onInterrupt(ProgramEntry entry, std::uint16_t argument) override {
    if (entry == ProgramEntry::hostStop) {
      stops.push_back(argument);
      throw Stopped{};
    }
  }
  std::vector<std::uint16_t> stops;
};

class StopPoints : public LinuxDiskTest {
 protected:
  StopPoints() {
    HostEvents::stopSignal = 0;
    memory.setProgramInterrupts(&program);
  }
  ~StopPoints() override { HostEvents::stopSignal = 0; }
  StopPoints(const StopPoints&) = delete;
  StopPoints& operator=(const StopPoints&) = delete;

  StoppingProgram program;
  HostEvents events;
};

TEST_F(StopPoints, AStopPendingThroughAWholeFileIsDeliveredByTheNextScreenCall) {
  std::array<int, 2> keys{};
  std::array<int, 2> screen{};
  ASSERT_EQ(::pipe(keys.data()), 0);
  ASSERT_EQ(::pipe(screen.data()), 0);
  LinuxTerminal terminal(memory, events, keys[0], screen[1]);

  HostEvents::stopSignal = SIGTERM;
  // Create, write, read back and close: none of these calls lets the stop in.
  FileControlBlock fcb = fcbFor("DATA", "001");
  writeWholeFile(fcb, 3);
  FileControlBlock again = fcbFor("DATA", "001");
  ASSERT_EQ(disk().openFile(again), FcbResult::ok);
  EXPECT_EQ(readRecord(again, 2), ReadStatus::fullRecord);
  EXPECT_EQ(disk().closeFile(again), FcbResult::ok);
  EXPECT_TRUE(program.stops.empty());
  EXPECT_EQ(HostEvents::stopSignal.load(), SIGTERM) << "the stop was taken by a file call";
  EXPECT_EQ(hostFile("DATA.001"), patternBytes(3));

  EXPECT_THROW(terminal.setCursorPosition(0, 0), Stopped);
  EXPECT_EQ(program.stops, (std::vector<std::uint16_t>{SIGTERM}));
  for (const int fd : {keys[0], keys[1], screen[0], screen[1]}) {
    ::close(fd);
  }
}

}  // namespace
}  // namespace kvelit::platform::linux_host::testing
