#pragma once
// The select-graphic-rendition sequence that shows a PC attribute in a colour mode.

#include <cstdint>
#include <string>

#include "platform/linux/terminal/linux_terminal_capabilities.h"

namespace kvelit::platform::linux_host {

void appendColours(ColourMode mode, std::uint8_t attribute, std::string& sink);

}  // namespace kvelit::platform::linux_host
