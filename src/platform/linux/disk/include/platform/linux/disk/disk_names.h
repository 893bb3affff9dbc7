#pragma once
// File names of drive C on the Linux host. A file control block names a file by an 8-byte name
// part and a 3-byte extension, both blank-padded; the host name is the name part without its
// trailing blanks, then, when the extension is not all blanks, a dot and the extension without
// its trailing blanks. Bytes 80h to FFh are the characters of code page 437 and appear in the
// host name in the character set of the user's locale, as the names every other program there
// makes: UTF-8 in a UTF-8 locale, one byte each in ISO-8859-1, and so on. Everything below 80h
// stands for itself.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_files.h"

namespace kvelit::platform::linux_host {

// How host names spell the characters 80h to FFh of the code page.
class HostNameCharset {
 public:
  // For a character set by its name as nl_langinfo(CODESET) gives it. The C locale's ASCII
  // holds none of these characters and a set the system cannot convert to is unknown: names
  // are then spelt in UTF-8, as in a UTF-8 locale, which keeps the meaning of names made
  // elsewhere.
  explicit HostNameCharset(std::string_view codeset = "UTF-8");
  // The character set of the process's locale, read once.
  static const HostNameCharset& ofLocale();

  // The host bytes of code page character `code` (80h to FFh); empty when the set lacks it.
  std::string_view spelling(std::uint8_t code) const {
    return upperHalf_[static_cast<std::size_t>(code) - 0x80U];
  }

 private:
  // Each begins with a byte of 80h or more, so that what stands for itself is never taken for
  // part of one, and none is the start of another: a name reads back one way only.
  std::array<std::string, 128> upperHalf_;
};

struct DiskName {
  std::string dos;   // "NAME.EXT" in code page 437 bytes
  std::string host;  // the same name as the host spells it
};

// The name a file control block designates, or nothing when the host cannot hold it: an empty
// name, a slash or a zero byte, "." or "..", a character the locale's set lacks. Such a name is
// never found and never created, so no name reaches outside the directory.
std::optional<DiskName> diskName(const FileControlBlock& fcb,
                                 const HostNameCharset& charset = HostNameCharset::ofLocale());

// A host name read back as code page 437 bytes, or nothing when it holds a character outside
// the code page (or bytes that are no character of the set): such a file has no DOS name.
std::optional<std::string> dosNameOf(std::string_view hostName,
                                     const HostNameCharset& charset = HostNameCharset::ofLocale());

// A code page 437 name with its letters in capitals: two names are the same regardless of case
// when these are equal.
std::string inCapitals(std::string_view dosName);

// The longest DOS name: 8 characters, a dot and 3 more.
inline constexpr std::size_t longestDosName = 12;

}  // namespace kvelit::platform::linux_host
