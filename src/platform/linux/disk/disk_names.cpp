#include "platform/linux/disk/disk_names.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

#include "platform/linux/codeset/locale_codeset.h"

namespace kvelit::platform::linux_host {
namespace {

// Code page 437, bytes 80h to FFh.
constexpr std::array<char32_t, 128> upperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88h
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98h
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8h
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8h
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8h
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8h
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8h
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8h
};

// The letters of the code page that come in both cases, small first.
constexpr std::array<std::array<std::uint8_t, 2>, 8> letterPairs = {{
    {0x87, 0x80},  // ç Ç
    {0x81, 0x9A},  // ü Ü
    {0x82, 0x90},  // é É
    {0x84, 0x8E},  // ä Ä
    {0x86, 0x8F},  // å Å
    {0x91, 0x92},  // æ Æ
    {0x94, 0x99},  // ö Ö
    {0xA4, 0xA5},  // ñ Ñ
}};

// Every byte in capitals, looked up at once: names are compared in capitals on every open,
// create and delete.
constexpr std::array<std::uint8_t, 256> capitalOf = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    table[byte] = static_cast<std::uint8_t>(byte);
  }
  for (std::size_t letter = 'a'; letter <= 'z'; ++letter) {
    table[letter] = static_cast<std::uint8_t>(letter - 'a' + 'A');
  }
  for (const auto& pair : letterPairs) {
    table[pair[0]] = pair[1];
  }
  return table;
}();

void appendUtf8(std::string& out, char32_t code) {
  const auto put = [&out](std::uint32_t value) { out.push_back(static_cast<char>(value)); };
  const auto c = static_cast<std::uint32_t>(code);
  if (c < 0x80U) {
    put(c);
  } else if (c < 0x800U) {
    put(0xC0U | (c >> 6U));
    put(0x80U | (c & 0x3FU));
  } else {
    put(0xE0U | (c >> 12U));
    put(0x80U | ((c >> 6U) & 0x3FU));
    put(0x80U | (c & 0x3FU));
  }
}

