#pragma once
// The BIOS printer service (interrupt 17h). The printer-port words themselves are in the BIOS
// data area (machine.h).

#include <cstdint>

namespace kvelit::platform {

class PrinterBios {
 public:
  PrinterBios() = default;
  PrinterBios(const PrinterBios&) = delete;
  PrinterBios& operator=(const PrinterBios&) = delete;
  virtual ~PrinterBios() = default;

  // 01h: initialises printer 0 to 2; returns the printer status byte.
  virtual std::uint8_t initialisePrinter(std::uint8_t printer) = 0;
};

}  // namespace kvelit::platform
