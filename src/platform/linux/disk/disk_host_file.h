#pragma once
// One file of drive C held open by the host, read and written in 128-byte records through
// larger buffers, so that a file costs a system call per 256 KiB read or 64 KiB written rather
// than one per record.
//
// Reading: a record that is not in the read-ahead buffer refills it from that record on, with
// a page at first and twice as much each time after, up to 256 KiB (the buffer grows with it,
// so a file read only at its start takes no more memory than that).
//
// A file may also begin without a descriptor, from bytes known to be its start (what the disk
// kept of a file it wrote): those are its first read-ahead, and the file is opened when a
// record beyond them is read.
//
// Writing (write-behind): records collect in a window of up to 64 KiB of consecutive records
// and reach the disk when a record does not fit the window, when a reader of the same file needs
// them, and when the file is closed. A window lies below the process's file-size limit, so that
// limit refuses the one record that would pass it, at the write that brings it. A disk that
// fills up, a quota or an I/O error is reported when the data reaches the disk: by the write
// that pushed it out, else by the next write or the close of this file. Nothing is ever
// dropped silently. (No space is reserved ahead: a reservation and its return at the close
// would cost three system calls a file, and a file that could not be completed is broken, which
// its creator removes.)
//
// A file whose data did not all reach the disk (a write refused, a failure found later) is
// broken: it no longer holds what was written to it, and says so.
//
// Failures are returned as errno values (0 = none); the caller decides what they mean to DOS.

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/dos_files.h"

namespace kvelit::platform::linux_host {

// A file descriptor that is closed when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release();
  // Closes now and tells how that went: 0 or an errno value.
  int close();

 private:
  int fd_ = -1;
};

// Which file of the host an entry or a descriptor refers to.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const struct stat& status);

// What the file system says of a file that changes whenever its data, size, owner, mode or
// links change (each such change sets the change time).
struct FileStamp {
  FileIdentity identity;
  mode_t mode = 0;
  uid_t owner = 0;
  nlink_t links = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const FileStamp& other) const;
};

FileStamp stampOf(const struct stat& status);

// Opens a file again when it is needed, the entry `hostName` if it is still the file `identity`:
// 0, or the errno that says why it could not be.
using Reopen = std::function<int(const std::string& hostName, FileIdentity identity, UniqueFd& fd)>;

struct ReadResult {
  int error = 0;          // errno of a failed transfer, else 0
  std::size_t bytes = 0;  // 0 to 128 bytes of the record were there
};

// A buffer that begins on a page boundary. The kernel copies file data into and out of it at
// full speed only so: with the offset a heap block has, reading a file costs several times as
// much processor time in the copy.
struct PageBufferFree {
  void operator()(std::uint8_t* bytes) const;
};
using PageBuffer = std::unique_ptr<std::uint8_t[], PageBufferFree>;
PageBuffer pageBuffer(std::size_t bytes);         // std::bad_alloc when there is no memory for it
PageBuffer pageBufferIfThere(std::size_t bytes);  // empty when there is none

class HostFile {
 public:
  static constexpr std::size_t readBufferBytes = std::size_t{256} * 1024;
  static constexpr std::size_t writeBufferBytes = std::size_t{64} * 1024;
  // The first read of a file takes one page: a file opened only to see that it is there (the
  // probe for a free piece number) costs no more. Each further read ahead takes twice as much,
  // up to the whole buffer.
  static constexpr std::size_t firstReadAhead = 4096;
  // How much of the start of a file it wrote it keeps (see `takeFirstBlock`).
  static constexpr std::size_t firstBlockBytes = firstReadAhead;

  // A file found, for reading. `status`: what the opener found of the file, so that it is not
  // asked twice.
  HostFile(UniqueFd fd, std::uint64_t sizeLimit, const struct stat& status);
  // A file just created, for reading and writing; `sizeLimit`: the largest size the process may
  // give a file (its RLIMIT_FSIZE).
  HostFile(UniqueFd fd, std::uint64_t sizeLimit);
  // A file of which `start` is known to be the first bytes, for reading: those are read from
  // `start`, and the file, `identity` under `hostName`, is opened by `reopen` only for a record
  // beyond them.
  HostFile(std::span<const std::uint8_t> start, FileIdentity identity, std::string hostName,
           Reopen reopen);

  bool writable() const { return writable_; }
  bool sameFileAs(HostFile& other) { return identity() == other.identity(); }
  // Asked of the host only the first time, for a file created (a new file is none of those
  // open before it).
  FileIdentity identity();
  // The file's stamp, taken now from its descriptor; nothing when it has none or the host does
  // not answer.
  std::optional<FileStamp> stamp();
  // The size and first bytes (up to `firstBlockBytes`) of what was written to a created file;
  // the bytes are those that have left the write window (all of them once it is complete),
  // zero where none did. The bytes are taken away, from a file that is written no more: none
  // when they could not be kept.
  std::uint64_t sizeWritten() const {
    return std::max<std::uint64_t>(sizeWritten_, windowStart_ + windowLength_);
  }
  struct FirstBlock {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
  };
  FirstBlock takeFirstBlock();
  // Some of what was written to it never reached the disk.
  bool broken() const { return broken_; }
  // Whether another open host file has ever been the same file as this one while both were
  // open: only then must a transfer look at the others' buffers.
  bool shared() const { return shared_; }
  void markShared() { shared_ = true; }

