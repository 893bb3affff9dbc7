#pragma once
// The DOS file control block services (interrupt 21h functions 0Fh, 10h, 13h, 16h, 19h, 1Ah,
// 21h, 22h, and 27h for what is at hand) and get extended error (59h), which tells why the last
// of them failed. A critical error inside any of these calls is delivered through interrupt 24h
// (see machine.h) before the call returns; the program's handler never returns to DOS.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kvelit::platform {

inline constexpr std::size_t recordSize = 128;
using RecordBuffer = std::span<std::uint8_t, recordSize>;

// The part of the 37-byte DOS structure that the program sets and reads. `dosHandle` stands for
// the bytes DOS keeps for itself: which open file of the host this block refers to.
struct FileControlBlock {
  std::uint8_t drive = 0;  // 0 = current drive, 1 = A, 2 = B, ...
  std::array<std::uint8_t, 8> name{};
  std::array<std::uint8_t, 3> extension{};
  std::uint16_t recordSize = 0;
  std::uint32_t randomRecord = 0;  // next record to transfer, from 0
  std::uint32_t dosHandle = 0;
};

// AL after open (0Fh), close (10h), delete (13h) and create (16h).
enum class FcbResult : std::uint8_t { ok = 0x00, failed = 0xFF };

// AL after random read (21h). Other values may occur and mean "no data".
enum class ReadStatus : std::uint8_t {
  fullRecord = 0,     // 128 bytes read
  endOfFile = 1,      // no data
  segmentWrap = 2,    // no data
  partialRecord = 3,  // last, partial record; the rest of the transfer area is zero
};

// AL after random write (22h). Other values may occur; the file layer decides what each means.
enum class WriteStatus : std::uint8_t {
  written = 0,
  diskFull = 1,
  segmentWrap = 2,
  status3 = 3,
  status5 = 5,
};

// DOS error numbers given to the critical-error handler (interrupt 24h, low byte of DI).
enum class CriticalError : std::uint8_t {
  writeProtected = 0x00,
  unknownUnit = 0x01,
  driveNotReady = 0x02,
  unknownCommand = 0x03,
  dataError = 0x04,
  seekError = 0x06,
  sectorNotFound = 0x08,
  writeFault = 0x0A,
  readFault = 0x0B,
  generalFailure = 0x0C,
};

// AX after get extended error (59h): why the last failing open, create or delete failed. A
// critical error that its handler let fail leaves 13h plus the critical error's number.
enum class ExtendedError : std::uint16_t {
  none = 0x00,
  fileNotFound = 0x02,  // no entry of that name at all
  pathNotFound = 0x03,
  tooManyOpenFiles = 0x04,
  accessDenied = 0x05,  // the entry is there but may not be used this way; a full directory
  insufficientMemory = 0x08,
  invalidDrive = 0x0F,
  writeProtect = 0x13,  // critical error 0 let fail
  driveNotReady = 0x15,
  generalFailure = 0x1F,
  insufficientDiskSpace = 0x27,  // a close that found no room for the data still held back
  fileExists = 0x50,
};

class DosFiles {
 public:
  DosFiles() = default;
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;
  virtual ~DosFiles() = default;

  // 0Fh: opens an existing file; ok, or failed when it is not found or cannot be opened (59h
  // tells which). Sets DOS's own fields.
  virtual FcbResult openFile(FileControlBlock& fcb) = 0;
  // 10h: completes the file on disk and releases DOS's hold on it, whatever the outcome. A disk
  // that holds written records back may find only now that they have no room: failed, with
  // insufficient disk space as the reason (59h).
  virtual FcbResult closeFile(FileControlBlock& fcb) = 0;
  // 13h: deletes the file of exactly that name (no pattern characters).
  virtual FcbResult deleteFile(FileControlBlock& fcb) = 0;
  // 16h: creates the file empty and opens it; failed when it cannot be created (59h tells why).
  virtual FcbResult createFile(FileControlBlock& fcb) = 0;
  // 19h: the current drive, 0 = A.
  virtual std::uint8_t getCurrentDrive() = 0;
  // 1Ah: later transfers use this area.
  virtual void setTransferAddress(RecordBuffer area) = 0;
  // 21h: reads record `randomRecord` of 128 bytes into the transfer area. The record number
  // is left unchanged. A partial last record leaves the rest of the area zero.
  virtual ReadStatus randomRead(FileControlBlock& fcb) = 0;
  // The random block read (27h) for the records the disk already holds in its own memory: as
  // many whole records from `randomRecord` on as fit `area` (a whole number of records), each
  // as `randomRead` would give it, but only those at hand, so that the call never transfers,
  // never fails and never reads ahead. The count given, 0 when the next record is not at hand;
  // a partial last record is never at hand. The record number is unchanged.
  virtual std::size_t readRecordsAtHand(FileControlBlock& fcb, std::span<std::uint8_t> area) = 0;
  // 22h: writes the transfer area as record `randomRecord`. The record number is unchanged.
  virtual WriteStatus randomWrite(FileControlBlock& fcb) = 0;
  // The random block write (28h) for the records the disk has room for in its own memory: as
  // many whole records of `records` (a whole number of them) as are taken without a transfer,
  // from `randomRecord` on, each as `randomWrite` would write it from the transfer area, so
  // that the call never transfers and never fails. The count taken, 0 when the next record
  // would need a transfer; what a transfer would tell is left to `randomWrite`. The record
  // number is unchanged.
  virtual std::size_t writeRecordsAtHand(FileControlBlock& fcb,
                                         std::span<const std::uint8_t> records) = 0;
  // 59h: why the last open, create, delete or close that failed did so. Only meaningful right
  // after such a failure.
  virtual ExtendedError getExtendedError() = 0;
};

}  // namespace kvelit::platform
