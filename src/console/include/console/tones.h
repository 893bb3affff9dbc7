#pragma once
// Speaker tones: one queue of tones drained by the fast timer tick (2048/1193180 s) while a
// tone sounds, `beep`, the keyboard's error warble, and tunes in the tune notation.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/break_control.h"
#include "platform/io_ports.h"
#include "platform/machine.h"

namespace kvelit::console {

enum class Articulation : std::uint8_t { normal, staccato, legato };

struct TuneSettings {
  int octave = 4;
  int tempo = 120;
  int defaultLength = 4;
  Articulation articulation = Articulation::normal;
};

// (implementation state)
// One tone as it waits in the queue.
struct QueuedTone {
  std::uint16_t duration = 0;  // ticks
  std::uint16_t divisor = 0;   // timer channel 2
};

// (implementation state)
// A ring buffer of bytes, 4 bytes a tone (duration high, low; divisor high, low). Waiting mode
// uses the one-tone area; queued mode takes a larger area when it first queues a tone, and
// stopping gives it back. The count is read without holding the tick off (the wait for an
// empty queue), so it is atomic; everything else changes only with the tick held off or from
// the tick itself.
class ToneQueue {
 public:
  static constexpr std::uint16_t toneBytes = 4;
  static constexpr std::uint16_t enlargedCapacity = 1024;

  ToneQueue();
  ToneQueue(const ToneQueue&) = delete;
  ToneQueue& operator=(const ToneQueue&) = delete;

  // The one-tone area, emptied; an enlarged area is given back.
  void useOneToneArea();
  // Moves the queued tones into an area of `enlargedCapacity` bytes.
  void enlarge();
  bool enlarged() const { return !enlargedArea_.empty(); }

  bool empty() const { return count_.load() == 0; }
  bool full() const { return count_.load() + toneBytes > capacity_; }
  std::uint16_t capacity() const { return capacity_; }

  void put(QueuedTone tone);
  QueuedTone take();

 private:
  void putByte(std::uint8_t value);
  std::uint8_t takeByte();

  std::array<std::uint8_t, toneBytes> oneToneArea_{};
  std::vector<std::uint8_t> enlargedArea_;
  std::span<std::uint8_t> area_;  // buffer start and end
  std::uint16_t capacity_ = toneBytes;
  std::atomic<std::uint16_t> count_{0};
  std::uint16_t readPlace_ = 0;
  std::uint16_t writePlace_ = 0;
};

class Tones {
 public:
  Tones(platform::IoPorts& ports, platform::LowMemory& memory, BreakControl& breakControl);

  // Start-up: the one-tone queue, empty, and the tune settings at their start values.
  void setUpToneQueue();

  // A tone request raises nothing; it ends the program through the break exit when it finds
  // a break pending.
  void playTone(std::uint16_t frequency, std::uint16_t duration);
  void beep();
  void errorWarble();
  // As a tone request, and raises `illegalFunctionCall` for anything it cannot play: a command or
  // number it does not know, a value out of range, a name never set, X nested more than 16 deep.
  // The notes before the fault have been queued.
  void playTune(std::string_view tune);
  // Silences the speaker, empties the queue and restores the standard timer at once.
  void stopTones();
  // The tick handler: runs on every timer interrupt while tones are active.
  void onTick();

  // What the tune commands X and "=" name: texts and numbers by name.
  void setTuneText(const std::string& name, std::string text);
  void setTuneNumber(const std::string& name, std::int16_t value);

  const TuneSettings& settings() const { return settings_; }
  bool queuedMode() const { return queuedMode_; }
  bool sounding() const;

 private:
  // (implementation state)
  class TuneReader;

  void waitForToneEnd();
  void checkBreakWhileQueueFull();
  void startSounding();
  void soundNext();
  void stopSounding();

  void playTuneText(std::string_view tune, int nesting);
  void playNote(TuneReader& reader, int semitone);
  void playNoteNumber(TuneReader& reader);
  void playPause(TuneReader& reader);
  void playMusic(std::uint16_t frequency, std::uint16_t duration);
  void setMusicMode(TuneReader& reader);
  const std::string& tuneText(const std::string& name) const;
  std::int16_t tuneNumber(const std::string& name) const;

  platform::IoPorts& ports_;
  platform::LowMemory& memory_;
  BreakControl& breakControl_;
  TuneSettings settings_;
  bool queuedMode_ = false;
  ToneQueue queue_;
  // Shared with the tick handler, which on some hosts runs on a thread of its own.
  std::atomic<std::uint16_t> remainingTicks_{0};
  std::atomic<bool> followMark_{false};
  // Touched only with the tick held off or from the tick itself.
  bool speakerOn_ = false;
  std::uint8_t chainCounter_ = 0;
  std::map<std::string, std::string> tuneTexts_;
  std::map<std::string, std::int16_t> tuneNumbers_;
};

}  // namespace kvelit::console
