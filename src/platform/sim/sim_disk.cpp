// The simulated PC's disks: files in memory, keyed by drive and 8.3 name, reached through the
// DOS file control block calls.

#include <algorithm>

#include "handler_scope.h"
#include "platform/sim/simulated_pc.h"

namespace kvelit::platform::sim {

namespace {

// Serves DOS-style file calls from disk_, a map of shared file contents. Open and create put a
// handle number into the caller's control block, and reads, writes and close find their file
// through that number, so one of those two must come first. These calls first pass through
// beginDosCall, where scripted breaks and critical errors strike before any work is done. A
// successful randomRead or randomWrite opens a window of following records on its handle, which
// readRecordsAtHand and writeRecordsAtHand serve in bulk without counting a call.
constexpr std::uint8_t lastDrive = 25;  // Y

std::string capitals(std::string_view name) {
  std::string result(name);
  for (char& character : result) {
    if (character >= 'a' && character <= 'z') {
      character = static_cast<char>(character - 'a' + 'A');
    }
  }
  return result;
}

template <std::size_t n>
std::string blankTrimmed(const std::array<std::uint8_t, n>& field) {
  std::string text(field.begin(), field.end());
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// "NAME.EXT" from the name field, or "NAME" when the extension is blank.
std::string fileNameOf(const FileControlBlock& fcb) {
  const std::string extension = blankTrimmed(fcb.extension);
  const std::string name = blankTrimmed(fcb.name);
  return extension.empty() ? name : name + "." + extension;
}

bool sameName(std::string_view a, std::string_view b) {
  return capitals(a) == capitals(b);
}

}  // namespace

std::uint8_t SimulatedPc::resolveDrive(std::uint8_t drive) const {
  // Drive 0 in a request means the current drive. config_.currentDrive counts from 0 while
  // directory keys count from 1, so a current drive of 2 resolves to 3.
  return drive == 0 ? static_cast<std::uint8_t>(config_.currentDrive + 1U) : drive;
}

SimulatedPc::Stored* SimulatedPc::findFile(std::uint8_t drive, std::string_view name) const {
  const auto found = disk_.find(DirectoryKey{resolveDrive(drive), capitals(name)});
  return found == disk_.end() ? nullptr : found->second.get();
}

std::size_t SimulatedPc::filesOn(std::uint8_t drive) const {
  return static_cast<std::size_t>(
      std::count_if(disk_.begin(), disk_.end(),
                    [drive](const auto& entry) { return entry.first.first == drive; }));
}

std::size_t SimulatedPc::bytesOn(std::uint8_t drive) const {
  std::size_t total = 0;
  for (const auto& [key, file] : disk_) {
    if (key.first == drive) {
      total += file->bytes.size();
    }
  }
  return total;
}

SimulatedPc::OpenHandle* SimulatedPc::handleOf(const FileControlBlock& fcb) {
  const auto found = handles_.find(fcb.dosHandle);
  return found == handles_.end() ? nullptr : &found->second;
}

std::uint32_t SimulatedPc::openHandle(std::uint8_t drive, std::shared_ptr<Stored> file,
                                      FileControlBlock& fcb) {
  // Numbers count up and are not reused on close, so a control block kept after closeFile finds no
  // handle instead of another file's.
  const std::uint32_t handle = nextHandle_++;
  // The handle shares ownership, so a file that is deleted or replaced while open stays readable
  // and writable through it.
  handles_[handle] = OpenHandle{drive, std::move(file)};
  fcb.dosHandle = handle;
  fcb.recordSize = recordSize;
  return handle;
}

std::size_t SimulatedPc::openHandles() const {
  return handles_.size();
}

// Counts the call, delivers a break notice arranged for it, and strikes it with an injected
// critical error. True when a critical error struck and its handler returned: the call then
// fails without doing anything.
bool SimulatedPc::beginDosCall(DosCall call, const FileControlBlock& fcb) {
  programCall();
  ++dosCalls_;
  // A count of 1 strikes in this very call and 0 means no break is arranged; the notice comes
  // before the call has done any of its work.
  if (breakInDosCall_ > 0 && --breakInDosCall_ == 0) {
    deliverOrHold(Event{now_, EventKind::breakNotice, 0});
  }
  const std::string name = fileNameOf(fcb);
  for (auto fault = criticalFaults_.begin(); fault != criticalFaults_.end(); ++fault) {
    if (fault->call != call || (!fault->name.empty() && !sameName(fault->name, name))) {
      continue;
    }
    // A matching fault still being skipped ends the search, so faults behind it are not consulted
    // for this call. With skip 2 and times 1, two matching calls pass and the third is struck.
    if (fault->skip > 0) {
      --fault->skip;
      return false;
    }
    const auto error = static_cast<std::uint16_t>(fault->error);
    // The fault is used up and lastError_ set before the handler runs, because nothing after the
    // handler is sure to execute; error is copied first since the erase ends the fault's life.
    if (--fault->times <= 0) {
      criticalFaults_.erase(fault);
    }
    // Should the handler let the call fail, DOS tells the critical error as extended error 13h
    // plus its number.
    lastError_ = static_cast<ExtendedError>(0x13U + error);
    const HandlerScope scope(handlerDepth_);
    memory.callInterrupt(vector::criticalError, error);  // the program's handler may not return
    return true;
  }
  return false;
}

FcbResult SimulatedPc::openFile(FileControlBlock& fcb) {
  if (beginDosCall(DosCall::open, fcb)) {
    return FcbResult::failed;
  }
  const std::uint8_t drive = resolveDrive(fcb.drive);
  const std::string name = capitals(fileNameOf(fcb));
  if (const auto refused = refusedOpens_.find(name); refused != refusedOpens_.end()) {
    lastError_ = refused->second;
    return FcbResult::failed;
  }
  const auto found = disk_.find(DirectoryKey{drive, name});
  if (found == disk_.end()) {
    lastError_ = ExtendedError::fileNotFound;
    return FcbResult::failed;
  }
  openHandle(drive, found->second, fcb);
  return FcbResult::ok;
}

// A critical error returns before the erase and leaves the handle open, so the close can be tried
// again. A second close after a successful one fails, its number being gone.
FcbResult SimulatedPc::closeFile(FileControlBlock& fcb) {
  if (beginDosCall(DosCall::close, fcb)) {
    return FcbResult::failed;
  }
  // Every write went to the disk at once, so closing only gives the handle back.
  return handles_.erase(fcb.dosHandle) > 0 ? FcbResult::ok : FcbResult::failed;
}

FcbResult SimulatedPc::deleteFile(FileControlBlock& fcb) {
  if (beginDosCall(DosCall::remove, fcb)) {
    return FcbResult::failed;
  }
  const DirectoryKey key{resolveDrive(fcb.drive), capitals(fileNameOf(fcb))};
  if (disk_.erase(key) == 0) {
    lastError_ = ExtendedError::fileNotFound;
    return FcbResult::failed;
  }
  return FcbResult::ok;
}

FcbResult SimulatedPc::createFile(FileControlBlock& fcb) {
  if (beginDosCall(DosCall::create, fcb)) {
    return FcbResult::failed;
  }
  const std::uint8_t drive = resolveDrive(fcb.drive);
  const std::string name = fileNameOf(fcb);
  const DirectoryKey key{drive, capitals(name)};
  const bool replaces = disk_.contains(key);
  const auto refused = refusedCreates_.find(key.second);
  // Replacing a file takes no new directory entry. With a capacity of 3 and three files on the
  // drive, a fourth name is refused while one of the three can still be created anew.
  const bool directoryFull =
      !replaces && directoryCapacity_ && filesOn(drive) >= *directoryCapacity_;
  if (drive < 1 || drive > lastDrive) {
    lastError_ = ExtendedError::invalidDrive;
    return FcbResult::failed;
  }
  if (name.empty()) {
    lastError_ = ExtendedError::pathNotFound;
    return FcbResult::failed;
  }
  if (refused != refusedCreates_.end()) {
    lastError_ = refused->second;
    return FcbResult::failed;
  }
  if (directoryFull) {
    lastError_ = ExtendedError::accessDenied;
    return FcbResult::failed;
  }
  // A fresh Stored, not the old one cleared, so handles opened on the replaced file keep the
  // earlier contents. It holds the name as spelled; only the key is in capitals.
  auto file = std::make_shared<Stored>(Stored{name, {}});
  disk_[key] = file;
  openHandle(drive, std::move(file), fcb);
  return FcbResult::ok;
}

std::uint8_t SimulatedPc::getCurrentDrive() {
  programCall();
  return config_.currentDrive;
}

void SimulatedPc::setTransferAddress(RecordBuffer area) {
  programCall();
  // Kept as a view of the caller's buffer, which must outlive the reads and writes that follow
  // until another address is set.
  transferArea_ = area;
}

ReadStatus SimulatedPc::randomRead(FileControlBlock& fcb) {
  if (beginDosCall(DosCall::read, fcb)) {
    return ReadStatus::endOfFile;
  }
  OpenHandle* handle = handleOf(fcb);
  if (handle == nullptr) {
    return ReadStatus::endOfFile;
  }
  const auto& bytes = handle->file->bytes;
  // Widened to 64 bits before multiplying, so a high record number cannot wrap round into the
  // file. With records of 128 bytes, a 300-byte file gives records 0 and 1 in full, 44 bytes of
  // record 2, and end of file from record 3.
  const std::uint64_t offset = std::uint64_t{fcb.randomRecord} * recordSize;
  if (offset >= bytes.size()) {
    return ReadStatus::endOfFile;
  }
  const RecordBuffer area = transferArea_.value_or(RecordBuffer{defaultTransferArea_});
  const auto available =
      static_cast<std::size_t>(std::min<std::uint64_t>(recordSize, bytes.size() - offset));
  std::fill(area.begin(), area.end(), std::uint8_t{0});
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), available, area.begin());
  // Opens the read window, its end exclusive: record 5 with recordsReadAhead 4 leaves 6 to 9 at
  // hand. The file's write count is noted so that a store through any handle makes the window
  // stale.
  handle->atHandFrom = std::uint64_t{fcb.randomRecord} + 1;
  handle->atHandTo = handle->atHandFrom + config_.recordsReadAhead;
  handle->atHandWrites = handle->file->writes;
  return available == recordSize ? ReadStatus::fullRecord : ReadStatus::partialRecord;
}

