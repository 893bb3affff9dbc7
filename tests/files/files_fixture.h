#pragma once
// The text files on a simulated PC, with the critical-error exit leading to a handler that
// raises the disk's errors as the program's own does.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/run_error.h"
#include "files/text_files.h"
#include "platform/sim/simulated_pc.h"

namespace kvelit::files::testing {

// What the tests of the text files name most: the simulated PC's faults and DOS calls, the
// write statuses, and the errors the operations raise.
using platform::WriteStatus;
using platform::sim::CriticalFault;
using platform::sim::DosCall;
using platform::sim::WriteFault;
namespace error = runctl::error;

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// A file of one record: `text`, the end-of-file byte, zeros.
inline Bytes singleRecordOf(std::string_view text) {
  Bytes bytes = bytesOf(text);
  bytes.push_back(0x1A);
  bytes.resize(platform::recordSize, 0);
  return bytes;
}

class CriticalErrorExit final : public platform::ProgramInterrupts {
 public:
  void onInterrupt(platform::ProgramEntry entry, std::uint16_t argument) override {
    if (entry != platform::ProgramEntry::criticalError) {
      return;
    }
    switch (argument) {
      case 0:
        runctl::raiseError(runctl::error::diskWriteProtect);
      case 2:
        runctl::raiseError(runctl::error::diskNotReady);
      default:
        runctl::raiseError(runctl::error::diskMediaError);
    }
  }
};

// Routes the critical-error exit of `memory` to `exit`, as start-up does.
inline void installCriticalErrorExit(platform::LowMemory& memory, CriticalErrorExit& exit) {
  memory.setProgramInterrupts(&exit);
  memory.writeVector(platform::vector::criticalError,
                     platform::programAddress(platform::ProgramEntry::criticalError));
}

// The error code an operation raised, or nothing when it returned.
inline std::optional<runctl::ErrorCode> errorOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const runctl::RunError& error) {
    return error.code();
  }
  return std::nullopt;
}

// The text files on a simulated PC of their own, with the critical-error exit installed (for a
// test that runs several).
struct FilesOnAPc {
  explicit FilesOnAPc(platform::sim::Config config = {}) : pc(config) {
    installCriticalErrorExit(pc.memory, exit);
    files.prepareDevices();
  }
  platform::sim::SimulatedPc pc;
  CriticalErrorExit exit;
  TextFiles files{pc, pc, pc.memory};
};

// The same as a fixture.
class SimulatedFiles : public ::testing::Test, protected FilesOnAPc {
 protected:
  explicit SimulatedFiles(platform::sim::Config config = {}) : FilesOnAPc(config) {}

  std::uint32_t recordNumber(FileNumber number) const {
    const OpenFile* entry = files.find(number);
    return entry == nullptr ? 0 : entry->fcb.randomRecord;
  }
};

}  // namespace kvelit::files::testing
