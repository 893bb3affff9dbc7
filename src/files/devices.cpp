// The device table and the availability of its devices, settled once at start-up.

#include <algorithm>

#include "device_table.h"
#include "files/text_files.h"
#include "platform/machine.h"

namespace kvelit::files {

namespace {

// Matches a typed device word against the table and keeps one availability flag per device kind,
// which openDevice checks before it makes an entry. The constructor enables only keyboard and
// screen, so a printer word raises deviceUnavailable until prepareDevices has run.
char upperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A printer's position here selects its port word and is the number given to initialisePrinter, so
// the order matters.
constexpr std::array<DeviceKind, 3> printers{DeviceKind::lpt1, DeviceKind::lpt2, DeviceKind::lpt3};

}  // namespace

std::optional<DeviceKind> deviceForWord(std::string_view word) {
  for (const auto& device : deviceTable) {
    // Only the typed side is folded, so the table's words must stay in capitals. Lengths must
    // agree too: "lpt1" matches, "LPT" and "LPT10" do not.
    if (std::equal(word.begin(), word.end(), device.word.begin(), device.word.end(),
                   [](char typed, char wanted) { return upperCase(typed) == wanted; })) {
      return device.kind;
    }
  }
  return std::nullopt;
}

TextFiles::TextFiles(platform::DosFiles& dos, platform::PrinterBios& printer,
                     platform::LowMemory& memory)
    : dos_(dos), printer_(printer), memory_(memory) {
  // The keyboard and the screen are always there; the printers only once start-up has found
  // their ports.
  deviceAvailable_[deviceIndex(DeviceKind::kybd)] = true;
  deviceAvailable_[deviceIndex(DeviceKind::scrn)] = true;
}

void TextFiles::prepareDevices() {
  deviceAvailable_[deviceIndex(DeviceKind::kybd)] = true;
  deviceAvailable_[deviceIndex(DeviceKind::scrn)] = true;
  deviceAvailable_[deviceIndex(DeviceKind::cas1)] = false;
  deviceAvailable_[deviceIndex(DeviceKind::com1)] = false;
  deviceAvailable_[deviceIndex(DeviceKind::com2)] = false;
  for (std::size_t printer = 0; printer < printers.size(); ++printer) {
    // Port words lie two bytes apart: LPT3, at index 2, is read from printerPorts + 4.
    const auto portWord = memory_.readWord(
        static_cast<std::uint16_t>(platform::address::printerPorts + 2U * printer));
    const bool present = portWord != 0;
    deviceAvailable_[deviceIndex(printers[printer])] = present;
    if (present) {
      printer_.initialisePrinter(static_cast<std::uint8_t>(printer));
    }
  }
}

}  // namespace kvelit::files
