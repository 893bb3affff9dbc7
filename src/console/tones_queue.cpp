// The tone queue: a ring buffer of bytes holding 4 bytes a tone.

#include <utility>

#include "console/tones.h"

namespace kvelit::console {

ToneQueue::ToneQueue() {
  useOneToneArea();
}

// Any tones still queued are dropped. area_ must move back to the one-tone buffer because clearing
// and shrinking the vector ends the storage it may have pointed to, so callers keep the tick
// handler off meanwhile.
void ToneQueue::useOneToneArea() {
  enlargedArea_.clear();
  enlargedArea_.shrink_to_fit();
  area_ = oneToneArea_;
  capacity_ = toneBytes;
  count_ = 0;
  readPlace_ = 0;
  writePlace_ = 0;
}

void ToneQueue::enlarge() {
  std::vector<std::uint8_t> larger(enlargedCapacity, 0);
  // Taken before the loop because each takeByte() lowers count_; the old area and capacity must
  // also stay in place until the last byte is out.
  const auto queued = count_.load();
  for (std::uint16_t i = 0; i < queued; ++i) {
    larger[i] = takeByte();
  }
  enlargedArea_ = std::move(larger);
  area_ = enlargedArea_;
  capacity_ = enlargedCapacity;
  readPlace_ = 0;
  // The bytes now start at 0, so one waiting tone puts the next write at 4; the remainder wraps a
  // completely filled area to 0.
  writePlace_ = static_cast<std::uint16_t>(queued % capacity_);
  count_ = queued;
}

// Needs room for four bytes, as nothing here tests for a full queue. High bytes go first, the
// order take() relies on: duration 300 is stored as 1, then 44.
void ToneQueue::put(QueuedTone tone) {
  putByte(static_cast<std::uint8_t>(tone.duration >> 8U));
  putByte(static_cast<std::uint8_t>(tone.duration & 0xFFU));
  putByte(static_cast<std::uint8_t>(tone.divisor >> 8U));
  putByte(static_cast<std::uint8_t>(tone.divisor & 0xFFU));
}

QueuedTone ToneQueue::take() {
  QueuedTone tone;
  tone.duration = static_cast<std::uint16_t>(takeByte() << 8U);
  tone.duration = static_cast<std::uint16_t>(tone.duration | takeByte());
  tone.divisor = static_cast<std::uint16_t>(takeByte() << 8U);
  tone.divisor = static_cast<std::uint16_t>(tone.divisor | takeByte());
  return tone;
}

void ToneQueue::putByte(std::uint8_t value) {
  area_[writePlace_] = value;
  writePlace_ = static_cast<std::uint16_t>((writePlace_ + 1U) % capacity_);
  // Load and store are separate steps, so a tick taking bytes in between would have its change to
  // the count overwritten.
  count_ = static_cast<std::uint16_t>(count_.load() + 1U);
}

std::uint8_t ToneQueue::takeByte() {
  const auto value = area_[readPlace_];
  readPlace_ = static_cast<std::uint16_t>((readPlace_ + 1U) % capacity_);
  count_ = static_cast<std::uint16_t>(count_.load() - 1U);
  return value;
}

}  // namespace kvelit::console