std::size_t SimulatedPc::readRecordsAtHand(FileControlBlock& fcb, std::span<std::uint8_t> area) {
  const OpenHandle* handle = handleOf(fcb);
  const std::uint64_t record = fcb.randomRecord;
  if (handle == nullptr || handle->atHandWrites != handle->file->writes ||
      record < handle->atHandFrom || record >= handle->atHandTo) {
    return 0;
  }
  const auto& bytes = handle->file->bytes;
  // Only whole records are given; a short last one is left to randomRead, which can report it as
  // partial. For 300 bytes in 128-byte records, record 1 gives one record at most and record 2
  // gives none.
  const std::uint64_t wholeRecords = bytes.size() / recordSize;
  const std::uint64_t records =
      std::min<std::uint64_t>({area.size() / recordSize, handle->atHandTo - record,
                               wholeRecords > record ? wholeRecords - record : 0});
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(record * recordSize),
              records * recordSize, area.begin());
  recordsGivenAtHand_ += records;
  return static_cast<std::size_t>(records);
}

WriteStatus SimulatedPc::randomWrite(FileControlBlock& fcb) {
  if (beginDosCall(DosCall::write, fcb)) {
    return WriteStatus::diskFull;
  }
  OpenHandle* handle = handleOf(fcb);
  if (handle == nullptr) {
    return WriteStatus::diskFull;
  }
  const auto fault =
      std::find_if(writeFaults_.begin(), writeFaults_.end(), [&](const WriteFault& f) {
        return f.record == fcb.randomRecord && sameName(f.name, handle->file->name);
      });
  // A write that fails leaves no room at hand.
  handle->roomFrom = 0;
  handle->roomTo = 0;
  if (fault != writeFaults_.end()) {
    const WriteStatus status = fault->status;
    writeFaults_.erase(fault);
    return status;
  }
  const RecordBuffer area = transferArea_.value_or(RecordBuffer{defaultTransferArea_});
  if (!store(*handle, fcb.randomRecord, area)) {
    return WriteStatus::diskFull;
  }
  // Room begins after the record just written: record 3 with recordsWrittenBehind 8 allows 4 to
  // 11.
  handle->roomFrom = std::uint64_t{fcb.randomRecord} + 1;
  handle->roomTo = handle->roomFrom + config_.recordsWrittenBehind;
  return WriteStatus::written;
}

