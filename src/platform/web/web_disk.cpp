#include "web_disk.h"

#include <algorithm>
#include <new>

#include "page.h"

namespace kvelit::platform::web {

namespace {

constexpr std::uint8_t currentDrive = 2;  // C, counted from A = 0
constexpr std::uint8_t driveC = 3;        // in a file control block, counted from A = 1
// A file of the page lives in the page's memory, whose addresses are 32 bits wide.
constexpr std::size_t largestFile = std::size_t{1} << 30U;

bool namesDriveC(const FileControlBlock& fcb) {
  return fcb.drive == 0 || fcb.drive == driveC;
}

template <std::size_t n>
std::string blankTrimmed(const std::array<std::uint8_t, n>& field) {
  std::string text(field.begin(), field.end());
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// "NAME.EXT", or "NAME" when the extension is blank.
std::string fileNameOf(const FileControlBlock& fcb) {
  const std::string extension = blankTrimmed(fcb.extension);
  const std::string name = blankTrimmed(fcb.name);
  return extension.empty() ? name : name + "." + extension;
}

// DOS takes a to z as A to Z in a name; the page's drive matches names the same way.
std::string capitals(std::string name) {
  for (char& character : name) {
    if (character >= 'a' && character <= 'z') {
      character = static_cast<char>(character - 'a' + 'A');
    }
  }
  return name;
}

}  // namespace

FcbResult WebDisk::fail(ExtendedError why) {
  lastError_ = why;
  return FcbResult::failed;
}

void WebDisk::criticalError(CriticalError error) {
  // Should the handler let the call fail, DOS tells the critical error as extended error 13h
  // plus its number.
  lastError_ = static_cast<ExtendedError>(0x13U + static_cast<unsigned>(error));
  memory_.callInterrupt(vector::criticalError, static_cast<std::uint16_t>(error));
}

WebDisk::Handle* WebDisk::handleOf(const FileControlBlock& fcb) {
  const auto found = handles_.find(fcb.dosHandle);
  return found == handles_.end() ? nullptr : &found->second;
}

FcbResult WebDisk::enter(FileControlBlock& fcb, std::shared_ptr<File> file) {
  const std::uint32_t handle = nextHandle_++;
  handles_[handle] = Handle{std::move(file), false};
  fcb.dosHandle = handle;
  fcb.recordSize = recordSize;
  return FcbResult::ok;
}

RecordBuffer WebDisk::area() {
  return area_.value_or(RecordBuffer{defaultArea_});
}

FcbResult WebDisk::openFile(FileControlBlock& fcb) {
  events_.service();
  const std::string name = fileNameOf(fcb);
  if (!namesDriveC(fcb) || name.empty()) {
    return fail(ExtendedError::fileNotFound);
  }
  if (const auto own = created_.find(capitals(name)); own != created_.end()) {
    return enter(fcb, own->second);
  }
  try {
    auto bytes = page::readFile(name);
    if (!bytes) {
      return fail(ExtendedError::fileNotFound);
    }
    return enter(fcb, std::make_shared<File>(File{name, std::move(*bytes), false, true}));
  } catch (const std::bad_alloc&) {
    return fail(ExtendedError::insufficientMemory);
  }
}

FcbResult WebDisk::createFile(FileControlBlock& fcb) {
  events_.service();
  const std::string name = fileNameOf(fcb);
  if (!namesDriveC(fcb)) {
    return fail(ExtendedError::invalidDrive);
  }
  if (name.empty()) {
    return fail(ExtendedError::pathNotFound);
  }
  // Exclusive: a name that is taken, by anyone, is not used.
  const std::string key = capitals(name);
  if (created_.contains(key) || page::hasEntry(name)) {
    return fail(ExtendedError::fileExists);
  }
  auto file = std::make_shared<File>(File{name, {}, true, false});
  created_[key] = file;
  return enter(fcb, std::move(file));
}

FcbResult WebDisk::closeFile(FileControlBlock& fcb) {
  events_.service();
  const auto found = handles_.find(fcb.dosHandle);
  if (found == handles_.end()) {
    return FcbResult::failed;
  }
  const Handle handle = found->second;
  handles_.erase(found);
  File& file = *handle.file;
  if (!file.createdHere || (file.onDrive && !handle.written)) {
    return FcbResult::ok;
  }
  if (!page::storeFile(file.name, file.bytes)) {
    criticalError(CriticalError::generalFailure);
    return FcbResult::failed;
  }
  file.onDrive = true;
  return FcbResult::ok;
}

FcbResult WebDisk::deleteFile(FileControlBlock& fcb) {
  events_.service();
  const std::string name = fileNameOf(fcb);
  if (!namesDriveC(fcb) || name.empty()) {
    return fail(ExtendedError::fileNotFound);
  }
  const auto own = created_.find(capitals(name));
  if (own == created_.end()) {
    // Only what this run created goes; anything else of that name stays.
    return fail(page::hasEntry(name) ? ExtendedError::accessDenied : ExtendedError::fileNotFound);
  }
  if (own->second->onDrive && !page::removeFile(own->second->name)) {
    return fail(ExtendedError::accessDenied);
  }
  created_.erase(own);
  return FcbResult::ok;
}

std::uint8_t WebDisk::getCurrentDrive() {
  events_.service();
  return currentDrive;
}

void WebDisk::setTransferAddress(RecordBuffer area) {
  area_ = area;
}

ReadStatus WebDisk::randomRead(FileControlBlock& fcb) {
  events_.breathe();
  const Handle* handle = handleOf(fcb);
  if (handle == nullptr) {
    return ReadStatus::endOfFile;
  }
  const auto& bytes = handle->file->bytes;
  const std::uint64_t offset = std::uint64_t{fcb.randomRecord} * recordSize;
  if (offset >= bytes.size()) {
    return ReadStatus::endOfFile;
  }
  const RecordBuffer into = area();
  const auto available =
      static_cast<std::size_t>(std::min<std::uint64_t>(recordSize, bytes.size() - offset));
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), available, into.begin());
  if (available < recordSize) {
    std::fill(into.begin() + static_cast<std::ptrdiff_t>(available), into.end(), std::uint8_t{0});
    return ReadStatus::partialRecord;
  }
  return ReadStatus::fullRecord;
}