  // The record at `offset` into `area`; bytes of the record beyond the end of the file are left
  // as they are.
  ReadResult read(std::uint64_t offset, RecordBuffer area) {
    // Inline for the usual record, whole in what was read ahead: one move of known size.
    if (offset >= readStart_ && offset + recordSize <= readStart_ + readLength_) {
      std::memcpy(area.data(), readBuffer_.get() + (offset - readStart_), recordSize);
      return {0, recordSize};
    }
    return readAhead(offset, area);
  }
  // `read` of a record whole in what was read ahead, of a file with nothing waiting to be
  // written: false, with nothing done, for any other.
  bool readAheadHolds(std::uint64_t offset, RecordBuffer area) {
    if (windowLength_ != 0 || offset < readStart_ ||
        offset + recordSize > readStart_ + readLength_) {
      return false;
    }
    std::memcpy(area.data(), readBuffer_.get() + (offset - readStart_), recordSize);
    return true;
  }
  // As many whole records from `offset` on as fit `area` and lie in what was read ahead, of a
  // file with nothing waiting to be written: their count, 0 with nothing done for any other.
  std::size_t recordsReadAhead(std::uint64_t offset, std::span<std::uint8_t> area) {
    const std::uint64_t end = readStart_ + readLength_;
    if (windowLength_ != 0 || offset < readStart_ || offset >= end) {
      return 0;
    }
    const std::size_t records = std::min<std::uint64_t>(area.size(), end - offset) / recordSize;
    std::memcpy(area.data(), readBuffer_.get() + (offset - readStart_), records * recordSize);
    return records;
  }
  // `write` of the next record of an open window, the read-ahead forgotten: false, with
  // nothing written, for any other. The room left is the whole test of an open window: a
  // window that is not open has none, and none is open while a failure is kept (the failure
  // closed it, and the write that reports the failure is the one to open the next) nor ever on
  // a file found for reading (it is never written).
  bool windowTakes(std::uint64_t offset, std::span<const std::uint8_t, recordSize> record) {
    if (offset != windowStart_ + windowLength_ || windowLength_ + recordSize > windowCapacity_) {
      return false;
    }
    forgetReadAhead();
    std::memcpy(writeBuffer_.get() + windowLength_, record.data(), recordSize);
    windowLength_ += recordSize;
    return true;
  }
  // `windowTakes` for as many whole records from `offset` on as the window has room for: their
  // count, 0 with nothing done when it has none.
  std::size_t recordsWindowTakes(std::uint64_t offset, std::span<const std::uint8_t> records) {
    if (offset != windowStart_ + windowLength_ || windowLength_ >= windowCapacity_) {
      return 0;
    }
    const std::size_t count =
        std::min(records.size(), windowCapacity_ - windowLength_) / recordSize;
    if (count == 0) {
      return 0;
    }
    forgetReadAhead();
    std::memcpy(writeBuffer_.get() + windowLength_, records.data(), count * recordSize);
    windowLength_ += count * recordSize;
    return count;
  }
  // Takes the record at `offset` into the write-behind window, or reports why it cannot.
  int write(std::uint64_t offset, std::span<const std::uint8_t, recordSize> record) {
    // Inline for the usual record, the next one of a window already open.
    if (windowTakes(offset, record)) {
      return 0;
    }
    return writeAnywhere(offset, record);
  }
  // Puts the records waiting in the window on the disk. A failure is kept and reported by the
  // next `write` or `finish` of this file, for when the one flushing cannot report it.
  void flushForReader() {
    if (windowLength_ != 0) {
      flushWindowForReader();
    }
  }
  // Forgets what was read ahead (the file has been written).
  void forgetReadAhead() { readLength_ = 0; }
  // Puts everything on the disk and gives back unused reserved space, the file staying open:
  // 0, or the first failure among them (including one kept from earlier).
  int complete();
  // Closes the file: 0 or the failure the close reported (some file systems report write
  // failures only here).
  int close();
  // The descriptor, while the file has one (-1 otherwise).
  int descriptor() const { return fd_.get(); }
  // Starts putting what was written on the disk without waiting for it, so that a later sync
  // of the whole disk finds little left to do.
  void startWriteBack();

 private:
  ReadResult readAhead(std::uint64_t offset, RecordBuffer area);
  int writeAnywhere(std::uint64_t offset, std::span<const std::uint8_t, recordSize> record);
  void flushWindowForReader();
  int flush();
  // What the window holds of the first `firstBlockBytes` of the file, into `firstBlock_`.
  void keepFirstBlock();
  int openWindow(std::uint64_t offset);

  int failed(int failure);

  UniqueFd fd_;
  bool writable_;
  std::optional<FileIdentity> identity_;
  std::uint64_t sizeLimit_ = 0;
  bool shared_ = false;
  int keptFailure_ = 0;
  bool broken_ = false;
  Reopen reopen_;
  std::string reopenName_;  // the entry `reopen_` opens

  PageBuffer readBuffer_;
  std::size_t readCapacity_ = 0;
  std::uint64_t readStart_ = 0;
  std::size_t readLength_ = 0;
  std::size_t readAhead_ = firstReadAhead;

  std::unique_ptr<std::uint8_t[]> firstBlock_;  // of a created file
  std::size_t firstBlockFilled_ = 0;            // how much of it holds the file's bytes
  bool firstBlockLost_ = false;                 // no memory was there for it
  // Of what left the window (or was lost with it): the records it holds count in `sizeWritten`,
  // and here once they leave it.
  std::uint64_t sizeWritten_ = 0;

  PageBuffer writeBuffer_;
  std::size_t writeCapacity_ = 0;   // of writeBuffer_, smaller than usual where memory is short
  std::uint64_t windowStart_ = 0;   // never beyond the end of what was written
  std::size_t windowCapacity_ = 0;  // bytes the window may hold; 0 = no window open
  std::size_t windowLength_ = 0;    // bytes it holds, from windowStart_ on; never above capacity
};

}  // namespace kvelit::platform::linux_host
