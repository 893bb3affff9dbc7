#pragma once
// Sequential text files opened under a file number: DOS file names and device words, 128-byte
// records, lines read and written, the end-of-file test and closing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/line_block.h"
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

// The name analysis: raises `badFileNumber` for a malformed name, `badFileName` for more than
// 64 characters after "COM1:" or "COM2:".
ParsedName parseFileName(std::string_view name);

// Records that reading takes into a file's buffer at once, when the disk has them at hand.
inline constexpr std::size_t recordsReadAtOnce = 64;

struct OpenFile {
  // Out of line, so that a new entry leaves its buffers as they are rather than zero them
  // (more than the rest of an open costs): nothing in them is read before it is written.
  OpenFile();

  std::uint8_t fileNumber = 0;
  FileMode mode = FileMode::unusable;
  platform::FileControlBlock fcb;
  // Bytes in the buffer, and of them those not yet delivered (reading); writing, the bytes of
  // the record being filled, which begins at `recordStart`.
  std::uint16_t filled = 0;
  std::uint16_t unread = 0;
  // Writing: records are filled one after another through the buffer's records, and from its
  // start again after the last, so that the record before is still there when a short record
  // is mended from it, and the bytes of a line carried past a record's end are where the next
  // record begins.
  std::uint16_t recordStart = 0;
  DeviceKind deviceKind = DeviceKind::disk;
  std::uint8_t width = 255;
  // The buffer: the records read (one, or as many as the disk had at hand, up to
  // `recordsReadAtOnce`) or the record being written, then room for the reader's `lineMove`
  // and the writer's record's worth to reach past them. Aligned so that the reader's 16-byte
  // loads of it never straddle a cache line.
  alignas(16) std::array<std::uint8_t, recordsReadAtOnce * platform::recordSize + lineMove> area;
  std::span<std::uint8_t, platform::recordSize> buffer() {
    return std::span(area).first<platform::recordSize>();
  }
  std::span<const std::uint8_t, platform::recordSize> buffer() const {
    return std::span(area).first<platform::recordSize>();
  }
  bool endOfData = false;  // a 1Ah byte has been met
  // Reading: one bit for each byte of the records read into the buffer, set for the bytes below
  // 20h, among which are all that a line has to look at (NUL, LF, CR, 1Ah), so that a line
  // finds the next of them without going byte by byte. Made when the records arrive;
  // meaningless while nothing of the buffer is unread.
  std::array<std::uint64_t, recordsReadAtOnce * platform::recordSize / 64> controlBytes;
  // Writing, the rule for a short record (the last, at the close): past its own bytes it holds
  // those of the record before it, as a buffer only ever written into would. Lines are moved
  // in a record's worth at a time and leave other bytes past their end, so `writeRecord` mends
  // a short record from the record before. That one lies just before it in the buffer, except
  // for the first record of each pass through the buffer: this is a copy of the record before
  // that one (zeros before the first record of all). That is this copy's only use.
  std::array<std::uint8_t, platform::recordSize> recordBefore{};
};

// What `TextFiles::copyLines` copied: lines, and the bytes of their text (line ends not
// counted).
struct LineRun {
  std::size_t lines = 0;
  std::size_t bytes = 0;
};

// What each operation raises is listed with it, by the names of `runctl::error`. "The disk's
// errors" are those of the critical-error exit, raised inside any DOS call on a disk file:
// `diskWriteProtect`, `diskNotReady`, and `diskMediaError` for any other failure. The script's
// error policy depends on these lists: line 150 and the probe of line 350 tell a missing file
// (`fileNotFound`) from every other failure.
class TextFiles {
 public:
  TextFiles(platform::DosFiles& dos, platform::PrinterBios& printer, platform::LowMemory& memory);
  // The number lookup points into the open-file list.
  TextFiles(const TextFiles&) = delete;
  TextFiles& operator=(const TextFiles&) = delete;

  // Start-up: settles which devices are available and initialises each printer the BIOS lists.
  void prepareDevices();