// The page holds every file in memory: all of its whole records are at hand.
std::size_t WebDisk::readRecordsAtHand(FileControlBlock& fcb, std::span<std::uint8_t> area) {
  events_.breathe();
  const Handle* handle = handleOf(fcb);
  if (handle == nullptr) {
    return 0;
  }
  const auto& bytes = handle->file->bytes;
  const std::uint64_t offset = std::uint64_t{fcb.randomRecord} * recordSize;
  if (offset >= bytes.size()) {
    return 0;
  }
  const auto records = static_cast<std::size_t>(
      std::min<std::uint64_t>(area.size(), bytes.size() - offset) / recordSize);
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), records * recordSize,
              area.begin());
  return records;
}

WriteStatus WebDisk::randomWrite(FileControlBlock& fcb) {
  events_.breathe();
  Handle* handle = handleOf(fcb);
  if (handle == nullptr) {
    return WriteStatus::diskFull;
  }
  if (!handle->file->createdHere) {
    criticalError(CriticalError::writeProtected);  // what open found is only read
    return WriteStatus::diskFull;
  }
  auto& bytes = handle->file->bytes;
  const std::size_t offset = std::size_t{fcb.randomRecord} * recordSize;
  if (offset + recordSize > largestFile) {
    return WriteStatus::diskFull;
  }
  try {
    if (bytes.size() < offset + recordSize) {
      bytes.resize(offset + recordSize, 0);
    }
  } catch (const std::bad_alloc&) {
    return WriteStatus::diskFull;
  }
  const RecordBuffer from = area();
  std::copy(from.begin(), from.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  handle->written = true;
  return WriteStatus::written;
}

// The page's files are held in memory: every record a write could take is at hand, and what it
// could not take is left to the write, which tells why.
std::size_t WebDisk::writeRecordsAtHand(FileControlBlock& fcb,
                                        std::span<const std::uint8_t> records) {
  events_.breathe();
  Handle* handle = handleOf(fcb);
  if (handle == nullptr || !handle->file->createdHere) {
    return 0;
  }
  auto& bytes = handle->file->bytes;
  const std::size_t offset = std::size_t{fcb.randomRecord} * recordSize;
  if (offset >= largestFile) {
    return 0;
  }
  const std::size_t count = std::min(records.size(), largestFile - offset) / recordSize;
  if (count == 0) {
    return 0;
  }
  try {
    if (bytes.size() < offset + count * recordSize) {
      bytes.resize(offset + count * recordSize, 0);
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  std::copy_n(records.begin(), count * recordSize,
              bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  handle->written = true;
  return count;
}

ExtendedError WebDisk::getExtendedError() {
  return lastError_;
}

}  // namespace kvelit::platform::web
