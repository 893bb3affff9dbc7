#pragma once
// Drive C of the DOS disk as the page's drive: the folder the user chose, or the files the user
// picked into the page. Drives other than C hold no files. As on the Linux host, it never
// deletes or replaces an entry it did not create in this run: a create is exclusive, a delete
// removes only a file this run created, and a file found by open is read only.
//
// A file is read whole from the drive when it is opened. A file this run creates is written
// in memory and put on the drive, complete, when it is closed; so the folder never holds part
// of a piece.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/machine.h"
#include "web_events.h"

namespace kvelit::platform::web {

class WebDisk final : public DosFiles {
 public:
  WebDisk(LowMemory& memory, WebEvents& events) : memory_(memory), events_(events) {}

  FcbResult openFile(FileControlBlock& fcb) override;
  FcbResult closeFile(FileControlBlock& fcb) override;
  FcbResult deleteFile(FileControlBlock& fcb) override;
  FcbResult createFile(FileControlBlock& fcb) override;
  std::uint8_t getCurrentDrive() override;
  void setTransferAddress(RecordBuffer area) override;
  ReadStatus randomRead(FileControlBlock& fcb) override;
  std::size_t readRecordsAtHand(FileControlBlock& fcb, std::span<std::uint8_t> area) override;
  WriteStatus randomWrite(FileControlBlock& fcb) override;
  std::size_t writeRecordsAtHand(FileControlBlock& fcb,
                                 std::span<const std::uint8_t> records) override;
  ExtendedError getExtendedError() override;

 private:
  struct File {
    std::string name;  // as the program spelled it
    std::vector<std::uint8_t> bytes;
    bool createdHere = false;
    bool onDrive = false;  // put on the drive by a close
  };
  struct Handle {
    std::shared_ptr<File> file;
    bool written = false;
  };

  FcbResult fail(ExtendedError why);
  // Interrupt 24h with `error`; the program's handler abandons the call and does not return.
  void criticalError(CriticalError error);
  Handle* handleOf(const FileControlBlock& fcb);
  FcbResult enter(FileControlBlock& fcb, std::shared_ptr<File> file);
  RecordBuffer area();

  LowMemory& memory_;
  WebEvents& events_;
  std::map<std::uint32_t, Handle> handles_;
  std::uint32_t nextHandle_ = 1;
  std::map<std::string, std::shared_ptr<File>> created_;  // by the name in capitals
  std::array<std::uint8_t, recordSize> defaultArea_{};
  std::optional<RecordBuffer> area_;
  ExtendedError lastError_ = ExtendedError::none;
};

}  // namespace kvelit::platform::web
