#pragma once
// DOS time, standard error and termination, and the BIOS printer and wait services, on the
// Linux host: the time of day from the system clock, messages for standard error when the
// screen is not a terminal, the end of the run and its return code recorded for the host, no
// printer, and a wait that sleeps.

#include <cstdint>
#include <ctime>
#include <functional>
#include <span>

#include "platform/dos_system.h"
#include "platform/linux/events/host_events.h"
#include "platform/machine_memory.h"
#include "platform/printer_bios.h"
#include "platform/system_bios.h"

namespace kvelit::platform::linux_host {

class LinuxSystem final : public DosSystem, public PrinterBios, public SystemBios {
 public:
  // `beforeWait` runs before the BIOS wait sleeps, and before a message goes
  // to standard error (the terminal shows what is pending, and the transcript gives out the
  // rows so far, so that a log of both keeps their order).
  // `errorFd` receives what the program writes to standard error, unless `screenIsTerminal`:
  // then the user reads the same message on the screen and a second copy would only land
  // over it.
  LinuxSystem(MachineMemory& memory, HostEvents& events, std::function<void()> beforeWait,
              bool screenIsTerminal = true, int errorFd = 2);

  // The local time of day, at once: a program that waits for the clock idles in the BIOS wait
  // between its readings.
  TimeOfDay getTime() override;
  std::uint16_t topOfMemory() override { return 0x9FFF; }
  std::uint16_t programEnd() override { return 0x2000; }
  void writeStandardError(std::span<const std::uint8_t> bytes) override;
  void terminate(std::uint8_t returnCode) override {
    terminated_ = true;
    returnCode_ = returnCode;
  }
  bool terminated() const { return terminated_; }
  std::uint8_t returnCode() const { return returnCode_; }

  // The BIOS lists no printer port on this host, so start-up never asks; a request for one
  // finds no printer there.
  std::uint8_t initialisePrinter(std::uint8_t printer) override;

  // Sleeps for the time asked, or until a notice comes (a break, a signal), whose event is then
  // delivered; one already there is delivered at once, without a sleep (unless the program
  // holds interrupts off, when it waits and the sleep goes on).
  void wait(std::uint32_t microseconds) override;

 private:
  // The terminal shown, pending events delivered, then a sleep of `timeout` that a notice
  // ends, and the events it brought delivered.
  void idle(const timespec& timeout);

  MachineMemory& memory_;
  HostEvents& events_;
  std::function<void()> beforeWait_;
  bool screenIsTerminal_;
  int errorFd_;
  bool terminated_ = false;
  std::uint8_t returnCode_ = 0;
};

// The time of day of a moment of the system clock, to the hundredth of a second.
TimeOfDay timeOfDayAt(std::int64_t seconds, std::int64_t nanoseconds);

}  // namespace kvelit::platform::linux_host
