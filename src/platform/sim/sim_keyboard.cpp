// The simulated PC's keyboard: scripted keys, each readable from its own moment of virtual time.

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "platform/sim/simulated_pc.h"

namespace kvelit::platform::sim {

namespace {

// US layout: the scan code of the key that gives each printable character, with or without
// Shift.
constexpr std::array<std::pair<char, std::uint8_t>, 95> printableScanCodes{{
    {' ', 0x39},  {'!', 0x02}, {'"', 0x28}, {'#', 0x04}, {'$', 0x05},  {'%', 0x06}, {'&', 0x08},
    {'\'', 0x28}, {'(', 0x0A}, {')', 0x0B}, {'*', 0x09}, {'+', 0x0D},  {',', 0x33}, {'-', 0x0C},
    {'.', 0x34},  {'/', 0x35}, {'0', 0x0B}, {'1', 0x02}, {'2', 0x03},  {'3', 0x04}, {'4', 0x05},
    {'5', 0x06},  {'6', 0x07}, {'7', 0x08}, {'8', 0x09}, {'9', 0x0A},  {':', 0x27}, {';', 0x27},
    {'<', 0x33},  {'=', 0x0D}, {'>', 0x34}, {'?', 0x35}, {'@', 0x03},  {'A', 0x1E}, {'B', 0x30},
    {'C', 0x2E},  {'D', 0x20}, {'E', 0x12}, {'F', 0x21}, {'G', 0x22},  {'H', 0x23}, {'I', 0x17},
    {'J', 0x24},  {'K', 0x25}, {'L', 0x26}, {'M', 0x32}, {'N', 0x31},  {'O', 0x18}, {'P', 0x19},
    {'Q', 0x10},  {'R', 0x13}, {'S', 0x1F}, {'T', 0x14}, {'U', 0x16},  {'V', 0x2F}, {'W', 0x11},
    {'X', 0x2D},  {'Y', 0x15}, {'Z', 0x2C}, {'[', 0x1A}, {'\\', 0x2B}, {']', 0x1B}, {'^', 0x07},
    {'_', 0x0C},  {'`', 0x29}, {'a', 0x1E}, {'b', 0x30}, {'c', 0x2E},  {'d', 0x20}, {'e', 0x12},
    {'f', 0x21},  {'g', 0x22}, {'h', 0x23}, {'i', 0x17}, {'j', 0x24},  {'k', 0x25}, {'l', 0x26},
    {'m', 0x32},  {'n', 0x31}, {'o', 0x18}, {'p', 0x19}, {'q', 0x10},  {'r', 0x13}, {'s', 0x1F},
    {'t', 0x14},  {'u', 0x16}, {'v', 0x2F}, {'w', 0x11}, {'x', 0x2D},  {'y', 0x15}, {'z', 0x2C},
    {'{', 0x1A},  {'|', 0x2B}, {'}', 0x1B}, {'~', 0x29},
}};

constexpr std::array<std::pair<std::string_view, std::uint8_t>, 25> extendedScanCodes{{
    {"Left", 0x4B},     {"Right", 0x4D},   {"Up", 0x48},       {"Down", 0x50},
    {"Home", 0x47},     {"End", 0x4F},     {"Ins", 0x52},      {"Del", 0x53},
    {"PgUp", 0x49},     {"PgDn", 0x51},    {"CtrlLeft", 0x73}, {"CtrlRight", 0x74},
    {"CtrlHome", 0x77}, {"CtrlEnd", 0x75}, {"CtrlPgDn", 0x76}, {"F1", 0x3B},
    {"F2", 0x3C},       {"F3", 0x3D},      {"F4", 0x3E},       {"F5", 0x3F},
    {"F6", 0x40},       {"F7", 0x41},      {"F8", 0x42},       {"F9", 0x43},
    {"F10", 0x44},
}};

std::uint8_t printableScanCode(std::uint8_t code) {
  for (const auto& [character, scanCode] : printableScanCodes) {
    if (static_cast<std::uint8_t>(character) == code) {
      return scanCode;
    }
  }
  return 0;
}

Key keyForByte(std::uint8_t code) {
  switch (code) {
    case '\n':
    case '\r':
      return Key{0x0D, 0x1C};
    case '\t':
      return Key{0x09, 0x0F};
    case '\b':
      return Key{0x08, 0x0E};
    case 0x1B:
      return Key{0x1B, 0x01};
    default:
      break;
  }
  if (code >= 0x01 && code <= 0x1A) {  // Ctrl with a letter
    return Key{code, printableScanCode(static_cast<std::uint8_t>('A' + code - 1))};
  }
  return Key{code, printableScanCode(code)};
}

}  // namespace

void SimulatedPc::pressKey(Key key, std::uint64_t at) {
  const auto place = std::upper_bound(
      keys_.begin(), keys_.end(), at,
      [](std::uint64_t time, const ScheduledKey& k) { return time < k.availableAt; });
  keys_.insert(place, ScheduledKey{key, at});
  exhaustedNoticeGiven_ = false;
}

void SimulatedPc::typeText(std::string_view text, std::uint64_t at) {
  for (const char character : text) {
    pressKey(keyForByte(static_cast<std::uint8_t>(character)), at);
  }
}

void SimulatedPc::pressExtended(std::string_view name, std::uint64_t at) {
  for (const auto& [keyName, scanCode] : extendedScanCodes) {
    if (keyName == name) {
      pressKey(Key{0, scanCode}, at);
      return;
    }
  }
  throw std::invalid_argument("no extended key of that name");
}

std::size_t SimulatedPc::keysLeft() const {
  return keys_.size();
}

bool SimulatedPc::keyDue() const {
  return !keys_.empty() && keys_.front().availableAt <= now_;
}

void SimulatedPc::breakNoticeForExhaustedKeys() {
  if (!exhaustedNoticeGiven_) {
    exhaustedNoticeGiven_ = true;
    deliverOrHold(Event{now_, EventKind::breakNotice, 0});
  }
}

bool SimulatedPc::keyAvailable() {
  ++keyPolls_;
  if (keyDue()) {
    return true;
  }
  if (keys_.empty()) {
    breakNoticeForExhaustedKeys();
  }
  advance(config_.keyPollStep);
  return keyDue();
}

Key SimulatedPc::readKey() {
  if (keys_.empty()) {
    // Nothing will ever come: the break notice, and the empty key word the BIOS stores for
    // Ctrl-Break.
    breakNoticeForExhaustedKeys();
    programCall();
    return Key{0, 0};
  }
  programCall();
  if (!keyDue()) {
    advance(keys_.front().availableAt - now_);
  }
  const Key key = keys_.front().key;
  keys_.pop_front();
  return key;
}

}  // namespace kvelit::platform::sim
