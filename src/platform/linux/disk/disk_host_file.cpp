#include "disk_host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace kvelit::platform::linux_host {

void PageBufferFree::operator()(std::uint8_t* bytes) const {
  std::free(bytes);  // NOLINT(cppcoreguidelines-no-malloc): from aligned_alloc
}

PageBuffer pageBufferIfThere(std::size_t bytes) {
  constexpr std::size_t page = 4096;
  // Whole pages, at least one: a kept start may be empty.
  const std::size_t rounded = std::max<std::size_t>(1, (bytes + page - 1) / page) * page;
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): the one allocator that aligns to a page
  return PageBuffer(static_cast<std::uint8_t*>(std::aligned_alloc(page, rounded)));
}

PageBuffer pageBuffer(std::size_t bytes) {
  PageBuffer buffer = pageBufferIfThere(bytes);
  if (!buffer) {
    throw std::bad_alloc();
  }
  return buffer;
}

namespace {

off_t fileOffset(std::uint64_t offset) {
  return static_cast<off_t>(offset);
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  close();
}

int UniqueFd::release() {
  return std::exchange(fd_, -1);
}

int UniqueFd::close() {
  const int fd = release();
  if (fd < 0) {
    return 0;
  }
  // Linux releases the descriptor even when close reports a failure; never close it twice.
  return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

FileIdentity identityOf(const struct stat& status) {
  return {status.st_dev, status.st_ino};
}

bool FileStamp::operator==(const FileStamp& other) const {
  const auto sameTime = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  return identity == other.identity && mode == other.mode && owner == other.owner &&
         links == other.links && size == other.size && sameTime(modified, other.modified) &&
         sameTime(changed, other.changed);
}

FileStamp stampOf(const struct stat& status) {
  return {identityOf(status), status.st_mode, status.st_uid, status.st_nlink,
          status.st_size,     status.st_mtim, status.st_ctim};
}

HostFile::HostFile(UniqueFd fd, std::uint64_t sizeLimit, const struct stat& status)
    : fd_(std::move(fd)), writable_(false), identity_(identityOf(status)), sizeLimit_(sizeLimit) {}

HostFile::HostFile(UniqueFd fd, std::uint64_t sizeLimit)
    : fd_(std::move(fd)), writable_(true), sizeLimit_(sizeLimit) {}

HostFile::HostFile(std::span<const std::uint8_t> start, FileIdentity identity, std::string hostName,
                   Reopen reopen)
    : writable_(false),
      identity_(identity),
      reopen_(std::move(reopen)),
      reopenName_(std::move(hostName)),
      readBuffer_(pageBuffer(start.size())),
      readCapacity_(start.size()),
      readLength_(start.size()),
      readAhead_(firstReadAhead * 2) {
  std::copy(start.begin(), start.end(), readBuffer_.get());
}

FileIdentity HostFile::identity() {
  if (!identity_) {
    struct stat status {};
    // A descriptor that cannot be looked at matches no entry: nothing is removed in its name.
    identity_ = fd_ && ::fstat(fd_.get(), &status) == 0 ? identityOf(status) : FileIdentity{};
  }
  return *identity_;
}

std::optional<FileStamp> HostFile::stamp() {
  struct stat status {};
  if (!fd_ || ::fstat(fd_.get(), &status) != 0) {
    return std::nullopt;
  }
  identity_ = identityOf(status);
  return stampOf(status);
}

HostFile::FirstBlock HostFile::takeFirstBlock() {
  if (!firstBlock_) {
    return {};
  }
  const auto size =
      static_cast<std::size_t>(std::min<std::uint64_t>(sizeWritten(), firstBlockBytes));
  if (size > firstBlockFilled_) {
    // Beyond what left the window: zeros.
    std::fill(firstBlock_.get() + firstBlockFilled_, firstBlock_.get() + size, 0);
  }
  firstBlockFilled_ = 0;
  return {std::move(firstBlock_), size};
}

int HostFile::failed(int failure) {
  if (failure != 0) {
    broken_ = true;
  }
  return failure;
}

ReadResult HostFile::readAhead(std::uint64_t offset, RecordBuffer area) {
  // Called for a record not whole in what was read ahead (see `read`): read ahead from it.
  if (!fd_ && reopen_) {
    if (const int failure = reopen_(reopenName_, identity(), fd_); failure != 0) {
      return {failure, 0};
    }
    reopen_ = nullptr;
  }
  std::size_t window = readAhead_;
  readAhead_ = std::min(readBufferBytes, readAhead_ * 2);
  if (readCapacity_ < window) {
    if (PageBuffer larger = pageBufferIfThere(window)) {
      readBuffer_ = std::move(larger);
      readCapacity_ = window;
    } else if (readCapacity_ >= recordSize) {
      // No memory for more: reading goes on with the buffer it has.
      window = readCapacity_;
      readAhead_ = readCapacity_;
    } else {
      readBuffer_ = pageBuffer(firstReadAhead);  // the least there is; else out of memory
      readCapacity_ = firstReadAhead;
      window = firstReadAhead;
      readAhead_ = firstReadAhead;
    }
  }
  readStart_ = offset;
  readLength_ = 0;
  while (readLength_ < window) {
    const ssize_t got = ::pread(fd_.get(), readBuffer_.get() + readLength_, window - readLength_,
                                fileOffset(offset + readLength_));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      // What came before the failure is good; the failure is met again when it is needed.
      if (readLength_ == 0) {
        return {errno, 0};
      }
      break;
    }
    if (got == 0) {
      break;
    }
    readLength_ += static_cast<std::size_t>(got);
  }
  const std::size_t bytes = std::min(recordSize, readLength_);
  std::copy_n(readBuffer_.get(), bytes, area.begin());
  return {0, bytes};
}

int HostFile::writeAnywhere(std::uint64_t offset,
                            std::span<const std::uint8_t, recordSize> record) {
  if (keptFailure_ != 0) {
    return failed(std::exchange(keptFailure_, 0));
  }
  const bool fits = windowCapacity_ > 0 && offset >= windowStart_ &&
                    offset <= windowStart_ + windowLength_ &&
                    offset + recordSize <= windowStart_ + windowCapacity_;
  if (!fits) {
    if (const int failure = flush(); failure != 0) {
      return failed(failure);
    }
    try {
      if (const int failure = openWindow(offset); failure != 0) {
        return failed(failure);
      }
    } catch (const std::bad_alloc&) {
      broken_ = true;  // the record is lost: the file no longer holds what was written to it
      throw;
    }
  }
  const auto at = static_cast<std::size_t>(offset - windowStart_);
  std::copy(record.begin(), record.end(), writeBuffer_.get() + at);
  windowLength_ = std::max(windowLength_, at + recordSize);
  return 0;
}

void HostFile::keepFirstBlock() {
  // A file found is never written: it has no start to keep, and its close allocates nothing.
  if (!writable_ || windowStart_ >= firstBlockBytes || firstBlockLost_) {
    return;
  }
  if (!firstBlock_) {
    // Without memory for it the start is simply not kept, and the file is read from the disk
    // when it is opened again.
    firstBlock_.reset(new (std::nothrow) std::uint8_t[firstBlockBytes]);
    firstBlockLost_ = !firstBlock_;
    if (!firstBlock_) {
      return;
    }
  }
  const auto from = static_cast<std::size_t>(windowStart_);
  const std::size_t length = std::min(windowLength_, firstBlockBytes - from);
  if (from > firstBlockFilled_) {
    // Holes read as zeros. Only they are cleared, and the rest when the block is taken: the
    // usual file fills the whole block at once.
    std::fill(firstBlock_.get() + firstBlockFilled_, firstBlock_.get() + from, 0);
  }
  std::copy_n(writeBuffer_.get(), length, firstBlock_.get() + from);
  firstBlockFilled_ = std::max(firstBlockFilled_, from + length);
}

void HostFile::flushWindowForReader() {
  if (const int failure = failed(flush()); failure != 0 && keptFailure_ == 0) {
    keptFailure_ = failure;
  }
}

int HostFile::flush() {
  sizeWritten_ = sizeWritten();
  keepFirstBlock();  // every record written leaves the window here
  std::size_t done = 0;
  int failure = 0;
  while (done < windowLength_) {
    const ssize_t put = ::pwrite(fd_.get(), writeBuffer_.get() + done, windowLength_ - done,
                                 fileOffset(windowStart_ + done));
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      failure = put < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  if (failure != 0) {
    // The records of the window are lost; the failure now reported stands for them.
    windowCapacity_ = 0;
    windowLength_ = 0;
    return failure;
  }
  // The rest of the window is kept for the records that follow.
  windowStart_ += windowLength_;
  windowCapacity_ -= windowLength_;
  windowLength_ = 0;
  return 0;
}

int HostFile::openWindow(std::uint64_t offset) {
  windowCapacity_ = 0;
  windowLength_ = 0;
  std::size_t capacity = writeBufferBytes;
  if (offset >= sizeLimit_ || sizeLimit_ - offset < recordSize) {
    return EFBIG;
  }
  capacity = static_cast<std::size_t>(
      std::min<std::uint64_t>(capacity, (sizeLimit_ - offset) / recordSize * recordSize));
  if (!writeBuffer_) {
    // The window is smaller where memory is short: a page at the least, else out of memory.
    for (std::size_t bytes = writeBufferBytes; !writeBuffer_ && bytes > firstReadAhead;
         bytes /= 4) {
      writeBuffer_ = pageBufferIfThere(bytes);
      writeCapacity_ = bytes;
    }
    if (!writeBuffer_) {
      writeBuffer_ = pageBuffer(firstReadAhead);
      writeCapacity_ = firstReadAhead;
    }
  }
  capacity = std::min(capacity, writeCapacity_);
  windowStart_ = offset;
  windowCapacity_ = capacity;
  return 0;
}

int HostFile::complete() {
  int failure = std::exchange(keptFailure_, 0);
  if (const int flushed = flush(); failure == 0) {
    failure = flushed;
  }
  return failed(failure);
}

void HostFile::startWriteBack() {
  if (fd_ && sizeWritten() > 0) {
    static_cast<void>(::sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE));
  }
}

int HostFile::close() {
  return failed(fd_.close());
}

}  // namespace kvelit::platform::linux_host
