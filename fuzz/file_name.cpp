// Name analysis over arbitrary texts, against a second reading of the rules written here the
// plain way: the same drive, device and name field, or the same error (52, or 64 for long port
// settings). A disk name put back together from its field analyses to the same field again.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "errors/run_error.h"
#include "files/text_files.h"

namespace {

using kvelit::files::DeviceKind;
using kvelit::files::ParsedName;
namespace error = kvelit::runctl::error;

// Each input is read twice, by the parser under test and by the reference reading, and both
// results take this one shape: a parsed name with code 0, or no name with the error's code. The
// fuzz entry compares the two shapes first and the names only when both readings accepted. An
// accepted disk name is then rebuilt from its field and put through the parser again. A mismatch
// aborts the process, which is how the fuzzer learns of it.
struct Outcome {
  std::optional<ParsedName> parsed;
  int errorCode = 0;
};

bool sameName(const ParsedName& a, const ParsedName& b) {
  if (a.device != b.device) {
    return false;
  }
  if (a.device == DeviceKind::com1 || a.device == DeviceKind::com2) {
    return true;  // the settings after the word are no name
  }
  return a.drive == b.drive && a.nameField == b.nameField;
}

// Only a to z change, whatever the locale; bytes from 80h up pass through as they are.
std::string upper(std::string_view text) {
  std::string result(text);
  for (auto& c : result) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return result;
}

std::optional<DeviceKind> deviceWord(std::string_view word) {
  static constexpr std::array<std::pair<std::string_view, DeviceKind>, 8> words{{
      {"KYBD", DeviceKind::kybd},
      {"SCRN", DeviceKind::scrn},
      {"CAS1", DeviceKind::cas1},
      {"COM1", DeviceKind::com1},
      {"COM2", DeviceKind::com2},
      {"LPT1", DeviceKind::lpt1},
      {"LPT2", DeviceKind::lpt2},
      {"LPT3", DeviceKind::lpt3},
  }};
  const auto wanted = upper(word);
  for (const auto& [text, kind] : words) {
    if (wanted == text) {
      return kind;
    }
  }
  return std::nullopt;
}

// The field filled by position: `place` is where the next byte goes, 0..11.
bool fillField(std::string_view text, std::array<std::uint8_t, 11>& field) {
  field.fill(' ');
  std::size_t place = 0;
  for (std::size_t i = 0; i < text.size() && place < field.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 0x20) {
      return false;
    }
    if (byte != '.') {
      field.at(place++) = byte;
    } else if (place == 0 || place > 8) {
      return false;
    } else {
      place = 8;
    }
  }
  return true;
}

Outcome reference(std::string_view name) {
  Outcome outcome;
  ParsedName parsed;
  std::string_view rest = name;
  // Only the first colon divides the name; later ones stay in the rest.
  const auto colon = name.find(':');
  if (colon == 0) {
    outcome.errorCode = error::badFileNumber;
    return outcome;
  }
  if (colon == 1) {
    const char letter = upper(name.substr(0, 1))[0];
    if (letter < 'A' || letter > 'Y') {
      outcome.errorCode = error::badFileNumber;
      return outcome;
    }
    // A is 1 and Y is 25, which leaves 0 to mean that no drive was given.
    parsed.drive = static_cast<std::uint8_t>(letter - 'A' + 1);
    rest = name.substr(2);
  } else if (colon != std::string_view::npos) {
    const auto device = deviceWord(name.substr(0, colon));
    if (!device) {
      outcome.errorCode = error::badFileNumber;
      return outcome;
    }
    parsed.device = *device;
    rest = name.substr(colon + 1);
    if (*device == DeviceKind::com1 || *device == DeviceKind::com2) {
      // Exactly 64 characters still pass. The name field is not filled on this path.
      if (rest.size() > 64) {
        outcome.errorCode = error::badFileName;
      } else {
        outcome.parsed = parsed;
      }
      return outcome;
    }
  }
  if (!fillField(rest, parsed.nameField)) {
    outcome.errorCode = error::badFileNumber;
    return outcome;
  }
  outcome.parsed = parsed;
  return outcome;
}

Outcome analyse(std::string_view name) {
  Outcome outcome;
  try {
    // Only RunError counts as a refusal; another exception escapes and ends the run.
    outcome.parsed = kvelit::files::parseFileName(name);
  } catch (const kvelit::runctl::RunError& e) {
    outcome.errorCode = e.code();
  }
  return outcome;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "file_name: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const Outcome got = analyse(name);
  const Outcome expected = reference(name);
  if (got.parsed.has_value() != expected.parsed.has_value() ||
      got.errorCode != expected.errorCode) {
    fail("accepted or refused unlike the rules");
  }
  // Both readings refused with the same code, so there is no name to compare.
  if (!got.parsed) {
    return 0;
  }
  if (!sameName(*got.parsed, *expected.parsed)) {
    fail("a different drive, device or name field");
  }
  // The field written back as "D:NAMEPART.EXT", blanks and all, names the same file.
  const ParsedName& parsed = *got.parsed;
  if (parsed.device == DeviceKind::disk) {
    std::string again;
    if (parsed.drive != 0) {
      again += static_cast<char>('A' + parsed.drive - 1);
      again += ':';
    }
    const std::string field(parsed.nameField.begin(), parsed.nameField.end());
    // The dot always lands at place 8 because the blanks are kept: "B:AB.C" comes back as "B:AB",
    // six blanks, ".C" and two blanks.
    again += field.substr(0, 8) + "." + field.substr(8);
    // With a drive in front, its colon is the first, so one inside the field does no harm; without
    // a drive it would be read as ending a drive or device word.
    if (parsed.drive != 0 || again.find(':') == std::string::npos) {
      const Outcome reread = analyse(again);
      if (!reread.parsed || !sameName(*reread.parsed, parsed)) {
        fail("the name written back from its field names another file");
      }
    }
  }
  return 0;
}
