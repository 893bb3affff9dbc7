#pragma once
// What a failure of the host (its errno) means to DOS, one row for each errno that means
// something of its own, with a column for each kind of call that can meet it. An errno without
// a row means what the last row says.

#include <optional>

#include "platform/dos_files.h"

namespace kvelit::platform::linux_host {

struct HostErrorMeaning {
  int error = 0;  // the errno; 0 in the row for every other
  // An open that found no file to read: a lack of descriptors or memory, or an I/O error, says
  // nothing of the name; anything else means that the entry is there but may not be read.
  ExtendedError opening = ExtendedError::accessDenied;
  // A create: anything not named is a directory that takes no more entries, which DOS calls
  // access denied.
  ExtendedError creating = ExtendedError::accessDenied;
  // The removal of an entry this run made: none lets the delete try the entry's other spellings.
  ExtendedError removing = ExtendedError::none;
  // Data that did not reach the disk (a transfer, the completion of a file at its close): a
  // lack of space is no critical error, anything else is one.
  ExtendedError completing = ExtendedError::generalFailure;
};

const HostErrorMeaning& meaningOf(int error);

// The critical error a failing call delivers before it returns, for the reason it fails with.
std::optional<CriticalError> criticalErrorOf(ExtendedError why);

// A transfer that failed for a reason other than a lack of space.
inline CriticalError criticalErrorOfTransfer(int error) {
  return meaningOf(error).completing == ExtendedError::writeProtect ? CriticalError::writeProtected
                                                                    : CriticalError::generalFailure;
}

// No room for the data: a full disk, a quota, the file-size limit.
inline bool isLackOfSpace(int error) {
  return meaningOf(error).completing == ExtendedError::insufficientDiskSpace;
}

}  // namespace kvelit::platform::linux_host
