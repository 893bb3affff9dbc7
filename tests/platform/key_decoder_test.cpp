// The terminal's key sequences and text, decoded into PC keys.

#include "platform/linux/keys/key_decoder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace kvelit::platform::linux_host {
namespace {

using Keys = std::vector<std::pair<int, int>>;  // character code and scan code

// Feeds the bytes, lets the Esc timeout pass if the decoder waits for more, and returns the keys.
Keys decode(std::string_view bytes, std::uint8_t erase = 0x7F, std::string_view codeset = "UTF-8") {
  KeyDecoder decoder(erase, TypedCharacters(codeset));
  decoder.feed(bytes);
  if (decoder.waitingForMore()) {
    decoder.timeOut();
  }
  Keys keys;
  while (const auto key = decoder.takeKey()) {
    keys.emplace_back(key->character, key->scanCode);
  }
  return keys;
}

struct Case {
  const char* name;
  std::string bytes;
  Keys keys;
};

// The PC codes, for readability: character 0 with these scan codes.
// A character the PC cannot type: an extended key that no keyboard has, refused by the editor.
const std::pair<int, int> untypable{0, 0xFF};

constexpr int up = 0x48, down = 0x50, left = 0x4B, right = 0x4D, home = 0x47, end = 0x4F,
              pgUp = 0x49, pgDn = 0x51, ins = 0x52, del = 0x53, ctrlLeft = 0x73, ctrlRight = 0x74,
              ctrlEnd = 0x75, ctrlPgDn = 0x76, ctrlHome = 0x77;

Keys extended(int scan) {
  return Keys{{0, scan}};
}

std::vector<Case> cases() {
  return {
      // Keys with a character.
      {"Enter", "\r", {{0x0D, 0x1C}}},
      {"Tab", "\t", {{0x09, 0x0F}}},
      {"erase character DEL is Backspace", "\x7f", {{0x08, 0x0E}}},
      {"Ctrl-H is Backspace", "\x08", {{0x08, 0x0E}}},
      {"lone Esc after the timeout", "\x1b", {{0x1B, 0x01}}},
      {"Esc typed twice", "\x1b\x1b", {{0x1B, 0x01}, {0x1B, 0x01}}},
      {"Esc typed twice then a sequence", "\x1b\x1b[D", {{0x1B, 0x01}, {0, 0x4B}}},

      // Esc and a character at once: Alt with that character's key, character code 0.
      {"Alt-x", "\x1bx", extended(0x2D)},
      {"Alt-Shift-X", "\x1bX", extended(0x2D)},
      {"Alt-x then text", "\x1bxy", {{0, 0x2D}, {'y', 0x15}}},
      {"Alt-1 and Alt-0",
       "\x1b"
       "1\x1b"
       "0",
       {{0, 0x78}, {0, 0x81}}},
      {"Alt-minus Alt-equals", "\x1b-\x1b=", {{0, 0x82}, {0, 0x83}}},
      {"Alt-comma", "\x1b,", extended(0x33)},
      {"Alt-[ alone", "\x1b[", extended(0x1A)},
      {"Alt-O alone", "\x1bO", extended(0x18)},
      {"Alt-Enter", "\x1b\r", extended(0x1C)},
      {"Alt-Backspace", "\x1b\x7f", extended(0x0E)},
      {"Alt-Tab", "\x1b\t", extended(0xA5)},
      {"Ctrl-Alt-a", "\x1b\x01", extended(0x1E)},
      {"Alt-e-acute has no PC key", "\xc3\xa9\x1b\xc3\xa9", {{0x82, 0}, untypable}},
      {"letters and digits", "aZ5", {{'a', 0x1E}, {'Z', 0x2C}, {'5', 0x06}}},
      {"blank and punctuation", " .\"", {{' ', 0x39}, {'.', 0x34}, {'"', 0x28}}},
      {"Ctrl-C as a byte", "\x03", {{0x03, 0x2E}}},
      {"Ctrl-S Ctrl-Q", "\x13\x11", {{0x13, 0x1F}, {0x11, 0x10}}},
      {"Ctrl-backslash Ctrl-Z", "\x1c\x1a", {{0x1C, 0x2B}, {0x1A, 0x2C}}},
      {"Ctrl-V Ctrl-O", "\x16\x0f", {{0x16, 0x2F}, {0x0F, 0x18}}},
      {"Ctrl-J", "\n", {{0x0A, 0x24}}},
      {"Ctrl-R Ctrl-E Ctrl-N", "\x12\x05\x0e", {{0x12, 0x13}, {0x05, 0x12}, {0x0E, 0x31}}},

      // Arrows, normal and application cursor mode.
      {"Up CSI", "\x1b[A", extended(up)},
      {"Down SS3", "\x1bOB", extended(down)},
      {"Right CSI", "\x1b[C", extended(right)},
      {"Left SS3", "\x1bOD", extended(left)},
      {"Shift-Left rxvt", "\x1b[d", extended(left)},

      // Home and End in every common form.
      {"Home CSI H", "\x1b[H", extended(home)},
      {"Home SS3 H", "\x1bOH", extended(home)},
      {"Home CSI 1~", "\x1b[1~", extended(home)},
      {"Home CSI 7~", "\x1b[7~", extended(home)},
      {"End CSI F", "\x1b[F", extended(end)},
      {"End SS3 F", "\x1bOF", extended(end)},
      {"End CSI 4~", "\x1b[4~", extended(end)},
      {"End CSI 8~", "\x1b[8~", extended(end)},

      {"Ins", "\x1b[2~", extended(ins)},
      {"Del", "\x1b[3~", extended(del)},
      {"PgUp", "\x1b[5~", extended(pgUp)},
      {"PgDn", "\x1b[6~", extended(pgDn)},

      // Ctrl with the cursor keys.
      {"Ctrl-Left xterm", "\x1b[1;5D", extended(ctrlLeft)},
      {"Ctrl-Right xterm", "\x1b[1;5C", extended(ctrlRight)},
      {"Ctrl-Left old xterm", "\x1b[5D", extended(ctrlLeft)},
      {"Ctrl-Right SS3 modifier", "\x1bO5C", extended(ctrlRight)},
      {"Ctrl-Left rxvt", "\x1bOd", extended(ctrlLeft)},
      {"Ctrl-Right rxvt", "\x1bOc", extended(ctrlRight)},
      {"Ctrl-Home xterm", "\x1b[1;5H", extended(ctrlHome)},
      {"Ctrl-Home CSI 1;5~", "\x1b[1;5~", extended(ctrlHome)},
      {"Ctrl-Home rxvt", "\x1b[7^", extended(ctrlHome)},
      {"Ctrl-End xterm", "\x1b[1;5F", extended(ctrlEnd)},
      {"Ctrl-End CSI 4;5~", "\x1b[4;5~", extended(ctrlEnd)},
      {"Ctrl-End rxvt", "\x1b[8^", extended(ctrlEnd)},
      {"Ctrl-PgDn xterm", "\x1b[6;5~", extended(ctrlPgDn)},
      {"Ctrl-PgDn rxvt", "\x1b[6^", extended(ctrlPgDn)},
      {"Ctrl-Shift-Left (Ctrl wins)", "\x1b[1;6D", extended(ctrlLeft)},
      {"Alt-Up", "\x1b[1;3A", extended(0x98)},
      {"Ctrl-Ins", "\x1b[2;5~", extended(0x92)},
      {"Alt-Del", "\x1b[3;3~", extended(0xA3)},
      {"Ctrl-Left kitty sub-parameter", "\x1b[1;5:1D", extended(ctrlLeft)},
      {"Shift-Tab", "\x1b[Z", {{0, 0x0F}}},
      {"Ctrl-Del rxvt", "\x1b[3^", extended(0x93)},
      {"Shift-PgUp rxvt", "\x1b[5$", extended(pgUp)},

      // Function keys F1 to F10.
      {"F1 SS3", "\x1bOP", extended(0x3B)},
      {"F2 SS3", "\x1bOQ", extended(0x3C)},
      {"F3 SS3", "\x1bOR", extended(0x3D)},
      {"F4 SS3", "\x1bOS", extended(0x3E)},
      {"F1 CSI 11~", "\x1b[11~", extended(0x3B)},
      {"F4 CSI 14~", "\x1b[14~", extended(0x3E)},
      {"F1 kitty CSI P", "\x1b[P", extended(0x3B)},
      {"F1 Linux console", "\x1b[[A", extended(0x3B)},
      {"F5 Linux console", "\x1b[[E", extended(0x3F)},
      {"F5", "\x1b[15~", extended(0x3F)},
      {"F6", "\x1b[17~", extended(0x40)},
      {"F7", "\x1b[18~", extended(0x41)},
      {"F8", "\x1b[19~", extended(0x42)},
      {"F9", "\x1b[20~", extended(0x43)},
      {"F10", "\x1b[21~", extended(0x44)},
      {"Shift-F1 xterm", "\x1b[1;2P", extended(0x54)},
      {"Ctrl-F5", "\x1b[15;5~", extended(0x62)},

      // Keypad in application mode.
      {"keypad Enter", "\x1bOM", {{0x0D, 0x1C}}},
      {"keypad 7", "\x1bOw", {{'7', 0x08}}},

      // Unknown sequences vanish whole; what follows them is read normally.
      {"unknown CSI ~", "\x1b[99~a", {{'a', 0x1E}}},
      {"focus report", "\x1b[Ib", {{'b', 0x30}}},
      {"private report", "\x1b[?1;2cc", {{'c', 0x2E}}},
      {"cursor position report", "\x1b[12;40Rd", {{'d', 0x20}}},
      {"paste markers", "\x1b[200~x\x1b[201~", {{'x', 0x2D}}},
      {"sequence cut short by Enter", "\x1b[1\r", {{0x0D, 0x1C}}},
      {"unknown SS3", "\x1bOzq", {{'q', 0x10}}},
      {"too many parameters", "\x1b[1;2;3~e", {{'e', 0x12}}},
      {"sequence longer than is kept",
       "\x1b[" + std::string(100, '1') + ";" + std::string(100, '5') + "~e",
       {{'e', 0x12}}},

      // UTF-8 text becomes the PC character set.
      {"e acute", "\xc3\xa9", {{0x82, 0}}},
      {"box drawing", "\xe2\x95\x94", {{0xC9, 0}}},
      {"smiley glyph", "\xe2\x98\xba", {{0x01, 0}}},
      {"pound sign", "\xc2\xa3", {{0x9C, 0}}},
      {"euro sign: no PC code",
       "\xe2\x82\xac"
       "a",
       {untypable, {'a', 0x1E}}},
      {"CJK character: no PC code", "\xe4\xb8\xad", {untypable}},
      {"emoji: no PC code", "\xf0\x9f\x98\x80", {untypable}},
      {"overlong form: no character", "\xc0\xafz", {untypable, untypable, {'z', 0x2C}}},
      {"stray continuation byte", "\x80y", {untypable, {'y', 0x15}}},
      {"character cut short by text", "\xc3y", {{'y', 0x15}}},
      {"character cut short by Enter", "\xe2\x95\r", {{0x0D, 0x1C}}},
      {"character cut short", "\xc3", {}},
  };
}

class KeyDecoderTable : public ::testing::TestWithParam<Case> {};

TEST_P(KeyDecoderTable, GivesThePcKeys) {
  EXPECT_EQ(decode(GetParam().bytes), GetParam().keys) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Sequences, KeyDecoderTable, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           std::string name;
                           for (const char c : std::string(param.param.name)) {
                             name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
                           }
                           return name + "_" + std::to_string(param.index);
                         });

