#pragma once
// The character set of the user's locale, which the terminal's output and the typed or piped
// input both follow.

#include <string>

namespace kvelit::platform::linux_host {

// The character set of the process's locale (LANG, LC_ALL, LC_CTYPE), without changing the
// program's own locale: "UTF-8", "ISO-8859-1", "ANSI_X3.4-1968" for the C locale, ... Read
// once, at the first call.
std::string localeCodeset();

}  // namespace kvelit::platform::linux_host
