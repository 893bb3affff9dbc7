// Name analysis: an optional drive letter or device word before a colon, then the 8 + 3 bytes
// of the name field.

#include <cstddef>

#include "device_table.h"
#include "errors/run_error.h"
#include "files/text_files.h"

namespace kvelit::files {

namespace {

constexpr std::size_t namePartSize = 8;
constexpr std::size_t nameFieldSize = 11;
constexpr std::size_t longestPortSettings = 64;
constexpr std::uint8_t blank = 0x20;

// A name the analysis refuses is reported as a bad file number, not as a bad file name.
[[noreturn]] void malformed() {
  runctl::raiseError(runctl::error::badFileNumber);
}

std::uint8_t driveOfLetter(char letter) {
  char upper = letter;
  if (upper >= 'a' && upper <= 'z') {
    upper = static_cast<char>(upper - 'a' + 'A');
  }
  if (upper < 'A' || upper > 'Y') {
    malformed();
  }
  return static_cast<std::uint8_t>(upper - 'A' + 1);
}

void fillNameField(std::string_view text, std::array<std::uint8_t, 11>& field) {
  field.fill(blank);
  std::size_t stored = 0;
  for (const char c : text) {
    if (stored == nameFieldSize) {
      return;
    }
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < blank) {
      malformed();
    }
    if (byte == '.') {
      // Nothing stored yet, or the extension already begun (which includes a name part that
      // ran on past 8 bytes): there is no place for this dot.
      if (stored == 0 || stored > namePartSize) {
        malformed();
      }
      stored = namePartSize;
      continue;
    }
    field[stored++] = byte;
  }
}

}  // namespace

ParsedName parseFileName(std::string_view name) {
  ParsedName parsed;
  std::string_view rest = name;
  const auto colon = name.find(':');
  if (colon != std::string_view::npos) {
    if (colon == 0) {
      malformed();
    }
    rest = name.substr(colon + 1);
    if (colon == 1) {
      parsed.drive = driveOfLetter(name[0]);
    } else {
      const auto device = deviceForWord(name.substr(0, colon));
      if (!device) {
        malformed();
      }
      parsed.device = *device;
      if (*device == DeviceKind::com1 || *device == DeviceKind::com2) {
        // What follows a serial port's word are its settings, never a file name.
        if (rest.size() > longestPortSettings) {
          runctl::raiseError(runctl::error::badFileName);
        }
        parsed.nameField.fill(blank);
        return parsed;
      }
    }
  }
  fillNameField(rest, parsed.nameField);
  return parsed;
}

}  // namespace kvelit::files