// Text in the character set of other locales.
struct CharacterSetCase {
  const char* codeset;
  std::string bytes;
  Keys keys;
};

class KeyDecoderCharacterSets : public ::testing::TestWithParam<CharacterSetCase> {};

TEST_P(KeyDecoderCharacterSets, ReadTextInTheLocalesSet) {
  EXPECT_EQ(decode(GetParam().bytes, 0x7F, GetParam().codeset), GetParam().keys)
      << GetParam().codeset;
}

INSTANTIATE_TEST_SUITE_P(
    Locales, KeyDecoderCharacterSets,
    ::testing::Values(
        // ISO-8859-1: one byte a character; the PC set has e acute and the pound sign.
        CharacterSetCase{"ISO-8859-1", "\xe9\xa3", {{0x82, 0}, {0x9C, 0}}},
        CharacterSetCase{"ISO-8859-1", "\xc5\xf1", {{0x8F, 0}, {0xA4, 0}}},
        // UTF-8's e acute read in ISO-8859-1: A tilde and the copyright sign, neither a PC one.
        CharacterSetCase{"ISO-8859-1", "\xc3\xa9", {untypable, untypable}},
        CharacterSetCase{"ISO-8859-1", "\xa4x", {untypable, {'x', 0x2D}}},  // currency sign
        // One half in ISO-8859-1, the oe ligature in ISO-8859-15.
        CharacterSetCase{"ISO-8859-1", "\xbd", {{0xAB, 0}}},
        CharacterSetCase{"ISO-8859-15", "\xbd", {untypable}},
        // The C locale's ASCII: every byte from 80h on is no character of the set.
        CharacterSetCase{"ANSI_X3.4-1968",
                         "\xc3\xa9"
                         "a",
                         {untypable, untypable, {'a', 0x1E}}},
        // GBK continues a character with bytes below 80h: 81h 40h is one character, not "@".
        CharacterSetCase{"GBK", "\x81\x40z", {untypable, {'z', 0x2C}}},
        // An unknown set is read as UTF-8.
        CharacterSetCase{"NO-SUCH-SET", "\xc3\xa9", {{0x82, 0}}}));

