// Opening a number for reading or writing, and finding what is open under a number.

#include <algorithm>
#include <iterator>
#include <new>

#include "device_table.h"
#include "errors/run_error.h"
#include "files/text_files.h"

namespace kvelit::files {

// The buffers are left as they are (see the declaration).
OpenFile::OpenFile() = default;  // NOLINT(cppcoreguidelines-pro-type-member-init)

namespace {

constexpr FileNumber highestNumber = 127;

bool inRange(FileNumber number) {
  return number >= 1 && number <= highestNumber;
}

// The usable entry under `number` in the list, const or not; at most one exists.
template <typename List>
auto* findUsable(List& list, FileNumber number) {
  decltype(&*list.begin()) found = nullptr;
  if (inRange(number)) {
    const auto at = std::find_if(list.begin(), list.end(), [number](const OpenFile& entry) {
      return entry.mode != FileMode::unusable && entry.fileNumber == number;
    });
    if (at != list.end()) {
      found = &*at;
    }
  }
  return found;
}

}  // namespace

const OpenFile* TextFiles::find(FileNumber number) const {
  return findUsable(openFiles_, number);
}

OpenFile* TextFiles::usable(FileNumber number) {
  if (!inRange(number)) {
    return nullptr;
  }
  OpenFile* const found = usableAsLastFound(number);
  if (found != nullptr) {
    return found;
  }
  OpenFile*& last = lastFound_[static_cast<std::size_t>(number)];
  last = findUsable(openFiles_, number);
  return last;
}

void TextFiles::erase(Entry entry) {
  OpenFile*& last = lastFound_[entry->fileNumber % lastFound_.size()];
  if (last == &*entry) {
    last = nullptr;
  }
  openFiles_.erase(entry);
}

OpenFile& TextFiles::searchedOrBadNumber(FileNumber number) {
  OpenFile* entry = usable(number);
  if (entry == nullptr) {
    runctl::raiseError(runctl::error::badFileNumber);
  }
  return *entry;
}

void TextFiles::open(std::string_view modeLetter, FileNumber number, std::string_view name) {
  const char letter = modeLetter.empty() ? '\0' : modeLetter.front();
  if (letter == 'I' || letter == 'i') {
    openInput(number, name);
  } else if (letter == 'O' || letter == 'o') {
    openOutput(number, name);
  } else {
    runctl::raiseError(runctl::error::badFileMode);
  }
}

void TextFiles::openInput(FileNumber number, std::string_view name) {
  if (!openFile(FileMode::input, number, name)) {
    runctl::raiseError(runctl::error::fileNotFound);
  }
}

bool TextFiles::openInputIfFound(FileNumber number, std::string_view name) {
  return openFile(FileMode::input, number, name);
}

void TextFiles::openOutput(FileNumber number, std::string_view name) {
  openFile(FileMode::output, number, name);
}

bool TextFiles::openFile(FileMode mode, FileNumber number, std::string_view name) {
  const ParsedName parsed = parseFileName(name);
  if (!inRange(number)) {
    runctl::raiseError(runctl::error::badFileNumber);
  }
  if (usable(number) != nullptr) {
    runctl::raiseError(runctl::error::fileAlreadyOpen);
  }
  // An entry left unusable by a failed open or a full disk no longer holds its number.
  for (auto entry = openFiles_.begin(); entry != openFiles_.end();) {
    const auto next = std::next(entry);
    if (entry->fileNumber == number && entry->mode == FileMode::unusable) {
      erase(entry);
    }
    entry = next;
  }

  if (parsed.device != DeviceKind::disk) {
    openDevice(mode, number, parsed.device);
    return true;
  }

  OpenFile& entry = newEntry(number);
  entry.fcb.drive = parsed.drive;
  std::copy_n(parsed.nameField.begin(), entry.fcb.name.size(), entry.fcb.name.begin());
  std::copy_n(parsed.nameField.begin() + entry.fcb.name.size(), entry.fcb.extension.size(),
              entry.fcb.extension.begin());
  entry.width = 255;

  // Until this step succeeds the entry stays unusable, so a failure leaves the number free.
  if (mode == FileMode::input) {
    if (!openDiskInput(entry)) {
      return false;
    }
  } else {
    openDiskOutput(entry);
  }
  entry.mode = mode;
  entry.fcb.recordSize = static_cast<std::uint16_t>(platform::recordSize);
  entry.fcb.randomRecord = 0;
  if (mode == FileMode::input) {
    readRecord(entry);
  }
  return true;
}

void TextFiles::openDevice(FileMode mode, FileNumber number, DeviceKind device) {
  const DeviceEntry& table = deviceEntry(device);
  if (!deviceAvailable_[deviceIndex(device)]) {
    runctl::raiseError(runctl::error::deviceUnavailable);
  }
  if (mode == FileMode::input ? !table.allowsInput : !table.allowsOutput) {
    runctl::raiseError(runctl::error::badFileMode);
  }
  OpenFile& entry = newEntry(number);
  entry.deviceKind = device;
  entry.mode = mode;
}

OpenFile& TextFiles::newEntry(FileNumber number) {
  try {
    OpenFile& entry = openFiles_.emplace_front();
    entry.fileNumber = static_cast<std::uint8_t>(number);
    return entry;
  } catch (const std::bad_alloc&) {
    runctl::raiseError(runctl::error::outOfMemory);
  }
}

// Only a name that is not there at all is "File not found": the piece probe takes 53 to mean
// that the number is free. A file that is there but cannot be read, or an open that failed
// for want of handles or memory, must never pass for a free name.
bool TextFiles::openDiskInput(OpenFile& entry) {
  if (dos_.openFile(entry.fcb) == platform::FcbResult::ok) {
    return true;
  }
  switch (dos_.getExtendedError()) {
    case platform::ExtendedError::fileNotFound:
    case platform::ExtendedError::pathNotFound:
      return false;
    case platform::ExtendedError::tooManyOpenFiles:
      runctl::raiseError(runctl::error::tooManyFiles);
    case platform::ExtendedError::insufficientMemory:
      runctl::raiseError(runctl::error::outOfMemory);
    default:
      runctl::raiseError(runctl::error::pathFileAccessError);
  }
}

void TextFiles::openDiskOutput(OpenFile& entry) {
  std::uint8_t currentDrive = 0;
  if (entry.fcb.drive == 0) {
    currentDrive = static_cast<std::uint8_t>(dos_.getCurrentDrive() + 1U);
    entry.fcb.drive = currentDrive;
  }
  if (openForOutputElsewhere(entry, currentDrive)) {
    runctl::raiseError(runctl::error::fileAlreadyOpen);
  }
  // Deleting first means a file of that name is replaced, never written into. (The Linux host
  // deletes only what this run made, so there a name taken by another file stays taken.)
  dos_.deleteFile(entry.fcb);
  if (dos_.createFile(entry.fcb) == platform::FcbResult::ok) {
    return;
  }
  switch (dos_.getExtendedError()) {
    case platform::ExtendedError::fileExists:
      // Taken since the probe looked, by another program or another run in the same directory.
      runctl::raiseError(runctl::error::fileAlreadyExists);
    case platform::ExtendedError::writeProtect:
      // The write-protect critical error, let fail by its handler.
      runctl::raiseError(runctl::error::diskWriteProtect);
    default:
      runctl::raiseError(runctl::error::tooManyFiles);
  }
}

// Whether the file `entry` names is open under another number. An entry opened for reading
// on the current drive may still hold drive 0, when DOS did not fill in the drive it used; it
// names the same file as one on the current drive.
bool TextFiles::openForOutputElsewhere(const OpenFile& entry, std::uint8_t currentDrive) {
  return std::any_of(openFiles_.begin(), openFiles_.end(), [&](const OpenFile& other) {
    if (&other == &entry || other.mode == FileMode::unusable ||
        other.deviceKind != DeviceKind::disk || other.fcb.name != entry.fcb.name ||
        other.fcb.extension != entry.fcb.extension) {
      return false;
    }
    if (other.fcb.drive == entry.fcb.drive) {
      return true;
    }
    if (other.fcb.drive != 0) {
      return false;
    }
    if (currentDrive == 0) {
      currentDrive = static_cast<std::uint8_t>(dos_.getCurrentDrive() + 1U);
    }
    return currentDrive == entry.fcb.drive;
  });
}

}  // namespace kvelit::files
