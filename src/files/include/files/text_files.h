#pragma once
// Sequential text files opened under a file number: DOS file names and device words, 128-byte
// records, lines read and written, the end-of-file test and closing.

#include <array>
#include <cstdint>
#include <list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"
#include "platform/machine.h"
#include "platform/printer_bios.h"

namespace kvelit::files {

using FileNumber = std::int16_t;

enum class FileMode : std::uint8_t { unusable = 0, input = 1, output = 2 };

// 0 = disk file; -1 to -8 the device words in table order.
enum class DeviceKind : std::int8_t {
  disk = 0,
  kybd = -1,
  scrn = -2,
  cas1 = -3,
  com1 = -4,
  com2 = -5,
  lpt1 = -6,
  lpt2 = -7,
  lpt3 = -8,
};

struct ParsedName {
  DeviceKind device = DeviceKind::disk;
  std::uint8_t drive = 0;                    // 0 = current drive, 1..25 = A..Y
  std::array<std::uint8_t, 11> nameField{};  // 8 bytes of name, 3 of extension, blank-filled
};

// The name analysis: raises 52 for a malformed name, 64 for more than 64 characters after
// "COM1:" or "COM2:".
ParsedName parseFileName(std::string_view name);

struct OpenFile {
  std::uint8_t fileNumber = 0;
  FileMode mode = FileMode::unusable;
  platform::FileControlBlock fcb;
  std::uint8_t filled = 0;
  std::uint8_t unread = 0;
  DeviceKind deviceKind = DeviceKind::disk;
  std::uint8_t width = 255;
  std::array<std::uint8_t, platform::recordSize> buffer{};
  bool endOfData = false;  // a 1Ah byte has been met
};

class TextFiles {
 public:
  TextFiles(platform::DosFiles& dos, platform::PrinterBios& printer, platform::LowMemory& memory);
  // The number lookup points into the open-file list.
  TextFiles(const TextFiles&) = delete;
  TextFiles& operator=(const TextFiles&) = delete;

  // Start-up: settles which devices are available and initialises each printer the BIOS lists.
  void prepareDevices();

  // Chooses the direction by its letter (I or O, either case).
  void open(std::string_view modeLetter, FileNumber number, std::string_view name);
  void openInput(FileNumber number, std::string_view name);
  void openOutput(FileNumber number, std::string_view name);
  std::int16_t atEndOfFile(FileNumber number);  // -1 true, 0 false
  // The line goes into `line`, whose storage is used again: a loop over the lines of a file
  // allocates nothing per line.
  void readLine(FileNumber number, std::string& line);
  std::string readLine(FileNumber number);
  void writeLine(FileNumber number, std::string_view text);
  void closeFile(FileNumber number);  // a number that is not open is ignored
  void closeAll();                    // newest first

  // The usable entry open under a number, or null.
  const OpenFile* find(FileNumber number) const;
  // The open-file list, newest first.
  const std::list<OpenFile>& openFiles() const { return openFiles_; }

 private:
  // (implementation state)
  using Entry = std::list<OpenFile>::iterator;

  // Opening.
  void openFile(FileMode mode, FileNumber number, std::string_view name);
  void openDevice(FileMode mode, FileNumber number, DeviceKind device);
  OpenFile& newEntry(FileNumber number);
  void openDiskInput(OpenFile& entry);
  void openDiskOutput(OpenFile& entry);
  bool openForOutputElsewhere(const OpenFile& entry, std::uint8_t currentDrive);
  OpenFile* usable(FileNumber number);
  OpenFile& usableOrBadNumber(FileNumber number);
  // Every removal from the list goes through here, so that no number leads to a removed entry.
  void erase(Entry entry);

  // Reading.
  void readRecord(OpenFile& entry);
  int nextByte(OpenFile& entry);  // the byte, or endOfData
  static void putBackByte(OpenFile& entry);
  static std::size_t takePlainBytes(OpenFile& entry, std::span<std::uint8_t> into);

  // Writing.
  void putBytes(OpenFile& entry, std::span<const std::uint8_t> bytes);
  void putByte(OpenFile& entry, std::uint8_t byte);
  void writeRecord(OpenFile& entry);

  // Closing.
  void close(Entry entry);
  void dosClose(OpenFile& entry);

  static constexpr int endOfData = -1;

  platform::DosFiles& dos_;
  platform::PrinterBios& printer_;
  platform::LowMemory& memory_;
  std::list<OpenFile> openFiles_;
  // Where each number's entry was last found, looked at before the list is searched: the split
  // loop asks for numbers 1 and 2 three times a line. An entry it names is in the list (erase
  // forgets it) but may have become unusable since, which the lookup checks.
  std::array<OpenFile*, 128> lastFound_{};
  std::array<bool, 8> deviceAvailable_{};  // by device kind, "KYBD" first
};

}  // namespace kvelit::files
