// The split loop's hot path, in lines per second: reading a line, writing it, copying runs of
// lines, the progress line (the seven items of line 230), and the whole loop of a split run on the
// simulated PC. The progress line is measured on the simulated PC's video and on the Linux
// terminal host's, drawing into a pseudo-terminal, which is where a real run spends its time.
//
//   build/bench/bench/kvelit_bench --benchmark_filter=HotPath

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/console.h"
#include "files/text_files.h"
#include "platform/linux/events/host_events.h"
#include "platform/linux/terminal/linux_terminal.h"
#include "platform/sim/simulated_pc.h"
#include "splitter/kvelit.h"

namespace {

namespace platform = kvelit::platform;
namespace sim = platform::sim;
using kvelit::files::TextFiles;

constexpr std::size_t inputBytes = 2U * 1024U * 1024U;

// About 2 MB of lines of 0 to 120 printable characters, each ending in CR LF, and a count of
// them; the same text every time.
struct Input {
  std::vector<std::uint8_t> bytes;
  std::int64_t lines = 0;
};

const Input& input() {
  static const Input text = [] {
    Input made;
    std::uint32_t seed = 2024;
    const auto next = [&seed] {
      seed = seed * 1103515245U + 12345U;
      return seed >> 16U;
    };
    while (made.bytes.size() < inputBytes) {
      const std::uint32_t length = next() % 121U;
      for (std::uint32_t i = 0; i < length; ++i) {
        made.bytes.push_back(static_cast<std::uint8_t>(' ' + next() % 95U));
      }
      made.bytes.push_back('\r');
      made.bytes.push_back('\n');
      ++made.lines;
    }
    return made;
  }();
  return text;
}

void countLines(benchmark::State& state, std::int64_t perIteration) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * perIteration);
}

// readLine over the whole input, with the end test before each line, into one line block, as
// the loop does it.
void readLines(benchmark::State& state) {
  for (auto _ : state) {
    sim::SimulatedPc pc;
    pc.putFile("DATA.TXT", input().bytes);
    TextFiles files(pc, pc, pc.memory);
    files.openInput(1, "DATA.TXT");
    kvelit::files::LineBlock line;
    while (files.atEndOfFile(1) == 0) {
      files.readLine(1, line);
      benchmark::DoNotOptimize(line);
    }
    files.closeAll();
  }
  countLines(state, input().lines);
}
BENCHMARK(readLines)->Name("HotPath/ReadLine")->Unit(benchmark::kMillisecond);

