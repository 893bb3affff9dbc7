// Reading and writing 20 MB of text through the file layer on drive C of the Linux host,
// against plain copying of the same bytes with a 64 KiB buffer. Each run reports the read and
// write system calls it made per pass (from /proc/self/io); at the end the times are given as
// ratios to the plain copy.
//
//   cmake --preset bench && cmake --build --preset bench -j 3 && build/bench/bench/kvelit_bench

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "errors/run_error.h"
#include "files/text_files.h"
#include "platform/linux/disk/disk.h"
#include "platform/sim/simulated_pc.h"

namespace {

namespace fs = std::filesystem;
using kvelit::files::TextFiles;

constexpr std::size_t inputBytes = 20U * 1024U * 1024U;
constexpr std::size_t copyBuffer = 64U * 1024U;
constexpr int pieceLimit = 24574;

// A directory under /tmp holding DATA.TXT: 20 MB of lines of 0 to 120 printable characters,
// each ending in CR LF.
class Workspace {
 public:
  Workspace() {
    std::string pattern = "/tmp/kvelit-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    path_ = pattern;
    std::string text;
    text.reserve(inputBytes);
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
      seed = seed * 1103515245U + 12345U;
      return seed >> 16U;
    };
    while (text.size() < inputBytes) {
      const std::uint32_t length = next() % 121U;
      for (std::uint32_t i = 0; i < length; ++i) {
        text.push_back(static_cast<char>(' ' + next() % 95U));
      }
      text += "\r\n";
    }
    text.resize(inputBytes - 2);
    text += "\r\n";
    std::FILE* const out = std::fopen(input().c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  const fs::path& path() const { return path_; }
  fs::path input() const { return path_ / "DATA.TXT"; }

  // Everything but the input.
  void removePieces() const {
    for (const auto& entry : fs::directory_iterator(path_)) {
      if (entry.path().filename() != "DATA.TXT") {
        fs::remove(entry.path());
      }
    }
  }

 private:
  fs::path path_;
};

Workspace& workspace() {
  static Workspace instance;
  return instance;
}

// The process's count of read and write system calls so far.
struct SystemCalls {
  std::uint64_t reads = 0;
  std::uint64_t writes = 0;

  static SystemCalls now() {
    SystemCalls calls;
    std::FILE* const io = std::fopen("/proc/self/io", "r");
    if (io == nullptr) {
      return calls;
    }
    std::array<char, 128> line{};
    while (std::fgets(line.data(), static_cast<int>(line.size()), io) != nullptr) {
      unsigned long long value = 0;
      if (std::sscanf(line.data(), "syscr: %llu", &value) == 1) {
        calls.reads = value;
      } else if (std::sscanf(line.data(), "syscw: %llu", &value) == 1) {
        calls.writes = value;
      }
    }
    std::fclose(io);
    return calls;
  }
};

void reportSystemCalls(benchmark::State& state, const SystemCalls& before) {
  const SystemCalls after = SystemCalls::now();
  state.counters["reads"] = benchmark::Counter(static_cast<double>(after.reads - before.reads),
                                               benchmark::Counter::kAvgIterations);
  state.counters["writes"] = benchmark::Counter(static_cast<double>(after.writes - before.writes),
                                                benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(inputBytes));
}

// What a `cat` of the file does: read and write 64 KiB at a time.
void plainCopy(benchmark::State& state) {
  const fs::path output = workspace().path() / "COPY.OUT";
  std::vector<char> buffer(copyBuffer);
  const SystemCalls before = SystemCalls::now();
  for (auto _ : state) {
    const int in = ::open(workspace().input().c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ssize_t got = 0;
    while ((got = ::read(in, buffer.data(), buffer.size())) > 0) {
      if (::write(out, buffer.data(), static_cast<std::size_t>(got)) != got) {
        state.SkipWithError("write failed");
        break;
      }
    }
    ::close(in);
    ::close(out);
  }
  reportSystemCalls(state, before);
  workspace().removePieces();
}

void removePieces(int pieces) {
  for (int n = 1; n <= pieces; ++n) {
    std::string name = std::to_string(n);
    name.insert(0, 3 - name.size(), '0');
    fs::remove(workspace().path() / ("DATA." + name));
  }
}

struct FileLayer {
  kvelit::platform::sim::SimulatedPc pc;
  kvelit::platform::linux_host::LinuxDisk disk{pc.memory, workspace().path().string()};
  TextFiles files{disk, pc, pc.memory};
};

// Every line of the input through the file layer into one output file.
void fileLayerCopy(benchmark::State& state) {
  const SystemCalls before = SystemCalls::now();
  for (auto _ : state) {
    FileLayer layer;
    try {
      layer.files.openInput(1, "DATA.TXT");
      layer.files.openOutput(2, "COPY.OUT");
      while (layer.files.atEndOfFile(1) == 0) {
        layer.files.writeLine(2, layer.files.readLine(1));
      }
      layer.files.closeAll();
    } catch (const kvelit::runctl::RunError& error) {
      state.SkipWithError(("run-time error " + std::to_string(error.code())).c_str());
      break;
    }
  }
  reportSystemCalls(state, before);
  workspace().removePieces();
}

// The input split into pieces DATA.001, DATA.002, ... of at most 24574 characters, each piece
// number probed by opening it first, as the program does; in a directory that holds
// `state.range(0)` other files besides.
void fileLayerSplit(benchmark::State& state) {
  for (std::int64_t n = 0; n < state.range(0); ++n) {
    const fs::path other = workspace().path() / ("OTHER" + std::to_string(n) + ".TXT");
    ::close(::open(other.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  }
  const SystemCalls before = SystemCalls::now();
  for (auto _ : state) {
    FileLayer layer;
    int pieceNumber = 0;
    const auto nextPiece = [&layer, &pieceNumber] {
      layer.files.closeFile(2);
      for (;;) {
        ++pieceNumber;
        std::string name = "DATA." + std::to_string(pieceNumber);
        name.insert(5, 3 - std::to_string(pieceNumber).size(), '0');
        try {
          layer.files.openInput(2, name);
          layer.files.closeFile(2);
        } catch (const kvelit::runctl::RunError& error) {
          if (error.code() != kvelit::runctl::error::fileNotFound) {
            throw;
          }
          layer.files.openOutput(2, name);
          return;
        }
      }
    };
    try {
      layer.files.openInput(1, "DATA.TXT");
      nextPiece();
      int bytesInPiece = 0;
      while (layer.files.atEndOfFile(1) == 0) {
        const std::string line = layer.files.readLine(1);
        const int length = static_cast<int>(line.size());
        if (bytesInPiece + length > pieceLimit) {
          nextPiece();
          bytesInPiece = 0;
        }
        bytesInPiece += length;
        layer.files.writeLine(2, line);
      }
      layer.files.closeAll();
    } catch (const kvelit::runctl::RunError& error) {
      state.SkipWithError(("run-time error " + std::to_string(error.code())).c_str());
      break;
    }
    state.PauseTiming();
    state.counters["pieces"] = pieceNumber;
    removePieces(pieceNumber);
    state.ResumeTiming();
  }
  reportSystemCalls(state, before);
  workspace().removePieces();
}

BENCHMARK(plainCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(fileLayerCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(fileLayerSplit)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console report, keeping each benchmark's time for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void printRatios() const {
    const auto plain = times_.find("plainCopy/real_time");
    if (plain == times_.end()) {
      return;
    }
    for (const auto& [name, time] : times_) {
      if (name != plain->first) {
        std::printf("%s / plainCopy: %.2f\n", name.c_str(), time / plain->second);
      }
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  workspace();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
