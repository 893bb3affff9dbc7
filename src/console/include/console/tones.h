#pragma once
// Speaker tones: one queue of tones drained by the fast timer tick (2048/1193180 s) while a
// tone sounds, `beep`, the keyboard's error warble, and tunes in the tune notation.

#include <atomic>
#include <cstdint>
#include <map>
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

class Tones {
 public:
  Tones(platform::IoPorts& ports, platform::LowMemory& memory, BreakControl& breakControl);

  // Start-up: the one-tone queue, empty, and the tune settings at their start values.
  void setUpToneQueue();

  void playTone(std::uint16_t frequency, std::uint16_t duration);
  void beep();
  void errorWarble();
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
  platform::IoPorts& ports_;
  platform::LowMemory& memory_;
  BreakControl& breakControl_;
  TuneSettings settings_;
  bool queuedMode_ = false;
  std::map<std::string, std::string> tuneTexts_;
  std::map<std::string, std::int16_t> tuneNumbers_;
};

}  // namespace kvelit::console
