#pragma once
// The keys the page takes from the browser, as PC keys. The page sorts each browser key into
// one of a few kinds; the PC key vocabulary (platform/pc_keys.h) gives the key word, as it
// does for the other hosts.

#include "page.h"
#include "platform/keyboard_bios.h"

namespace kvelit::platform::web {

// The kinds of key the page reports (web/page.js sorts the browser's keys into them).
enum class TypedKind : int {
  character = 0,  // value: the code page 437 code typed (control codes for Ctrl with a letter)
  named = 1,      // value: a pc::NamedKey, with modifier bits (pc::modifier)
  alt = 2,        // value: the code typed with Alt held
  untypable = 3,  // a character the PC's character set lacks
  shiftTab = 4,
};

Key pcKeyOf(const page::TypedKey& typed);

}  // namespace kvelit::platform::web
