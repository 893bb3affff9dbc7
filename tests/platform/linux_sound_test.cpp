// The Linux timer and speaker: the fast tick, the bell where no sound device opens, and the
// square wave on the sound system, recorded through ALSA's file device.
//
// Each test points ALSA at a configuration of its own (ALSA_CONFIG_PATH) before the speaker
// opens the default device; ALSA reads its configuration again when that path changes.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/events/host_events.h"
#include "platform/linux/events/signal_free_thread.h"
#include "platform/linux/sound/sound.h"
#include "platform/machine_memory.h"

namespace kvelit::platform::linux_host {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "kvelit-sound-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    }
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Makes the next opening of an ALSA device read `configuration` as its whole configuration.
void useAlsaConfiguration(const TempDir& dir, const std::string& configuration) {
  const auto file = dir.path() / "asound.conf";
  std::ofstream(file) << configuration;
  setenv("ALSA_CONFIG_PATH", file.c_str(), 1);
}

// A beep as the tone code plays it: the fast tick, channel 2 at 800 Hz and the speaker on,
// then 128 ticks later the speaker off and the standard rate again, from the tick handler.
class BeepProgram : public ProgramInterrupts {
 public:
  static constexpr int beepTicks = 128;

  BeepProgram(MachineMemory& memory, IoPorts& ports) : memory_(memory), ports_(ports) {
    memory_.setProgramInterrupts(this);
  }
  ~BeepProgram() override { memory_.setProgramInterrupts(nullptr); }
  BeepProgram(const BeepProgram&) = delete;
  BeepProgram& operator=(const BeepProgram&) = delete;

  void start() {
    memory_.disableInterrupts();
    memory_.writeVector(vector::timer, programAddress(ProgramEntry::toneTick));
    left_ = beepTicks;
    ports_.out(port::timerChannel0, 0x00);
    ports_.out(port::timerChannel0, 0x08);
    ports_.out(port::timerCommand, channel2SquareWave);
    ports_.out(port::speakerGate, speakerBits);
    ports_.out(port::timerChannel2, 1491 & 0xFF);  // 1193180 / 800
    ports_.out(port::timerChannel2, 1491 >> 8);
    memory_.enableInterrupts();
  }
  bool sounding() const { return left_ > 0; }

  void onInterrupt(ProgramEntry entry, std::uint16_t /*argument*/) override {
    if (entry != ProgramEntry::toneTick || left_ == 0) {
      return;
    }
    if (--left_ == 0) {
      ports_.out(port::speakerGate, 0);
      ports_.out(port::timerChannel0, 0x00);
      ports_.out(port::timerChannel0, 0x00);
    }
  }

 private:
  MachineMemory& memory_;
  IoPorts& ports_;
  std::atomic<int> left_{0};
};

// Counts the timer interrupts that reach the program.
class TickCounter : public ProgramInterrupts {
 public:
  explicit TickCounter(MachineMemory& memory) : memory_(memory) {
    memory_.writeVector(vector::timer, programAddress(ProgramEntry::toneTick));
    memory_.setProgramInterrupts(this);
  }
  ~TickCounter() override { memory_.setProgramInterrupts(nullptr); }
  TickCounter(const TickCounter&) = delete;
  TickCounter& operator=(const TickCounter&) = delete;

  void onInterrupt(ProgramEntry entry, std::uint16_t /*argument*/) override {
    if (entry == ProgramEntry::toneTick) {
      ++ticks;
    }
  }
  std::atomic<int> ticks{0};

