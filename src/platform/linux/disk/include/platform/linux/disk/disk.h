#pragma once
// Drive C of the DOS disk as one directory of the Linux host (the current directory, unless
// another is given). Drives other than C hold no files. It never deletes, replaces or writes
// through an entry it did not create in this run (see disk.cpp).

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/dos_files.h"
#include "platform/machine.h"

namespace kvelit::platform::linux_host {

class LinuxDisk final : public DosFiles {
 public:
  // `memory` delivers critical errors through interrupt 24h. The directory is opened once, here.
  explicit LinuxDisk(LowMemory& memory, const std::string& directory = ".");
  ~LinuxDisk() override;

  FcbResult openFile(FileControlBlock& fcb) override;
  FcbResult closeFile(FileControlBlock& fcb) override;
  FcbResult deleteFile(FileControlBlock& fcb) override;
  FcbResult createFile(FileControlBlock& fcb) override;
  std::uint8_t getCurrentDrive() override;

  // Whether an open of `fcb` would find an entry of its name, or fail with "file not found"
  // (a directory or an unreadable file is an entry). Asked of the host alone: nothing is
  // opened, and a failure to read the directory is no critical error, only no entry found.
  bool hasEntry(const FileControlBlock& fcb);
  void setTransferAddress(RecordBuffer area) override;
  ReadStatus randomRead(FileControlBlock& fcb) override;
  std::size_t readRecordsAtHand(FileControlBlock& fcb, std::span<std::uint8_t> area) override;
  WriteStatus randomWrite(FileControlBlock& fcb) override;
  std::size_t writeRecordsAtHand(FileControlBlock& fcb,
                                 std::span<const std::uint8_t> records) override;
  ExtendedError getExtendedError() override;

  // Entries this disk made that should have gone (a file left incomplete) but could not be
  // removed: whether there is any, and each told on `to` as "kvelit: ", its name and why.
  bool leftAny() const;
  void tellEntriesLeft(std::FILE* to) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kvelit::platform::linux_host
