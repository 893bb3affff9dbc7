#include "key_sequences.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc_keys.h"

namespace kvelit::platform::linux_host {

namespace {

using pc::NamedKey;
namespace modifier = pc::modifier;

// In the rows below, '_' stands for the xterm family's modifier parameter: 1 plus the bits of
// Shift (1), Alt (2) and Ctrl (4), so "\x1b[1;_A" is Up with any of them held. Left out, the
// parameter is 1 (no modifier): "\x1b[_A" gives plain Up as "\x1b[A".
constexpr char modifierWildcard = '_';
constexpr int highestModifierParameter = 8;

// A key and the sequences that name it. `extra` are modifiers the sequence itself implies
// (rxvt's "\x1b[2^" is Ins with Ctrl).
struct SequenceRow {
  std::string_view bytes;
  NamedKey key;
  unsigned extra = 0;
};

// Keys sent as a sequence of their own, one row each.
constexpr std::array sequenceRows{
    // Cursor keys: CSI and SS3 (application mode), xterm's "1;m", older xterm's "m" alone.
    SequenceRow{"\x1b[_A", NamedKey::up},
    SequenceRow{"\x1b[_B", NamedKey::down},
    SequenceRow{"\x1b[_C", NamedKey::right},
    SequenceRow{"\x1b[_D", NamedKey::left},
    SequenceRow{"\x1b[_H", NamedKey::home},
    SequenceRow{"\x1b[_F", NamedKey::end},
    SequenceRow{"\x1b[1;_A", NamedKey::up},
    SequenceRow{"\x1b[1;_B", NamedKey::down},
    SequenceRow{"\x1b[1;_C", NamedKey::right},
    SequenceRow{"\x1b[1;_D", NamedKey::left},
    SequenceRow{"\x1b[1;_H", NamedKey::home},
    SequenceRow{"\x1b[1;_F", NamedKey::end},
    SequenceRow{"\x1bO_A", NamedKey::up},
    SequenceRow{"\x1bO_B", NamedKey::down},
    SequenceRow{"\x1bO_C", NamedKey::right},
    SequenceRow{"\x1bO_D", NamedKey::left},
    SequenceRow{"\x1bO_H", NamedKey::home},
    SequenceRow{"\x1bO_F", NamedKey::end},
    // rxvt: Shift with an arrow as CSI a to d, Ctrl with one as SS3 a to d.
    SequenceRow{"\x1b[a", NamedKey::up, modifier::shift},
    SequenceRow{"\x1b[b", NamedKey::down, modifier::shift},
    SequenceRow{"\x1b[c", NamedKey::right, modifier::shift},
    SequenceRow{"\x1b[d", NamedKey::left, modifier::shift},
    SequenceRow{"\x1bOa", NamedKey::up, modifier::ctrl},
    SequenceRow{"\x1bOb", NamedKey::down, modifier::ctrl},
    SequenceRow{"\x1bOc", NamedKey::right, modifier::ctrl},
    SequenceRow{"\x1bOd", NamedKey::left, modifier::ctrl},

    // F1 to F4: SS3 P to S (CSI P to S in kitty), with modifiers as for the cursor keys.
    SequenceRow{"\x1b[_P", NamedKey::f1},
    SequenceRow{"\x1b[_Q", NamedKey::f2},
    SequenceRow{"\x1b[_R", NamedKey::f3},
    SequenceRow{"\x1b[_S", NamedKey::f4},
    SequenceRow{"\x1b[1;_P", NamedKey::f1},
    SequenceRow{"\x1b[1;_Q", NamedKey::f2},
    SequenceRow{"\x1b[1;_R", NamedKey::f3},
    SequenceRow{"\x1b[1;_S", NamedKey::f4},
    SequenceRow{"\x1bO_P", NamedKey::f1},
    SequenceRow{"\x1bO_Q", NamedKey::f2},
    SequenceRow{"\x1bO_R", NamedKey::f3},
    SequenceRow{"\x1bO_S", NamedKey::f4},
    // The Linux console's F1 to F5.
    SequenceRow{"\x1b[[A", NamedKey::f1},
    SequenceRow{"\x1b[[B", NamedKey::f2},
    SequenceRow{"\x1b[[C", NamedKey::f3},
    SequenceRow{"\x1b[[D", NamedKey::f4},
    SequenceRow{"\x1b[[E", NamedKey::f5},
};

// Keys with a number of their own, sent in every form of `numberedForms` ("#" is the number).
struct NumberedKey {
  std::string_view number;
  NamedKey key;
};
constexpr std::array numberedKeys{
    NumberedKey{"1", NamedKey::home},   NumberedKey{"7", NamedKey::home},
    NumberedKey{"2", NamedKey::insert}, NumberedKey{"3", NamedKey::del},
    NumberedKey{"4", NamedKey::end},    NumberedKey{"8", NamedKey::end},
    NumberedKey{"5", NamedKey::pageUp}, NumberedKey{"6", NamedKey::pageDown},
    NumberedKey{"11", NamedKey::f1},    NumberedKey{"12", NamedKey::f2},
    NumberedKey{"13", NamedKey::f3},    NumberedKey{"14", NamedKey::f4},
    NumberedKey{"15", NamedKey::f5},    NumberedKey{"17", NamedKey::f6},
    NumberedKey{"18", NamedKey::f7},    NumberedKey{"19", NamedKey::f8},
    NumberedKey{"20", NamedKey::f9},    NumberedKey{"21", NamedKey::f10},
    NumberedKey{"23", NamedKey::f11},   NumberedKey{"24", NamedKey::f12},
};
struct NumberedForm {
  std::string_view bytes;
  unsigned extra = 0;
};
constexpr char numberPlace = '#';
constexpr std::array numberedForms{
    NumberedForm{"\x1b[#~"},
    NumberedForm{"\x1b[#;_~"},
    NumberedForm{"\x1b[#^", modifier::ctrl},                    // rxvt
    NumberedForm{"\x1b[#$", modifier::shift},                   // rxvt
    NumberedForm{"\x1b[#@", modifier::ctrl | modifier::shift},  // rxvt
};

// Keys with a key word of their own.
struct KeyRow {
  std::string_view bytes;
  Key key;
};
constexpr std::array keyRows{
    KeyRow{"\x1b[Z", pc::shiftTab},
    KeyRow{"\x1bOM", pc::enter},  // the keypad's Enter in application mode
};

// The keypad's characters in application mode: the keys that type them.
struct CharacterRow {
  std::string_view bytes;
  char character;
};
// clang-format off
constexpr std::array characterRows{
    CharacterRow{"\x1bOX", '='},
    CharacterRow{"\x1bOj", '*'},
    CharacterRow{"\x1bOk", '+'},
    CharacterRow{"\x1bOl", ','},
    CharacterRow{"\x1bOm", '-'},
    CharacterRow{"\x1bOn", '.'},
    CharacterRow{"\x1bOo", '/'},
    CharacterRow{"\x1bOp", '0'},
    CharacterRow{"\x1bOq", '1'},
    CharacterRow{"\x1bOr", '2'},
    CharacterRow{"\x1bOs", '3'},
    CharacterRow{"\x1bOt", '4'},
    CharacterRow{"\x1bOu", '5'},
    CharacterRow{"\x1bOv", '6'},
    CharacterRow{"\x1bOw", '7'},
    CharacterRow{"\x1bOx", '8'},
    CharacterRow{"\x1bOy", '9'},
};
// clang-format on

using Table = std::vector<std::pair<std::string, Key>>;

// One row, its modifier wildcard expanded.
void addRow(Table& table, std::string_view bytes, NamedKey key, unsigned extra) {
  const auto wildcard = bytes.find(modifierWildcard);
  if (wildcard == std::string_view::npos) {
    table.emplace_back(bytes, pc::extendedKey(key, extra));
    return;
  }
  for (int parameter = 0; parameter <= highestModifierParameter; ++parameter) {
    // Put together rather than replaced in place, which some compilers misjudge as overlapping.
    std::string sequence(bytes.substr(0, wildcard));
    if (parameter != 0) {
      sequence += std::to_string(parameter);
    }
    sequence += bytes.substr(wildcard + 1);
    table.emplace_back(
        std::move(sequence),
        pc::extendedKey(key, extra | (parameter > 1 ? static_cast<unsigned>(parameter - 1) : 0U)));
  }
}

Table expandedTable() {
  Table table;
  for (const auto& row : sequenceRows) {
    addRow(table, row.bytes, row.key, row.extra);
  }
  for (const auto& numbered : numberedKeys) {
    for (const auto& form : numberedForms) {
      std::string bytes(form.bytes);
      bytes.replace(bytes.find(numberPlace), 1, numbered.number);
      addRow(table, bytes, numbered.key, form.extra);
    }
  }
  for (const auto& row : keyRows) {
    table.emplace_back(row.bytes, row.key);
  }
  for (const auto& row : characterRows) {
    table.emplace_back(row.bytes, pc::keyForByte(static_cast<std::uint8_t>(row.character)));
  }
  // Where two rows give one sequence, the first row wins.
  std::stable_sort(table.begin(), table.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  table.erase(std::unique(table.begin(), table.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              table.end());
  return table;
}

const Table& table() {
  static const Table expanded = expandedTable();
  return expanded;
}

// The sequence without sub-parameters: every run from ':' up to the next ';' or final byte.
std::string withoutSubParameters(std::string_view sequence) {
  std::string plain;
  bool skipping = false;
  for (const char c : sequence) {
    if (c == ':') {
      skipping = true;
    } else if (skipping && (c < '0' || c > '9')) {
      skipping = false;
    }
    if (!skipping) {
      plain.push_back(c);
    }
  }
  return plain;
}

}  // namespace

std::optional<Key> keyOfSequence(std::string_view sequence) {
  const Table& keys = table();
  const std::string plain = sequence.find(':') == std::string_view::npos
                                ? std::string(sequence)
                                : withoutSubParameters(sequence);
  const auto found =
      std::lower_bound(keys.begin(), keys.end(), plain,
                       [](const auto& entry, const std::string& key) { return entry.first < key; });
  if (found == keys.end() || found->first != plain) {
    return std::nullopt;
  }
  return found->second;
}

}  // namespace kvelit::platform::linux_host