 private:
  MachineMemory& memory_;
};

void setChannel0(IoPorts& ports, std::uint16_t divisor) {
  ports.out(port::timerChannel0, static_cast<std::uint8_t>(divisor & 0xFFU));
  ports.out(port::timerChannel0, static_cast<std::uint8_t>(divisor >> 8U));
}

void startSpeaker(IoPorts& ports, std::uint16_t divisor) {
  ports.out(port::timerCommand, channel2SquareWave);
  ports.out(port::speakerGate, speakerBits);
  ports.out(port::timerChannel2, static_cast<std::uint8_t>(divisor & 0xFFU));
  ports.out(port::timerChannel2, static_cast<std::uint8_t>(divisor >> 8U));
}

// A default device that cannot open, and makes the library complain while it fails.
constexpr const char* noDevice = "pcm.!default { type plug slave.pcm \"nowhere\" }\n";

// The host's threads take no signal, so that a signal from outside reaches the program's
// thread; the thread that starts one keeps its own mask.
TEST(SignalFreeThread, TakesNoSignalAndLeavesItsMakersMaskAsItWas) {
  sigset_t before;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &before), 0);
  std::atomic<bool> allHeldOff{false};
  std::thread thread = signalFreeThread([&allHeldOff] {
    sigset_t own;
    pthread_sigmask(SIG_SETMASK, nullptr, &own);
    allHeldOff = sigismember(&own, SIGTERM) == 1 && sigismember(&own, SIGBUS) == 1 &&
                 sigismember(&own, SIGINT) == 1 && sigismember(&own, SIGWINCH) == 1;
  });
  thread.join();
  EXPECT_TRUE(allHeldOff.load());
  sigset_t after;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &after), 0);
  for (const int signal : {SIGTERM, SIGBUS, SIGINT, SIGWINCH}) {
    EXPECT_EQ(sigismember(&after, signal), sigismember(&before, signal)) << signal;
  }
}

TEST(LinuxSound, FastTickRunsOnlyWhileChannel0IsFast) {
  TempDir dir;
  useAlsaConfiguration(dir, noDevice);
  MachineMemory memory;
  HostEvents events;
  LinuxTimerAndSpeaker ports(memory, events, {}, {});
  TickCounter counter(memory);

  setChannel0(ports, 2048);
  // Each wait ends at a tick; a bound keeps a broken tick from hanging the test.
  for (int waits = 0; waits < 1000 && counter.ticks < 20; ++waits) {
    ports.waitForInterrupt();
  }
  EXPECT_GE(counter.ticks, 20);

  memory.disableInterrupts();
  setChannel0(ports, 0);  // 65536: the standard rate
  memory.enableInterrupts();
  const int atStop = counter.ticks;
  for (int waits = 0; waits < 3; ++waits) {
    ports.waitForInterrupt();
  }
  // One tick that was already on its way may still arrive, as it would on a PC.
  EXPECT_LE(counter.ticks, atStop + 1);
}

// Counts the ticks too, and at every 32nd promises that the next 31 only count down.
class CountdownProgram : public ProgramInterrupts {
 public:
  static constexpr int toneTicks = 32;

  CountdownProgram(MachineMemory& memory, IoPorts& ports) : memory_(memory), ports_(ports) {
    memory_.writeVector(vector::timer, programAddress(ProgramEntry::toneTick));
    memory_.setProgramInterrupts(this);
  }
  ~CountdownProgram() override { memory_.setProgramInterrupts(nullptr); }
  CountdownProgram(const CountdownProgram&) = delete;
  CountdownProgram& operator=(const CountdownProgram&) = delete;

  void start() {
    memory_.disableInterrupts();
    setChannel0(ports_, 2048);
    ports_.countdownTicks(toneTicks - 1);
    memory_.enableInterrupts();
  }
  void onInterrupt(ProgramEntry entry, std::uint16_t /*argument*/) override {
    if (entry != ProgramEntry::toneTick) {
      return;
    }
    if (++ticks % toneTicks == 0) {
      ++changes;
      ports_.countdownTicks(toneTicks - 1);
    }
  }
  std::atomic<int> ticks{0};
  std::atomic<int> changes{0};

 private:
  MachineMemory& memory_;
  IoPorts& ports_;
};

