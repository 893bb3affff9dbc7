#pragma once
// File names of drive C on the Linux host. A file control block names a file by an 8-byte name
// part and a 3-byte extension, both blank-padded; the host name is the name part without its
// trailing blanks, then, when the extension is not all blanks, a dot and the extension without
// its trailing blanks. Bytes 80h to FFh are the characters of code page 437 and appear in the
// host name as UTF-8; everything below 80h stands for itself.

#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_files.h"

namespace kvelit::platform::linux_host {

struct DiskName {
  std::string dos;   // "NAME.EXT" in code page 437 bytes
  std::string host;  // the same name as the host spells it (UTF-8)
};

// The name a file control block designates, or nothing when the host cannot hold it: an empty
// name, a slash or a zero byte, "." or "..". Such a name is never found and never created, so
// no name reaches outside the directory.
std::optional<DiskName> diskName(const FileControlBlock& fcb);

// A host name read back as code page 437 bytes, or nothing when it holds a character outside
// the code page (or is not valid UTF-8): such a file has no DOS name.
std::optional<std::string> dosNameOf(std::string_view hostName);

// A code page 437 name with its letters in capitals: two names are the same regardless of case
// when these are equal.
std::string inCapitals(std::string_view dosName);

// The longest DOS name: 8 characters, a dot and 3 more.
inline constexpr std::size_t longestDosName = 12;

}  // namespace kvelit::platform::linux_host