std::string folded(std::string_view codeset) {
  std::string result;
  for (const char c : codeset) {
    if (c != '-' && c != '_') {
      result += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return result;
}

bool spellsInUtf8(std::string_view codeset) {
  const std::string name = folded(codeset);
  return name == "utf8" || name == "ansix3.41968" || name == "ascii" || name == "usascii";
}

// The bytes of `code` in the character set `to` converts to, or empty when it has none that can
// be part of a host name.
std::string inSet(iconv_t to, char32_t code) {
  ::iconv(to, nullptr, nullptr, nullptr, nullptr);
  auto wide = static_cast<wchar_t>(code);
  char* in = reinterpret_cast<char*>(&wide);  // NOLINT: iconv reads bytes
  std::size_t inLeft = sizeof wide;
  std::array<char, 8> bytes{};
  char* out = bytes.data();
  std::size_t outLeft = bytes.size();
  if (::iconv(to, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) {
    return "";
  }
  std::string result(bytes.data(), static_cast<std::size_t>(out - bytes.data()));
  if (result.empty() || static_cast<std::uint8_t>(result.front()) < 0x80U ||
      result.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
    return "";
  }
  return result;
}

template <std::size_t n>
std::string_view withoutTrailingBlanks(const std::array<std::uint8_t, n>& field) {
  std::size_t length = n;
  while (length > 0 && field[length - 1] == ' ') {
    --length;
  }
  return {reinterpret_cast<const char*>(field.data()), length};
}

}  // namespace

HostNameCharset::HostNameCharset(std::string_view codeset) {
  static_assert(sizeof(wchar_t) == 4, "the converter's wide characters are UCS-4 code points");
  const auto noConverter = reinterpret_cast<iconv_t>(-1);  // NOLINT: iconv's failure value
  const iconv_t to =
      spellsInUtf8(codeset) ? noConverter : ::iconv_open(std::string(codeset).c_str(), "WCHAR_T");
  for (std::size_t i = 0; i < upperHalf.size(); ++i) {
    if (to == noConverter) {
      appendUtf8(upperHalf_[i], upperHalf[i]);
    } else {
      upperHalf_[i] = inSet(to, upperHalf[i]);
    }
  }
  if (to == noConverter) {
    return;
  }
  ::iconv_close(to);
  // A set that spells two characters alike, or one as the start of another, would give two
  // DOS names to one host name: neither is held.
  std::array<bool, 128> ambiguous{};
  for (std::size_t i = 0; i < upperHalf_.size(); ++i) {
    for (std::size_t j = i + 1; j < upperHalf_.size(); ++j) {
      const std::string& one = upperHalf_[i];
      const std::string& other = upperHalf_[j];
      if (!one.empty() && !other.empty() && (one.starts_with(other) || other.starts_with(one))) {
        ambiguous[i] = true;
        ambiguous[j] = true;
      }
    }
  }
  for (std::size_t i = 0; i < upperHalf_.size(); ++i) {
    if (ambiguous[i]) {
      upperHalf_[i].clear();
    }
  }
}

const HostNameCharset& HostNameCharset::ofLocale() {
  static const HostNameCharset charset(localeCodeset());
  return charset;
}

std::optional<DiskName> diskName(const FileControlBlock& fcb, const HostNameCharset& charset) {
  // Put together in place and copied once: every open, create and delete spells a name.
  std::array<char, longestDosName> joined{};
  static_assert(sizeof fcb.name + 1 + sizeof fcb.extension == longestDosName);
  const std::string_view part = withoutTrailingBlanks(fcb.name);
  const std::string_view extension = withoutTrailingBlanks(fcb.extension);
  std::size_t length = part.copy(joined.data(), part.size());
  if (!extension.empty()) {
    joined[length++] = '.';
    length += extension.copy(joined.data() + length, extension.size());
  }
  const std::string_view dos(joined.data(), length);
  if (dos.empty() || dos == "." || dos == "..") {
    return std::nullopt;
  }
  bool spelledAsItIs = true;  // the usual name: every byte stands for itself
  for (const char c : dos) {
    if (c == '/' || c == '\0') {
      return std::nullopt;
    }
    spelledAsItIs = spelledAsItIs && static_cast<std::uint8_t>(c) < 0x80U;
  }
  if (spelledAsItIs) {
    return DiskName{std::string(dos), std::string(dos)};
  }
  DiskName name{std::string(dos), {}};
  for (const char c : dos) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80U) {
      name.host += c;
      continue;
    }
    const std::string_view spelling = charset.spelling(byte);
    if (spelling.empty()) {
      return std::nullopt;
    }
    name.host += spelling;
  }
  return name;
}

std::optional<std::string> dosNameOf(std::string_view hostName, const HostNameCharset& charset) {
  const auto standsForItself = [](char c) { return static_cast<std::uint8_t>(c) < 0x80U; };
  if (std::all_of(hostName.begin(), hostName.end(), standsForItself)) {
    return std::string(hostName);  // the usual name, copied whole
  }
  std::string dos;
  std::size_t at = 0;
  while (at < hostName.size()) {
    if (static_cast<std::uint8_t>(hostName[at]) < 0x80U) {
      dos.push_back(hostName[at++]);
      continue;
    }
    // No spelling begins another, so at most one matches here.
    std::optional<std::uint8_t> code;
    for (unsigned byte = 0x80U; byte <= 0xFFU && !code; ++byte) {
      const std::string_view spelling = charset.spelling(static_cast<std::uint8_t>(byte));
      if (!spelling.empty() && hostName.substr(at).starts_with(spelling)) {
        code = static_cast<std::uint8_t>(byte);
        at += spelling.size();
      }
    }
    if (!code) {
      return std::nullopt;
    }
    dos.push_back(static_cast<char>(*code));
  }
  return dos;
}

std::string inCapitals(std::string_view dosName) {
  std::string capitals(dosName);
  for (char& c : capitals) {
    c = static_cast<char>(capitalOf[static_cast<std::uint8_t>(c)]);
  }
  return capitals;
}

}  // namespace kvelit::platform::linux_host
