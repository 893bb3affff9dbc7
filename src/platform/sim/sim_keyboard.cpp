// The simulated PC's keyboard: scripted keys, each readable from its own moment of virtual time.

#include <algorithm>
#include <stdexcept>

#include "platform/pc_keys.h"
#include "platform/sim/simulated_pc.h"

namespace kvelit::platform::sim {

namespace {

// The PC's own key for each byte; a line feed is Enter too, so that scripted text can end its
// lines either way.
Key keyForByte(std::uint8_t code) {
  return code == '\n' ? pc::enter : pc::keyForByte(code);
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
  const auto key = pc::extendedKeyNamed(name);
  if (!key) {
    throw std::invalid_argument("no extended key of that name");
  }
  pressKey(*key, at);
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