bool SimulatedPc::store(OpenHandle& handle, std::uint64_t record,
                        std::span<const std::uint8_t> records) {
  auto& bytes = handle.file->bytes;
  const auto offset = static_cast<std::size_t>(record * recordSize);
  const std::size_t newSize = std::max(bytes.size(), offset + records.size());
  // Only growth counts against the limit, which holds per drive. With capacity 1000 and 900 bytes
  // present, 128 bytes appended are refused though an overwrite passes. A refusal changes nothing,
  // so writeRecordsAtHand may retry with less.
  if (diskCapacity_ && bytesOn(handle.drive) + (newSize - bytes.size()) > *diskCapacity_) {
    return false;
  }
  bytes.resize(newSize, 0);
  std::copy(records.begin(), records.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  ++handle.file->writes;
  return true;
}

std::size_t SimulatedPc::writeRecordsAtHand(FileControlBlock& fcb,
                                            std::span<const std::uint8_t> records) {
  OpenHandle* handle = handleOf(fcb);
  const std::uint64_t record = fcb.randomRecord;
  if (handle == nullptr || record < handle->roomFrom || record >= handle->roomTo) {
    return 0;
  }
  std::uint64_t count =
      std::min<std::uint64_t>(records.size() / recordSize, handle->roomTo - record);
  // A record with a fault to meet, and every one after it, is left to the write.
  for (const WriteFault& fault : writeFaults_) {
    // Each hit shortens the run, so the earliest fault wins in whatever order the list holds them.
    // From record 4 with count 6, faults at 8 and then 6 cut it to 4 and then 2, leaving records 4
    // and 5 to store.
    if (sameName(fault.name, handle->file->name) && fault.record >= record &&
        fault.record < record + count) {
      count = fault.record - record;
    }
  }
  // So are the records that would find the disk full.
  while (count != 0 &&
         !store(*handle, record, records.first(static_cast<std::size_t>(count * recordSize)))) {
    --count;
  }
  handle->roomFrom = record + count;
  recordsTakenAtHand_ += count;
  return static_cast<std::size_t>(count);
}

ExtendedError SimulatedPc::getExtendedError() {
  programCall();
  // Successful file calls do not clear this, so it is meaningful only after a failure that sets
  // it.
  return lastError_;
}

// --- what tests script and read ---

void SimulatedPc::putFile(std::string_view name, std::vector<std::uint8_t> bytes,
                          std::uint8_t drive) {
  const std::uint8_t resolved = resolveDrive(drive);
  disk_[DirectoryKey{resolved, capitals(name)}] =
      std::make_shared<Stored>(Stored{std::string(name), std::move(bytes)});
}

void SimulatedPc::putFile(std::string_view name, std::string_view bytes, std::uint8_t drive) {
  putFile(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), drive);
}