TEST(LinuxSound, TicksThatOnlyCountDownComeWithTheNextChangeAndWakeTheWaiterOnce) {
  TempDir dir;
  useAlsaConfiguration(dir, noDevice);
  MachineMemory memory;
  HostEvents events;
  LinuxTimerAndSpeaker ports(memory, events, {}, {});
  CountdownProgram program(memory, ports);

  // A wait ends early only when ticks were delivered, and held-back ticks are delivered with
  // the change after them. A wait that lasts its guard timeout (a tick more than a change's
  // ticks) ends whatever the tick thread is doing: on a busy machine it may be in the middle of
  // a burst, and such a wait proves nothing either way.
  constexpr std::chrono::nanoseconds fastTick{2048LL * 1'000'000'000 / 1193180};
  const auto guard = fastTick * (CountdownProgram::toneTicks + 1);
  program.start();
  int waits = 0;
  for (; waits < 1000 && program.changes < 4; ++waits) {
    const auto began = std::chrono::steady_clock::now();
    ports.waitForInterrupt();
    const int ticks = program.ticks;
    if (std::chrono::steady_clock::now() - began < guard) {
      EXPECT_EQ(ticks % CountdownProgram::toneTicks, 0) << "after " << ticks;
    }
  }
  memory.disableInterrupts();
  setChannel0(ports, 0);
  memory.enableInterrupts();
  EXPECT_GE(program.changes, 4);
  // 128 ticks, delivered each on its own, would end some 128 waits; held back, about 4. A
  // wait may also end at its guard timeout when this machine is slow.
  EXPECT_LE(waits, 16);
}

TEST(LinuxSound, MaskedTimerInterruptIsNotDelivered) {
  TempDir dir;
  useAlsaConfiguration(dir, noDevice);
  MachineMemory memory;
  HostEvents events;
  LinuxTimerAndSpeaker ports(memory, events, {}, {});
  TickCounter counter(memory);

  memory.disableInterrupts();
  ports.out(port::interruptMask, 0x01);
  setChannel0(ports, 2048);
  memory.enableInterrupts();
  const int atMask = counter.ticks;
  for (int waits = 0; waits < 20; ++waits) {
    ports.waitForInterrupt();
  }
  EXPECT_LE(counter.ticks, atMask + 1);
  EXPECT_EQ(ports.in(port::interruptMask), 0x01);
  setChannel0(ports, 0);
}

TEST(LinuxSound, WithoutADeviceTheBellRingsWhereAHeardToneBegins) {
  TempDir dir;
  useAlsaConfiguration(dir, noDevice);
  MachineMemory memory;
  HostEvents events;
  int rings = 0;
  testing::internal::CaptureStderr();
  LinuxTimerAndSpeaker ports(memory, events, [&rings] { ++rings; }, {});
  // The sound library's complaint about the missing card never reaches the screen.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(ports.playsThroughSoundSystem());

  startSpeaker(ports, 1491);  // a beep
  EXPECT_EQ(rings, 1);
  ports.out(port::timerChannel2, 1491 & 0xFF);  // the same tone again, without a gap
  ports.out(port::timerChannel2, 1491 >> 8);
  EXPECT_EQ(rings, 1);
  ports.out(port::timerChannel2, 2);  // the silence after a note: divisor 2
  ports.out(port::timerChannel2, 0);
  ports.out(port::timerChannel2, 677 & 0xFF);  // the next note
  ports.out(port::timerChannel2, 677 >> 8);
  EXPECT_EQ(rings, 2);
  ports.out(port::speakerGate, 0);
  EXPECT_EQ(ports.in(port::speakerGate), 0);
  startSpeaker(ports, 2);  // a rest alone is not heard
  EXPECT_EQ(rings, 2);
  ports.out(port::speakerGate, 0);
  startSpeaker(ports, 1491);
  EXPECT_EQ(rings, 3);
}

struct Recording {
  int rate = 0;
  int channels = 0;
  int bits = 0;
  std::vector<std::int16_t> samples;
};

Recording readWave(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
  const auto word = [&](std::size_t at) { return bytes[at] | (bytes[at + 1] << 8); };
  const auto dword = [&](std::size_t at) {
    return static_cast<std::size_t>(word(at)) | (static_cast<std::size_t>(word(at + 2)) << 16);
  };
  Recording recording;
  std::size_t at = 12;  // after "RIFF", its size and "WAVE"
  while (at + 8 <= bytes.size()) {
    const std::string id(bytes.begin() + static_cast<long>(at),
                         bytes.begin() + static_cast<long>(at + 4));
    const std::size_t size = dword(at + 4);
    const std::size_t body = at + 8;
    if (id == "fmt " && body + 16 <= bytes.size()) {
      recording.channels = word(body + 2);
      recording.rate = static_cast<int>(dword(body + 4));
      recording.bits = word(body + 14);
    } else if (id == "data") {
      const std::size_t end = std::min(bytes.size(), body + size);
      for (std::size_t i = body; i + 1 < end; i += 2) {
        recording.samples.push_back(static_cast<std::int16_t>(word(i)));
      }
      break;
    }
    at = body + size + (size & 1U);
  }
  return recording;
}

TEST(LinuxSound, BeepRecordedThroughTheFileDeviceIs800HertzFor128Ticks) {
  if (!LinuxTimerAndSpeaker::soundLibraryBuiltIn()) {
    GTEST_SKIP() << "built without ALSA (libasound2-dev missing): the bell is the only sound";
  }
  TempDir dir;
  const auto wave = dir.path() / "beep.wav";
  useAlsaConfiguration(dir,
                       "pcm.!default {\n"
                       "  type file\n"
                       "  slave.pcm { type null }\n"
                       "  file \"" +
                           wave.string() +
                           "\"\n"
                           "  format \"wav\"\n"
                           "}\n");
  {
    MachineMemory memory;
    HostEvents events;
    int rings = 0;
    LinuxTimerAndSpeaker ports(memory, events, [&rings] { ++rings; }, {});
    ASSERT_TRUE(ports.playsThroughSoundSystem());
    BeepProgram program(memory, ports);

    program.start();
    for (int waits = 0; waits < 10000 && program.sounding(); ++waits) {
      ports.waitForInterrupt();
    }
    EXPECT_FALSE(program.sounding());
    // Standard-rate waits, until the sound thread has made the samples past the tone's end.
    for (int waits = 0; waits < 3; ++waits) {
      ports.waitForInterrupt();
    }
    EXPECT_EQ(rings, 0);
  }
  const Recording recording = readWave(wave);
  ASSERT_EQ(recording.rate, 48000);
  ASSERT_EQ(recording.channels, 1);
  ASSERT_EQ(recording.bits, 16);

  const auto& samples = recording.samples;
  std::size_t first = 0;
  while (first < samples.size() && samples[first] == 0) {
    ++first;
  }
  ASSERT_LT(first, samples.size()) << "nothing was heard";
  std::size_t last = samples.size() - 1;
  while (samples[last] == 0) {
    --last;
  }
  int signChanges = 0;
  for (std::size_t i = first + 1; i <= last; ++i) {
    signChanges += (samples[i] > 0) != (samples[i - 1] > 0) ? 1 : 0;
  }
  const double seconds = static_cast<double>(last - first + 1) / recording.rate;
  const double hertz = signChanges / (2.0 * seconds);
  EXPECT_NEAR(hertz, 800.0, 8.0);
  EXPECT_NEAR(seconds, 128.0 * 2048.0 / 1193180.0, 0.010);
  // Between its start and end the tone never falls silent.
  for (std::size_t i = first; i <= last; ++i) {
    ASSERT_NE(samples[i], 0) << "a gap at sample " << i;
  }
}

}  // namespace
}  // namespace kvelit::platform::linux_host
