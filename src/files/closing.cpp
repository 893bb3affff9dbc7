// Closing one number, or every number newest first: for the script, or for the end of the run.

#include <algorithm>
#include <new>

#include "errors/run_error.h"
#include "files/text_files.h"

namespace kvelit::files {

namespace {

constexpr std::uint8_t endOfFileByte = 0x1A;

}  // namespace

void TextFiles::closeFile(FileNumber number) {
  const OpenFile* const file = usable(number);
  if (file == nullptr) {
    return;
  }
  close(std::find_if(openFiles_.begin(), openFiles_.end(),
                     [file](const OpenFile& entry) { return &entry == file; }));
}

void TextFiles::closeAll() {
  while (!openFiles_.empty()) {
    const Entry front = openFiles_.begin();
    if (front->mode == FileMode::unusable) {
      // Its DOS file was never opened or is already closed; only the entry is left.
      erase(front);
      continue;
    }
    close(front);
  }
}

bool TextFiles::closeAllForExit() {
  bool allClosed = true;
  while (!openFiles_.empty()) {
    const Entry front = openFiles_.begin();
    if (front->mode == FileMode::unusable) {
      erase(front);
      continue;
    }
    try {
      close(front);
    } catch (const runctl::RunError&) {
      // A failed close leaves its entry in the list; at the end of the run it is given up.
      allClosed = false;
      erase(front);
    } catch (const std::bad_alloc&) {
      allClosed = false;  // likewise when the close found no memory to finish with
      erase(front);
    }
  }
  return allClosed;
}

void TextFiles::close(Entry entry) {
  if (entry->deviceKind == DeviceKind::disk) {
    const bool output = entry->mode == FileMode::output;
    if (output) {
      putByte(*entry, endOfFileByte);
      writeRecord(*entry);
    }
    if (dosClose(*entry) == platform::FcbResult::failed && output) {
      const platform::ExtendedError why = dos_.getExtendedError();
      if (why == platform::ExtendedError::insufficientDiskSpace) {
        // A disk that holds records back found no room for them only now: as when a write
        // finds the disk full, the file is closed and its number free.
        entry->mode = FileMode::unusable;
        runctl::raiseError(runctl::error::diskFull);
      }
      if (why == platform::ExtendedError::fileExists) {
        // A disk that names a file only when it is complete found its name taken since the
        // create, by another program: the file is closed unnamed and its number free.
        entry->mode = FileMode::unusable;
        runctl::raiseError(runctl::error::fileAlreadyExists);
      }
    }
  }
  erase(entry);
}

platform::FcbResult TextFiles::dosClose(OpenFile& entry) {
  dos_.setTransferAddress(entry.buffer());
  return dos_.closeFile(entry.fcb);
}

}  // namespace kvelit::files
