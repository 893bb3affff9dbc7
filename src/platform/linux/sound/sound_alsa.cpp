// The speaker's square wave through ALSA's PCM interface on the "default" device, which on a
// desktop reaches PipeWire or PulseAudio. A thread of its own makes the samples a fixed time
// behind the monotonic clock and writes them without ever blocking, so a stalled device can
// neither hold up the program nor its end.

#include "platform/linux/events/signal_free_thread.h"
#include "sound_output.h"

#ifdef KVELIT_HAVE_ALSA

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kvelit::platform::linux_host {

namespace {

constexpr unsigned sampleRate = 48000;
constexpr unsigned bufferMicroseconds = 40000;  // in periods of 10 ms
constexpr snd_pcm_uframes_t startFrames = 480;  // play once 10 ms wait
// Samples are made this far behind the clock; the time the device holds them comes on top.
constexpr Nanoseconds lateChangeAllowance = 5'000'000;
// A fresh start begins this far behind the clock: the latency with which every change is heard.
constexpr Nanoseconds latency = 30'000'000;
constexpr Nanoseconds renderStep = 5'000'000;
constexpr std::int64_t longestBacklogFrames = sampleRate / 25;  // 40 ms
constexpr double amplitude = 6000.0;

void ignoreLibraryMessage(const char* /*file*/, int /*line*/, const char* /*function*/,
                          int /*error*/, const char* /*format*/, ...) {}

struct Change {
  Nanoseconds at = 0;
  double hertz = 0.0;
};

class AlsaSpeaker final : public SpeakerOutput {
 public:
  explicit AlsaSpeaker(snd_pcm_t* pcm) : pcm_(pcm), thread_(signalFreeThread([this] { run(); })) {}

  ~AlsaSpeaker() override {
    quit_ = true;
    thread_.join();
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
  }

  void sound(Nanoseconds at, double hertz) override {
    const std::lock_guard lock(mutex_);
    // Changes come from two threads; a change never goes before one already made.
    if (!changes_.empty() && at < changes_.back().at) {
      at = changes_.back().at;
    }
    changes_.push_back({at, hertz});
  }

  void discard() override { discardWanted_ = true; }
  bool lost() const override { return lost_; }

 private:
  void run();
  void restartAt(Nanoseconds now);
  Nanoseconds frameTime(std::int64_t frame) const;
  std::int64_t framesBefore(Nanoseconds moment) const;
  void takeChanges(Nanoseconds until);
  void applyChangesUpTo(Nanoseconds moment);
  void render(std::int64_t frames);
  bool write();

  snd_pcm_t* pcm_;
  std::mutex mutex_;
  std::deque<Change> changes_;  // shared: made by the program, taken by the sound thread
  std::atomic<bool> discardWanted_{false};
  std::atomic<bool> quit_{false};
  std::atomic<bool> lost_{false};
  // The sound thread's own.
  std::deque<Change> taken_;
  std::vector<std::int16_t> samples_;
  Nanoseconds base_ = 0;   // the moment of frame 0
  std::int64_t made_ = 0;  // frames made since `base_`
  double hertz_ = 0.0;
  double phase_ = 0.0;  // 0 to 1 through one cycle
  std::thread thread_;  // last: it runs on everything above
};

void AlsaSpeaker::run() {
  restartAt(monotonicNow());
  Nanoseconds wake = monotonicNow();
  while (!quit_) {
    wake = std::max(wake + renderStep, monotonicNow() - renderStep);
    sleepUntil(wake);
    if (discardWanted_.exchange(false)) {
      snd_pcm_drop(pcm_);
      snd_pcm_prepare(pcm_);
      // What is made again from here on is made as the speaker is now, silent.
      const Nanoseconds now = monotonicNow();
      takeChanges(now);
      applyChangesUpTo(now);
      restartAt(now);
    }
    const Nanoseconds until = monotonicNow() - lateChangeAllowance;
    takeChanges(until);
    std::int64_t frames = framesBefore(until) - made_;
    if (frames <= 0) {
      continue;
    }
    if (frames > longestBacklogFrames) {
      // The thread was held up: what it missed is past hearing, so skip it.
      made_ += frames - longestBacklogFrames;
      applyChangesUpTo(frameTime(made_));
      frames = longestBacklogFrames;
    }
    render(frames);
    if (!write()) {
      lost_ = true;
      return;
    }
  }
}

void AlsaSpeaker::restartAt(Nanoseconds now) {
  base_ = now - latency;
  made_ = 0;
}

Nanoseconds AlsaSpeaker::frameTime(std::int64_t frame) const {
  return base_ + (frame / sampleRate) * nanosecondsPerSecond +
         (frame % sampleRate) * nanosecondsPerSecond / sampleRate;
}

std::int64_t AlsaSpeaker::framesBefore(Nanoseconds moment) const {
  const Nanoseconds since = moment - base_;
  if (since <= 0) {
    return 0;
  }
  return (since / nanosecondsPerSecond) * sampleRate +
         (since % nanosecondsPerSecond) * sampleRate / nanosecondsPerSecond;
}

void AlsaSpeaker::takeChanges(Nanoseconds until) {
  const std::lock_guard lock(mutex_);
  while (!changes_.empty() && changes_.front().at <= until) {
    taken_.push_back(changes_.front());
    changes_.pop_front();
  }
}

void AlsaSpeaker::applyChangesUpTo(Nanoseconds moment) {
  while (!taken_.empty() && taken_.front().at <= moment) {
    if (hertz_ == 0.0) {
      phase_ = 0.0;  // each tone starts at the same point of its wave
    }
    hertz_ = taken_.front().hertz;
    taken_.pop_front();
  }
}

void AlsaSpeaker::render(std::int64_t frames) {
  samples_.resize(static_cast<std::size_t>(frames));
  for (auto& sample : samples_) {
    applyChangesUpTo(frameTime(made_));
    ++made_;
    if (hertz_ == 0.0) {
      sample = 0;
      continue;
    }
    sample = static_cast<std::int16_t>(phase_ < 0.5 ? amplitude : -amplitude);
    phase_ += hertz_ / sampleRate;
    if (phase_ >= 1.0) {
      phase_ -= 1.0;
    }
  }
}

bool AlsaSpeaker::write() {
  const std::int16_t* next = samples_.data();
  auto left = static_cast<snd_pcm_uframes_t>(samples_.size());
  while (left > 0) {
    const snd_pcm_sframes_t written = snd_pcm_writei(pcm_, next, left);
    if (written == -EAGAIN) {
      return true;  // the device is full: it runs slower than the clock, and loses the rest
    }
    if (written < 0) {
      // An underrun or a suspend: start again a fixed time behind the clock.
      if (snd_pcm_recover(pcm_, static_cast<int>(written), 1) < 0) {
        return false;
      }
      restartAt(monotonicNow());
      return true;
    }
    next += written;
    left -= static_cast<snd_pcm_uframes_t>(written);
  }
  return true;
}

bool configure(snd_pcm_t* pcm) {
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, sampleRate, 1,
                         bufferMicroseconds) < 0) {
    return false;
  }
  snd_pcm_sw_params_t* software = nullptr;
  if (snd_pcm_sw_params_malloc(&software) < 0) {
    return false;
  }
  const bool done = snd_pcm_sw_params_current(pcm, software) >= 0 &&
                    snd_pcm_sw_params_set_start_threshold(pcm, software, startFrames) >= 0 &&
                    snd_pcm_sw_params(pcm, software) >= 0;
  snd_pcm_sw_params_free(software);
  return done;
}

}  // namespace

std::unique_ptr<SpeakerOutput> SpeakerOutput::openDefault() {
  // The library would print its complaints (no card, no server) over the screen.
  snd_lib_error_set_handler(ignoreLibraryMessage);
  snd_pcm_t* pcm = nullptr;
  {
    const SignalsHeldOff heldOff;  // a sound server's plugin may start threads of its own
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
      return nullptr;
    }
  }
  if (!configure(pcm)) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  try {
    return std::make_unique<AlsaSpeaker>(pcm);
  } catch (const std::exception&) {
    // No thread (or no memory) for the samples: a run without the sound system, the bell
    // stands in.
    snd_pcm_close(pcm);
    return nullptr;
  }
}

bool SpeakerOutput::libraryBuiltIn() {
  return true;
}

}  // namespace kvelit::platform::linux_host

#else

namespace kvelit::platform::linux_host {

// Built without the sound library: the bell is the only sound.
std::unique_ptr<SpeakerOutput> SpeakerOutput::openDefault() {
  return nullptr;
}

bool SpeakerOutput::libraryBuiltIn() {
  return false;
}

}  // namespace kvelit::platform::linux_host

#endif
