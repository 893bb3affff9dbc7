#pragma once
// The device words a file name may start with, in the order of their device kinds, and the
// directions each device allows.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "files/text_files.h"

namespace kvelit::files {

struct DeviceEntry {
  std::string_view word;
  DeviceKind kind;
  bool allowsInput;
  bool allowsOutput;
};

// "CAS1", "COM1" and "COM2" are never available, so their directions never come into play.
inline constexpr std::array<DeviceEntry, 8> deviceTable{{
    {"KYBD", DeviceKind::kybd, true, false},
    {"SCRN", DeviceKind::scrn, false, true},
    {"CAS1", DeviceKind::cas1, true, true},
    {"COM1", DeviceKind::com1, true, true},
    {"COM2", DeviceKind::com2, true, true},
    {"LPT1", DeviceKind::lpt1, false, true},
    {"LPT2", DeviceKind::lpt2, false, true},
    {"LPT3", DeviceKind::lpt3, false, true},
}};

inline constexpr std::size_t deviceIndex(DeviceKind kind) {
  return static_cast<std::size_t>(-static_cast<int>(kind) - 1);
}

inline const DeviceEntry& deviceEntry(DeviceKind kind) {
  return deviceTable[deviceIndex(kind)];
}

// The device whose word equals `word` exactly, once a to z are taken as A to Z.
std::optional<DeviceKind> deviceForWord(std::string_view word);

}  // namespace kvelit::files