  // The opening errors, either direction: those of the name analysis; `badFileNumber` for a
  // number outside 1 to 127 and `fileAlreadyOpen` for one already open; for a device word
  // `deviceUnavailable` when it is unavailable and `badFileMode` when it cannot go that way;
  // `outOfMemory` when there is no room for the entry.
  // `open` chooses the direction by its letter (I or O, either case), `badFileMode` for any
  // other.
  void open(std::string_view modeLetter, FileNumber number, std::string_view name);
  // Raises the opening errors; `fileNotFound` when no file of that name exists,
  // `tooManyFiles` when DOS has no handle left, `outOfMemory` when DOS lacks memory,
  // `pathFileAccessError` when the name is there but cannot be opened for reading; the disk's
  // errors.
  void openInput(FileNumber number, std::string_view name);
  // As openInput, except that a name with no file is answered false instead of raising
  // `fileNotFound`:
  // probing for a free name meets that answer once for every piece written, and a raised
  // error costs more than reading hundreds of lines.
  [[nodiscard]] bool openInputIfFound(FileNumber number, std::string_view name);
  // Raises the opening errors; `fileAlreadyOpen` when the file is open under another number,
  // `fileAlreadyExists` when the name is taken, `diskWriteProtect` when creating is refused as
  // write-protected, `tooManyFiles` for any other refused create; the disk's errors.
  void openOutput(FileNumber number, std::string_view name);
  // -1 true, 0 false. Raises `badFileNumber` when the number is not open, `badFileMode` for an
  // output file, and the disk's errors while it reads the next record.
  std::int16_t atEndOfFile(FileNumber number);
  // Raises `badFileNumber` when the number is not open; `inputPastEnd` for an output file or a
  // device, or when nothing is left to read; the disk's errors while it reads a record. The line
  // goes into `line`, whose storage is used again: a loop over the lines of a file allocates
  // nothing per line. After an error `line` holds what it held before.
  void readLine(FileNumber number, LineBlock& line);
  std::string readLine(FileNumber number);
  // Raises `badFileNumber` when the number is not open, `badFileMode` for an input file,
  // `deviceIoError` for a device; while it writes a record `deviceIoError` or `tooManyFiles`
  // (what DOS reported), `diskFull` for a full disk (which closes the file and frees its
  // number), and the disk's errors.
  void writeLine(FileNumber number, std::string_view text);
  // The same for a line as `readLine` delivers it, moved in whole records' worth.
  void writeLine(FileNumber number, const LineBlock& line);
  // Lines of input `from` written to output `to`, each exactly as `readLine` and then
  // `writeLine` would take it, where reading would do no more than take the line and the
  // written bytes are the read ones: it lies whole among the records read, ends in CR LF, has no
  // zero byte, stored LF or end-of-file byte in it, and is shorter than the longest line. Stops
  // before the first other line, and before the line that would make the run more than
  // `mostLines` lines or `mostBytes` bytes; nothing is copied unless `from` is a disk input
  // file and `to` a disk output file. `line` then holds the last line copied, `run` what was
  // copied. Raises what `writeLine` raises while it writes a record; `run` then counts the
  // line being written, and `line` holds it.
  void copyLines(FileNumber from, FileNumber to, std::size_t mostLines, std::size_t mostBytes,
                 LineBlock& line, LineRun& run);
  // A number that is not open is ignored. Completing a piece writes its last record and may
  // raise what writeLine raises while it writes one; the DOS close may raise the disk's errors.
  void closeFile(FileNumber number);
  // Newest first, as closeFile each; stops at the first file that fails, with its code.
  void closeAll();
  // Closing for the end of the run: every file newest first, going on past a file that fails.
  // That file stays as the failure left it and is not touched again (after an abandoned DOS
  // call it must not be written to). Raises nothing; afterwards the list is empty. Returns
  // whether every file was closed.
  bool closeAllForExit();