TEST(KeyDecoder, WaitsForTheRestOfASequenceWithoutTimingOut) {
  KeyDecoder decoder;
  decoder.feed(std::string_view("\x1b"));
  EXPECT_TRUE(decoder.waitingForMore());
  EXPECT_FALSE(decoder.hasKey());
  decoder.feed(std::string_view("[1;"));
  EXPECT_TRUE(decoder.waitingForMore());
  decoder.feed(std::string_view("5D"));
  EXPECT_FALSE(decoder.waitingForMore());
  const auto key = decoder.takeKey();
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->character, 0);
  EXPECT_EQ(key->scanCode, ctrlLeft);
}

TEST(KeyDecoder, EscEndingAReadThenACharacterIsEscAndTheCharacter) {
  // Alt with a key comes in one write; a letter read after a lone Esc was typed after it.
  KeyDecoder decoder;
  decoder.feed(std::string_view("ab\x1b"));
  EXPECT_TRUE(decoder.waitingForMore());
  decoder.feed(std::string_view("x"));
  Keys keys;
  while (const auto key = decoder.takeKey()) {
    keys.emplace_back(key->character, key->scanCode);
  }
  EXPECT_EQ(keys, (Keys{{'a', 0x1E}, {'b', 0x30}, {0x1B, 0x01}, {'x', 0x2D}}));
}

