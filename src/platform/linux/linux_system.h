#pragma once
// DOS time and termination, and the BIOS printer service, on the Linux host: the time of day
// from the system clock, the end of the run recorded for the host, and no printer.

#include <cstdint>
#include <functional>

#include "host_events.h"
#include "platform/dos_system.h"
#include "platform/machine_memory.h"
#include "platform/printer_bios.h"

namespace kvelit::platform::linux_host {

class LinuxSystem final : public DosSystem, public PrinterBios {
 public:
  // `beforeWait` runs before the clock read waits (the terminal shows what is pending).
  LinuxSystem(MachineMemory& memory, HostEvents& events, std::function<void()> beforeWait);

  // Waits until the clock's next tick, as the PC's time of day moves on about 18.2 times a
  // second (less when a notice comes), so that a loop reading the clock does not spin, then
  // reads the local time of day.
  TimeOfDay getTime() override;
  std::uint16_t topOfMemory() override { return 0x9FFF; }
  std::uint16_t programEnd() override { return 0x2000; }
  void terminate() override { terminated_ = true; }
  bool terminated() const { return terminated_; }

  // The BIOS lists no printer port on this host, so start-up never asks; a request for one
  // finds no printer there.
  std::uint8_t initialisePrinter(std::uint8_t printer) override;

 private:
  MachineMemory& memory_;
  HostEvents& events_;
  std::function<void()> beforeWait_;
  bool terminated_ = false;
};

// The time of day of a moment of the system clock, to the hundredth of a second.
TimeOfDay timeOfDayAt(std::int64_t seconds, std::int64_t nanoseconds);

}  // namespace kvelit::platform::linux_host