  // The usable entry open under a number, or null.
  const OpenFile* find(FileNumber number) const;
  // The open-file list, newest first.
  const std::list<OpenFile>& openFiles() const { return openFiles_; }

 private:
  // (implementation state)
  using Entry = std::list<OpenFile>::iterator;

  // Opening.
  // False only for an input file that is not there (`fileNotFound`), which the caller raises
  // or answers.
  bool openFile(FileMode mode, FileNumber number, std::string_view name);
  void openDevice(FileMode mode, FileNumber number, DeviceKind device);
  OpenFile& newEntry(FileNumber number);
  bool openDiskInput(OpenFile& entry);
  void openDiskOutput(OpenFile& entry);
  bool openForOutputElsewhere(const OpenFile& entry, std::uint8_t currentDrive);
  OpenFile* usable(FileNumber number);
  // The entry where the number's lookup found it last, when it is still usable; else null.
  OpenFile* usableAsLastFound(FileNumber number) const;
  OpenFile& usableOrBadNumber(FileNumber number);
  OpenFile& searchedOrBadNumber(FileNumber number);
  // Every removal from the list goes through here, so that no number leads to a removed entry.
  void erase(Entry entry);

  // Reading.
  void readRecord(OpenFile& entry);
  // Whether a byte is left to deliver, after reading the next record when the buffer is used up
  // and the end of the data has not been met.
  bool byteAtHand(OpenFile& entry);
  std::size_t gatherLine(OpenFile& entry, std::uint8_t* line, std::size_t stop);
  [[noreturn]] static void badFileModeForEndTest();
  std::int16_t atEndPastZeroBytes(OpenFile& entry);

  // Writing.
  OpenFile& writableOrRaise(FileNumber number);
  // The line of `length` bytes at `line`, which has a record's worth of bytes from its first
  // that may be read, and its line end, placed in the record being written.
  void placeLine(OpenFile& entry, const std::uint8_t* line, std::size_t length);
  [[gnu::noinline]] void carryIntoNextRecord(OpenFile& entry, std::size_t carried);
  void putBytes(OpenFile& entry, std::span<const std::uint8_t> bytes);
  void putByte(OpenFile& entry, std::uint8_t byte);
  void writeRecord(OpenFile& entry);
  // Copying: whole records of a run handed to the disk at hand (see copying.cpp).
  bool takeRecordsAtHand(OpenFile& output, const std::uint8_t* records, std::size_t count,
                         std::size_t& moved);

  // Closing.
  void close(Entry entry);
  platform::FcbResult dosClose(OpenFile& entry);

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

// Inline: every line asks for its numbers three times, and nearly always finds them here.
inline OpenFile* TextFiles::usableAsLastFound(FileNumber number) const {
  // One unsigned comparison for the range 1 to 127 of the numbers that can be open.
  if (static_cast<std::uint16_t>(number - 1) >= lastFound_.size() - 1) {
    return nullptr;
  }
  // An entry is only ever remembered under its own number, which it keeps.
  OpenFile* const last = lastFound_[static_cast<std::size_t>(number)];
  return last != nullptr && last->mode != FileMode::unusable ? last : nullptr;
}

// Inline, since it runs once for every line read: the usual answer, the next byte of a disk
// input file at hand and not a zero byte, is given without a call.
inline std::int16_t TextFiles::atEndOfFile(FileNumber number) {
  OpenFile& entry = usableOrBadNumber(number);
  if (entry.mode == FileMode::output) {
    badFileModeForEndTest();
  }
  if (entry.deviceKind == DeviceKind::disk && entry.unread != 0) {
    const std::uint8_t next = entry.area[entry.filled - entry.unread];
    if (next != 0x00) {
      return next == 0x1A ? -1 : 0;
    }
  }
  return atEndPastZeroBytes(entry);
}

inline OpenFile& TextFiles::usableOrBadNumber(FileNumber number) {
  OpenFile* const entry = usableAsLastFound(number);
  return entry != nullptr ? *entry : searchedOrBadNumber(number);
}

}  // namespace kvelit::files