// writeLine of every line of the input into one file, each from one line block as the loop
// writes it (the line set into the block with it).
void writeLines(benchmark::State& state) {
  std::vector<std::string> lines;
  {
    sim::SimulatedPc pc;
    pc.putFile("DATA.TXT", input().bytes);
    TextFiles files(pc, pc, pc.memory);
    files.openInput(1, "DATA.TXT");
    while (files.atEndOfFile(1) == 0) {
      lines.push_back(files.readLine(1));
    }
  }
  for (auto _ : state) {
    sim::SimulatedPc pc;
    TextFiles files(pc, pc, pc.memory);
    files.openOutput(2, "DATA.001");
    kvelit::files::LineBlock block;
    for (const auto& line : lines) {
      block.assign(line);
      files.writeLine(2, block);
    }
    files.closeAll();
  }
  countLines(state, static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(writeLines)->Name("HotPath/WriteLine")->Unit(benchmark::kMillisecond);

// The loop's usual passes: runs of lines copied from the input to the piece, with the lines
// that need more read and written one by one, on a disk that holds the records it read ahead
// at hand as the Linux host's does.
void copyLines(benchmark::State& state) {
  sim::Config config;
  config.recordsReadAhead = kvelit::files::recordsReadAtOnce - 1;
  for (auto _ : state) {
    sim::SimulatedPc pc(config);
    pc.putFile("DATA.TXT", input().bytes);
    TextFiles files(pc, pc, pc.memory);
    files.openInput(1, "DATA.TXT");
    files.openOutput(2, "DATA.001");
    kvelit::files::LineBlock line;
    kvelit::files::LineRun run;
    while (true) {
      files.copyLines(1, 2, SIZE_MAX, SIZE_MAX, line, run);
      if (files.atEndOfFile(1) != 0) {
        break;
      }
      files.readLine(1, line);
      files.writeLine(2, line);
    }
    files.closeAll();
  }
  countLines(state, input().lines);
}
BENCHMARK(copyLines)->Name("HotPath/CopyLines")->Unit(benchmark::kMillisecond);

// Line 230: the cursor to column 1, then the seven items, counts growing as in a split.
void progressLines(platform::VideoBios& video, platform::KeyboardBios& keyboard,
                   platform::sim::SimulatedPc& pc, benchmark::State& state) {
  const platform::Platform base = pc.platform();
  const platform::Platform machine{base.files, base.system,  video,       keyboard,
                                   base.ports, base.printer, base.memory, base.bios};
  kvelit::console::Console console(machine);
  console.screen.initConsole();
  console.screen.setColor(14, 1);
  using kvelit::console::GlyphText;
  using kvelit::console::PrintedInteger;
  const std::string pieceName = "DATA.001";
  std::int64_t recordsRead = 0;
  std::int16_t bytesInPiece = 0;
  constexpr std::int64_t linesPerIteration = 1000;
  for (auto _ : state) {
    for (std::int64_t n = 0; n < linesPerIteration; ++n) {
      ++recordsRead;
      bytesInPiece = static_cast<std::int16_t>((bytesInPiece + 61) % 24574);
      console.screen.locate(std::nullopt, 1);
      // As the script prints them: one statement of seven items.
      console.screen.printItems(GlyphText("Creating "), std::string_view(pieceName),
                                GlyphText("    "), PrintedInteger{recordsRead},
                                GlyphText("Records read, "), PrintedInteger{bytesInPiece},
                                GlyphText(" Bytes written   "));
    }
  }
  countLines(state, linesPerIteration);
}

void progressLineSimulated(benchmark::State& state) {
  sim::SimulatedPc pc;
  progressLines(pc, pc, pc, state);
}
BENCHMARK(progressLineSimulated)->Name("HotPath/ProgressLine/SimulatedPc");

// A pseudo-terminal whose other side is read and thrown away by a thread of its own, so the
// terminal host draws as it does in a real terminal.
class DrainedTerminal {
 public:
  DrainedTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      return;
    }
    const char* name = ::ptsname(master_);
    if (name == nullptr) {
      return;
    }
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    drain_ = std::thread([this] {
      std::array<char, 65536> buffer{};
      while (!stop_) {
        pollfd ready{master_, POLLIN, 0};
        if (::poll(&ready, 1, 20) > 0) {
          const auto got = ::read(master_, buffer.data(), buffer.size());
          if (got > 0) {
            bytes_ += static_cast<std::uint64_t>(got);
          }
        }
      }
    });
  }
  ~DrainedTerminal() {
    stop_ = true;
    if (drain_.joinable()) {
      drain_.join();
    }
    if (slave_ >= 0) {
      ::close(slave_);
    }
    if (master_ >= 0) {
      ::close(master_);
    }
  }
  DrainedTerminal(const DrainedTerminal&) = delete;
  DrainedTerminal& operator=(const DrainedTerminal&) = delete;

  int fd() const { return slave_; }
  std::uint64_t bytes() const { return bytes_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> bytes_{0};
  std::thread drain_;
};

void progressLineTerminal(benchmark::State& state) {
  DrainedTerminal terminal;
  if (terminal.fd() < 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  sim::SimulatedPc pc;
  platform::MachineMemory memory;
  platform::linux_host::HostEvents events;
  platform::linux_host::TerminalEnvironment environment;
  environment.term = "xterm-256color";
  {
    platform::linux_host::LinuxTerminal host(memory, events, terminal.fd(), terminal.fd(),
                                             environment);
    progressLines(host, host, pc, state);
  }
  state.counters["terminal bytes per line"] = benchmark::Counter(
      static_cast<double>(terminal.bytes()) / static_cast<double>(state.iterations() * 1000));
}
BENCHMARK(progressLineTerminal)->Name("HotPath/ProgressLine/LinuxTerminal");

// The whole loop: a split of the input on the simulated PC, from the typed name to the end
// (the keys run out at the next prompt, which ends the run), in lines of the input per second.
void splitRun(benchmark::State& state) {
  for (auto _ : state) {
    sim::SimulatedPc pc;
    pc.putFile("DATA.TXT", input().bytes);
    pc.typeText("DATA\rTXT\r");
    benchmark::DoNotOptimize(kvelit::splitter::runProgram(pc.platform()));
  }
  countLines(state, input().lines);
}
BENCHMARK(splitRun)->Name("HotPath/SplitRun/SimulatedPc")->Unit(benchmark::kMillisecond);

}  // namespace