std::optional<std::vector<std::uint8_t>> SimulatedPc::file(std::string_view name,
                                                           std::uint8_t drive) const {
  const Stored* stored = findFile(drive, name);
  if (stored == nullptr) {
    return std::nullopt;
  }
  return stored->bytes;
}

std::vector<std::string> SimulatedPc::fileNames(std::uint8_t drive) const {
  const std::uint8_t resolved = resolveDrive(drive);
  std::vector<std::string> names;
  for (const auto& [key, stored] : disk_) {
    if (key.first == resolved) {
      names.push_back(stored->name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

void SimulatedPc::injectCriticalError(CriticalFault fault) {
  // beginDosCall lowers times before testing it, so a fault with times 0 would still strike once
  // if it were listed.
  if (fault.times > 0) {
    criticalFaults_.push_back(std::move(fault));
  }
}

void SimulatedPc::injectWriteStatus(WriteFault fault) {
  writeFaults_.push_back(std::move(fault));
}

void SimulatedPc::refuseOpen(std::string_view name, ExtendedError why) {
  refusedOpens_[capitals(name)] = why;
}

void SimulatedPc::refuseCreate(std::string_view name, ExtendedError why) {
  refusedCreates_[capitals(name)] = why;
}

void SimulatedPc::setDirectoryCapacity(std::size_t files) {
  directoryCapacity_ = files;
}

void SimulatedPc::setDiskCapacity(std::size_t bytes) {
  diskCapacity_ = bytes;
}

void SimulatedPc::pressCtrlBreakDuringDosCall(int callsFromNow) {
  // A value of 1 picks the next call that goes through beginDosCall; 0 or less cancels a break
  // still pending.
  breakInDosCall_ = std::max(callsFromNow, 0);
}

}  // namespace kvelit::platform::sim
