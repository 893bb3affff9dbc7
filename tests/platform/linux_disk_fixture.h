#pragma once
// A real temporary directory as drive C, a program whose critical-error handler throws, and
// small helpers for file control blocks and host files.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/disk/disk.h"
#include "platform/machine_memory.h"

namespace kvelit::platform::linux_host::testing {

namespace fs = std::filesystem;

// What the test program's critical-error handler throws, as the real one raises its error.
struct CriticalErrorRaised {
  std::uint16_t dosError;
};

class ThrowingHandler final : public ProgramInterrupts {
 public:
  void onInterrupt(ProgramEntry entry, std::uint16_t argument) override {
    if (entry == ProgramEntry::criticalError) {
      // Counted before the throw, so the count also holds for a test that catches the exception.
      ++criticalErrors;
      throw CriticalErrorRaised{argument};
    }
  }
  int criticalErrors = 0;
};

class TempDirectory {
 public:
  TempDirectory() {
    // mkdtemp writes the chosen name over the X's, so it needs a writable string and not a
    // literal.
    std::string pattern = "/tmp/kvelit-disk-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
  }
  ~TempDirectory() {
    // The unmount comes first, because remove_all cannot remove a directory that is still a mount
    // point. MNT_DETACH lets it succeed even while files there are open.
    if (mounted_) {
      ::umount2(path_.c_str(), MNT_DETACH);
    }
    std::error_code ignored;
    // A test may have taken write permission from the directory, and then an ordinary user could
    // not remove its entries. Errors are ignored, since a destructor must not throw.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  // A copy would remove the same directory a second time, possibly while the first is still in
  // use.
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const fs::path& path() const { return path_; }

  // A small tmpfs over the directory; false when this process may not mount (not root).
  bool mountTmpfs(std::string_view options, unsigned long flags = 0) {
    if (::mount("tmpfs", path_.c_str(), "tmpfs", flags, std::string(options).c_str()) != 0) {
      return false;
    }
    mounted_ = true;
    return true;
  }
  bool remountReadOnly() {
    // MS_REMOUNT changes a mount that exists already, so mountTmpfs must have succeeded before.
    return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  fs::path path_;
  bool mounted_ = false;
};

// An 11-byte name field from a name part and an extension, blank-padded.
inline FileControlBlock fcbFor(std::string_view name, std::string_view extension = "",
                               std::uint8_t drive = 0) {
  FileControlBlock fcb;
  fcb.drive = drive;
  fcb.name.fill(' ');
  fcb.extension.fill(' ');
  // A name longer than its field is cut: "ABCDEFGHI" fills the eight bytes with "ABCDEFGH".
  std::copy_n(name.begin(), std::min(name.size(), fcb.name.size()), fcb.name.begin());
  std::copy_n(extension.begin(), std::min(extension.size(), fcb.extension.size()),
              fcb.extension.begin());
  fcb.recordSize = recordSize;
  return fcb;
}

using Record = std::array<std::uint8_t, recordSize>;

// A record whose bytes tell which record it is.
inline Record patternRecord(std::uint32_t number) {
  Record record{};
  for (std::size_t i = 0; i < record.size(); ++i) {
    // Record 0 begins 0, 1, 2 and record 1 begins 7, 8, 9. As 7 is odd, first bytes repeat only
    // after 256 records, so a misplaced record shows.
    record[i] = static_cast<std::uint8_t>((number * 7U + i) & 0xFFU);
  }
  return record;
}

inline std::string patternBytes(std::uint32_t records) {
  // Sized once and filled in place: appending record after record makes GCC 12's optimiser
  // see overlapping copies that cannot happen (-Wrestrict).
  std::string bytes(std::size_t{records} * Record{}.size(), '\0');
  for (std::uint32_t n = 0; n < records; ++n) {
    const Record record = patternRecord(n);
    for (std::size_t i = 0; i < record.size(); ++i) {
      bytes[std::size_t{n} * record.size() + i] = static_cast<char>(record[i]);
    }
  }
  return bytes;
}

inline std::optional<std::string> readWholeFile(const fs::path& path) {
  std::FILE* const file = std::fopen(path.c_str(), "rb");
  // No value means the file could not be opened; an empty file gives an empty string.
  if (file == nullptr) {
    return std::nullopt;
  }
  std::string bytes;
  std::array<char, 4096> chunk{};
  std::size_t got = 0;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
    bytes.append(chunk.data(), got);
  }
  std::fclose(file);
  return bytes;
}

class LinuxDiskTest : public ::testing::Test {
 protected:
  LinuxDiskTest() { disk_.emplace(memory, directory.path().string()); }

  LinuxDisk& disk() { return *disk_; }
  // After a change of the process (a lower file-size limit) that the disk reads when it starts.
  void restartDisk() {
    disk_.reset();
    disk_.emplace(memory, directory.path().string());
  }

  void installHandler() {
    // Both steps are needed: the first names the object that is called, the second makes the
    // vector lead to the program's entry.
    memory.setProgramInterrupts(&handler);
    memory.writeVector(vector::criticalError, programAddress(ProgramEntry::criticalError));
  }

  fs::path hostPath(std::string_view name) const { return directory.path() / std::string(name); }

  void putHostFile(std::string_view name, std::string_view bytes) const {
    std::ofstream out(hostPath(name), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  std::optional<std::string> hostFile(std::string_view name) const {
    return readWholeFile(hostPath(name));
  }

  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory.path())) {
      names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order. Sorted by bytes, capitals come before small
    // letters.
    std::sort(names.begin(), names.end());
    return names;
  }

  WriteStatus writeRecord(FileControlBlock& fcb, std::uint32_t number, const Record& record) {
    area = record;
    disk().setTransferAddress(area);
    fcb.randomRecord = number;
    return disk().randomWrite(fcb);
  }

  ReadStatus readRecord(FileControlBlock& fcb, std::uint32_t number) {
    disk().setTransferAddress(area);
    fcb.randomRecord = number;
    return disk().randomRead(fcb);
  }

  // Creates `fcb`'s file with `records` pattern records and closes it.
  void writeWholeFile(FileControlBlock fcb, std::uint32_t records) {
    // The block is a copy, so the caller's stays as it was and can be used again. A failed ASSERT
    // leaves this helper, not the calling test.
    ASSERT_EQ(disk().createFile(fcb), FcbResult::ok);
    for (std::uint32_t n = 0; n < records; ++n) {
      ASSERT_EQ(writeRecord(fcb, n, patternRecord(n)), WriteStatus::written) << "record " << n;
    }
    ASSERT_EQ(disk().closeFile(fcb), FcbResult::ok);
  }

  // The order of the members matters: they are destroyed in reverse, so the disk goes before the
  // memory it was given, and the directory is removed last.
  TempDirectory directory;
  MachineMemory memory;
  ThrowingHandler handler;
  Record area{};

 private:
  std::optional<LinuxDisk> disk_;
};

inline bool runningAsRoot() {
  return ::geteuid() == 0;
}

}  // namespace kvelit::platform::linux_host::testing
