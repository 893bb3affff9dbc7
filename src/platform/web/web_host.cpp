// The browser host's machine: low memory as the BIOS leaves it, and the page's services.

#include "page.h"
#include "platform/machine_memory.h"
#include "platform/web/host.h"
#include "web_disk.h"
#include "web_events.h"
#include "web_ports.h"
#include "web_screen.h"
#include "web_system.h"

namespace kvelit::platform::web {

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
  // other routine of the machine has nothing to do in the page.
  memory.setMachineRoutine([&memory](std::uint8_t, FarPointer routine, std::uint16_t) {
    if (routine == machineAddress(vector::timer)) {
      memory.callInterrupt(vector::userTick);
    }
  });
}

// One run's machine.
class WebHost final : public Host {
 public:
  explicit WebHost(std::uint8_t videoMode)
      : events_(memory_),
        screen_(events_, videoMode),
        disk_(memory_, events_),
        ports_(events_),
        system_(events_) {
    setUpLowMemory(memory_, videoMode);
  }
  ~WebHost() override { ports_.silence(); }
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  Platform platform() override {
    return Platform{disk_, system_, screen_, screen_, ports_, system_, memory_, system_};
  }
  int exitStatus() const override { return system_.returnCode(); }

 private:
  MachineMemory memory_;
  WebEvents events_;
  WebScreen screen_;
  WebDisk disk_;
  WebPorts ports_;
  WebSystem system_;
};

}  // namespace

std::unique_ptr<Host> makeWebHost() {
  return std::make_unique<WebHost>(page::initialVideoMode());
}

bool waitForRun() {
  return page::waitForRun();
}

void runEnded(int status) {
  page::ended(status);
}

}  // namespace kvelit::platform::web