TEST(KeyDecoder, ASequenceSplitAfterItsEscIsStillOneKey) {
  KeyDecoder decoder;
  decoder.feed(std::string_view("\x1b"));
  decoder.feed(std::string_view("["));
  decoder.feed(std::string_view("D"));
  const auto key = decoder.takeKey();
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->character, 0);
  EXPECT_EQ(key->scanCode, left);
  EXPECT_FALSE(decoder.hasKey());
}

TEST(KeyDecoder, CharacterSplitAcrossReadsIsOneKey) {
  KeyDecoder decoder;
  decoder.feed(std::string_view("\xe2\x95"));
  EXPECT_TRUE(decoder.waitingForMore());
  decoder.feed(std::string_view("\x97"));
  const auto key = decoder.takeKey();
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->character, 0xBB);
}

TEST(KeyDecoder, SequenceHalfDoneAtTheTimeoutIsDropped) {
  EXPECT_EQ(decode("\x1b[1;5"), Keys{});
}

TEST(KeyDecoder, TheTerminalsEraseCharacterIsBackspace) {
  // A terminal whose erase character is Ctrl-H: its DEL byte is Ctrl-Backspace, which deletes.
  EXPECT_EQ(decode("\x08\x7f", 0x08), (Keys{{0x08, 0x0E}, {0x7F, 0x0E}}));
}

}  // namespace
}  // namespace kvelit::platform::linux_host
