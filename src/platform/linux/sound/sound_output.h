#pragma once
// The speaker's sound on the sound system: a square wave whose pitch changes at given moments
// of the monotonic clock. The samples are made a fixed short time behind the clock, so each
// change lands on the sample that matches its moment and is heard about 30 ms later.

#include <memory>

#include "sound_clock.h"

namespace kvelit::platform::linux_host {

class SpeakerOutput {
 public:
  SpeakerOutput() = default;
  SpeakerOutput(const SpeakerOutput&) = delete;
  SpeakerOutput& operator=(const SpeakerOutput&) = delete;
  virtual ~SpeakerOutput() = default;

  // The default device of the sound system, or nothing when none opens (or the program was
  // built without the sound library). Never prints anything.
  static std::unique_ptr<SpeakerOutput> openDefault();
  static bool libraryBuiltIn();

  // From the moment `at` on, a square wave of `hertz`, or silence for 0.
  virtual void sound(Nanoseconds at, double hertz) = 0;
  // Throws away what waits to be played, so silence follows at once.
  virtual void discard() = 0;
  // The device was lost while playing; nothing more is heard from it.
  virtual bool lost() const = 0;
};

}  // namespace kvelit::platform::linux_host
