// Name analysis over arbitrary texts: either a name field of 11 bytes or error 52 or 64.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "files/text_files.h"
#include "runctl/run_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  try {
    const auto parsed = kvelit::files::parseFileName(name);
    if (parsed.drive > 25) {
      std::abort();
    }
    for (const auto byte : parsed.nameField) {
      // A parsed field never holds a control character: those make the name malformed.
      if (byte < 0x20 && parsed.device == kvelit::files::DeviceKind::disk) {
        std::abort();
      }
    }
  } catch (const kvelit::runctl::RunError& e) {
    if (e.code() != kvelit::runctl::error::badFileNumber &&
        e.code() != kvelit::runctl::error::badFileName) {
      std::abort();
    }
  }
  return 0;
}
