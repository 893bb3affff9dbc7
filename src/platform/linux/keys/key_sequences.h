#pragma once
// The key sequences terminals send, as data: the xterm family (xterm, VTE, kitty, tmux, screen),
// rxvt and the Linux console in their common variants. A new sequence is one row of the tables
// in key_sequences.cpp; the rows are expanded once into the table the key decoder looks
// complete sequences up in.

#include <optional>
#include <string_view>

#include "platform/keyboard_bios.h"

namespace kvelit::platform::linux_host {

// The PC key of a complete sequence (ESC included), or nothing for a sequence no key sends.
// Sub-parameters (kitty's "1;5:1D") are ignored: only each parameter's main number counts.
std::optional<Key> keyOfSequence(std::string_view sequence);

}  // namespace kvelit::platform::linux_host
