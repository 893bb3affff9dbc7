#include "platform/linux/host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <span>
#include <string>

#include "linux_system.h"
#include "platform/linux/disk/disk.h"
#include "platform/linux/disk/disk_names.h"
#include "platform/linux/events/host_events.h"
#include "platform/linux/sound/sound.h"
#include "platform/linux/terminal/linux_terminal.h"
#include "platform/pc_keys.h"

namespace kvelit::platform::linux_host {

namespace {

// The machine's own BIOS and DOS routines live in the BIOS segment, one distinct address per
// vector, so a vector the program saves and gives back is recognisably the original.
constexpr std::uint16_t biosSegment = 0xF000;

FarPointer machineAddress(std::uint8_t vectorNumber) {
  return farPointer(biosSegment, static_cast<std::uint16_t>(0x8000U + vectorNumber * 16U));
}

// Bits 4 and 5: the initial video mode (01 40-column colour, 10 80-column colour); bits 0 to 2:
// a diskette drive, the maths coprocessor, the memory; no printer, serial port or game port.
std::uint16_t equipmentWordFor(std::uint8_t videoMode) {
  return static_cast<std::uint16_t>(0x0007U | (videoMode <= 1 ? 0x0010U : 0x0020U));
}

void setUpLowMemory(MachineMemory& memory, std::uint8_t videoMode) {
  for (int number = 0; number < 256; ++number) {
    const auto vectorNumber = static_cast<std::uint8_t>(number);
    memory.writeVector(vectorNumber, machineAddress(vectorNumber));
  }
  for (std::uint16_t printer = 0; printer < 3; ++printer) {
    memory.writeWord(static_cast<std::uint16_t>(address::printerPorts + 2U * printer), 0);
  }
  memory.writeWord(address::equipmentWord, equipmentWordFor(videoMode));
  memory.writeWord(address::equipmentWord2, 0);
  memory.writeWord(address::pageStart, 0);
  // The standard timer routine passes each tick on to the user tick, as the BIOS does; every
  // other routine of the machine has nothing to do on this host.
  memory.setMachineRoutine([&memory](std::uint8_t, FarPointer routine, std::uint16_t) {
    if (routine == machineAddress(vector::timer)) {
      memory.callInterrupt(vector::userTick);
    }
  });
}

// The block an open of `file` fills in: the current drive, the name and extension blank-padded.
FileControlBlock blockFor(const FileArgument& file) {
  FileControlBlock fcb;
  fcb.name.fill(' ');
  fcb.extension.fill(' ');
  file.name.copy(reinterpret_cast<char*>(fcb.name.data()), fcb.name.size());  // NOLINT: bytes
  file.extension.copy(reinterpret_cast<char*>(fcb.extension.data()),          // NOLINT: bytes
                      fcb.extension.size());
  return fcb;
}

// The keys that type `text` and Enter.
std::vector<Key> typedLine(const std::string& text) {
  std::vector<Key> keys;
  for (const char c : text) {
    keys.push_back(pc::keyForByte(static_cast<std::uint8_t>(c)));
  }
  keys.push_back(pc::enter);
  return keys;
}

class LinuxHost final : public Host {
 public:
  explicit LinuxHost(const std::vector<FileArgument>& files)
      : signalsInstalled_((events_.installSignalHandlers(), true)),
        terminal_(memory_, events_),
        disk_(memory_, "."),
        ports_(
            memory_, events_, [this] { terminal_.ringBell(); }, [this] { terminal_.flush(); }),
        system_(
            memory_, events_, [this] { terminal_.flush(); }, terminal_.outputIsTerminal()) {
    setUpLowMemory(memory_, terminal_.screen().mode());
    typeIn(files);
  }

  ~LinuxHost() override { finish(); }
  LinuxHost(const LinuxHost&) = delete;
  LinuxHost& operator=(const LinuxHost&) = delete;

  Platform platform() override {
    return Platform{disk_, system_, terminal_, terminal_, ports_, system_, memory_, system_};
  }

  int exitStatus() const override {
    const int signal = events_.stopDelivered();
    if (signal != 0) {
      return 128 + signal;
    }
    const int returnCode = system_.returnCode();
    const bool failed = fileMissing_ || terminal_.outputError() != 0 || disk_.leftAny();
    return returnCode == 0 && failed ? 1 : returnCode;
  }

  void finish() override {
    if (finished_) {
      return;
    }
    finished_ = true;
    ports_.silence();
    terminal_.finish();
    if (signalsInstalled_) {
      events_.restoreSignalHandlers();
    }
    // Told once the terminal is the shell's again, on standard error whatever it is.
    if (const int error = terminal_.outputError(); error != 0) {
      tellWriteError(error);
    }
    disk_.tellEntriesLeft(stderr);
  }

 private:
  void typeIn(const std::vector<FileArgument>& files) {
    for (const auto& file : files) {
      std::vector<Key> keys = typedLine(file.name);
      const std::vector<Key> extension = typedLine(file.extension);
      keys.insert(keys.end(), extension.begin(), extension.end());
      terminal_.typeIn(keys, [this, fcb = blockFor(file)] {
        if (!disk_.hasEntry(fcb)) {
          fileMissing_ = true;
          // The screen says "File not found" and asks again; standard error says which.
          if (const auto name = diskName(fcb)) {
            const std::string told = "kvelit: " + name->host + ": File not found\n";
            system_.writeStandardError(
                std::span(reinterpret_cast<const std::uint8_t*>(told.data()), told.size()));
          }
        }
      });
    }
    if (!files.empty()) {
      terminal_.typeIn({pc::enter});  // the empty name: the end
    }
  }

  MachineMemory memory_;
  HostEvents events_;
  bool signalsInstalled_;  // before the terminal is taken, so no signal finds it unprotected
  LinuxTerminal terminal_;
  LinuxDisk disk_;
  LinuxTimerAndSpeaker ports_;
  LinuxSystem system_;
  bool finished_ = false;
  bool fileMissing_ = false;
};

}  // namespace

namespace {

constexpr std::size_t memoryReserveBytes = std::size_t{64} * 1024;
void* memoryReserve = nullptr;

void onOutOfMemory() {
  std::free(memoryReserve);  // NOLINT(cppcoreguidelines-no-malloc): from malloc below
  memoryReserve = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

}  // namespace

bool keepMemoryForOutOfMemory() {
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): raw memory, never used, only given back
  memoryReserve = std::malloc(memoryReserveBytes);
  if (memoryReserve == nullptr) {
    return false;
  }
  std::set_new_handler(onOutOfMemory);
  return true;
}

void reserveStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    // The lowest free number is this one: those below it are open by now.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

std::unique_ptr<Host> makeLinuxHost(const std::vector<FileArgument>& files) {
  return std::make_unique<LinuxHost>(files);
}

}  // namespace kvelit::platform::linux_host
