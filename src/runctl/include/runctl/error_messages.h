#pragma once
// The messages that error reports show.

#include <string_view>

#include "errors/run_error.h"

namespace kvelit::runctl {

// The message of a code, matched exactly; "Unprintable error" for a code without one.
std::string_view errorMessage(ErrorCode code);

}  // namespace kvelit::runctl
