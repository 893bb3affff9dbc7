#pragma once
// DOS time, standard error and termination, and the printer service, in the page: the time of
// day from the page's clock, standard error left to the screen (where the user reads the same
// message), the end of the run and its return code recorded for the host, and no printer.

#include <cstdint>
#include <span>

#include "platform/dos_system.h"
#include "platform/printer_bios.h"
#include "platform/system_bios.h"
#include "web_events.h"

namespace kvelit::platform::web {

class WebSystem final : public DosSystem, public PrinterBios, public SystemBios {
 public:
  explicit WebSystem(WebEvents& events) : events_(events) {}

  // Waits until the PC's clock would next move on (a loop reading it gives the page the
  // processor), then reads the page's time of day.
  TimeOfDay getTime() override;
  std::uint16_t topOfMemory() override { return 0x9FFF; }
  std::uint16_t programEnd() override { return 0x2000; }
  void writeStandardError(std::span<const std::uint8_t> /*bytes*/) override {}
  void terminate(std::uint8_t returnCode) override {
    terminated_ = true;
    returnCode_ = returnCode;
  }
  bool terminated() const { return terminated_; }
  std::uint8_t returnCode() const { return returnCode_; }

  // The BIOS lists no printer port in the page, so start-up never asks.
  std::uint8_t initialisePrinter(std::uint8_t /*printer*/) override { return printerTimedOut; }

  // Gives the page the processor for the time asked, or until a key or a break comes.
  void wait(std::uint32_t microseconds) override;

 private:
  static constexpr std::uint8_t printerTimedOut = 0x01;

  WebEvents& events_;
  bool terminated_ = false;
  std::uint8_t returnCode_ = 0;
};

}  // namespace kvelit::platform::web
