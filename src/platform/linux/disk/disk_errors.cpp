/*
 * Translates host errors into DOS ones in two steps: an errno selects a table row, whose column
 * for the kind of call gives the extended error, and that error may in turn call for a critical
 * error. The table is constant, so the lookups share no changing state and need no order.
 */
#include "disk_errors.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace kvelit::platform::linux_host {
namespace {

using Why = ExtendedError;

// errno, then what it means on an open, a create, a removal and for data on its way to the disk.
constexpr std::array meanings{
    HostErrorMeaning{EEXIST, Why::accessDenied, Why::fileExists, Why::none, Why::generalFailure},
    HostErrorMeaning{EACCES, Why::accessDenied, Why::writeProtect, Why::none, Why::generalFailure},
    HostErrorMeaning{EPERM, Why::accessDenied, Why::writeProtect, Why::none, Why::generalFailure},
    HostErrorMeaning{EROFS, Why::accessDenied, Why::writeProtect, Why::writeProtect,
                     Why::writeProtect},
    HostErrorMeaning{EMFILE, Why::tooManyOpenFiles, Why::tooManyOpenFiles, Why::none,
                     Why::generalFailure},
    HostErrorMeaning{ENFILE, Why::tooManyOpenFiles, Why::tooManyOpenFiles, Why::none,
                     Why::generalFailure},
    HostErrorMeaning{ENOMEM, Why::insufficientMemory, Why::insufficientMemory, Why::none,
                     Why::generalFailure},
    HostErrorMeaning{EIO, Why::generalFailure, Why::generalFailure, Why::generalFailure,
                     Why::generalFailure},
    HostErrorMeaning{ENOSPC, Why::accessDenied, Why::accessDenied, Why::none,
                     Why::insufficientDiskSpace},
    HostErrorMeaning{EDQUOT, Why::accessDenied, Why::accessDenied, Why::none,
                     Why::insufficientDiskSpace},
    HostErrorMeaning{EFBIG, Why::accessDenied, Why::accessDenied, Why::none,
                     Why::insufficientDiskSpace},
    // Every other errno.
    HostErrorMeaning{0, Why::accessDenied, Why::accessDenied, Why::none, Why::generalFailure},
};

}  // namespace

// The search stops short of the last row, so an errno without a row ends on it and the result
// always points at a row. EISDIR, for example, has none and reads as access denied on an open. The
// catch-all must therefore stay last.
const HostErrorMeaning& meaningOf(int error) {
  const auto* const found =
      std::find_if(meanings.begin(), meanings.end() - 1,
                   [error](const HostErrorMeaning& meaning) { return meaning.error == error; });
  return *found;
}

// Only two reasons raise a critical error. EROFS on a create becomes write protect and raises one;
// ENOSPC on completion becomes insufficient disk space and gives nothing here.
std::optional<CriticalError> criticalErrorOf(ExtendedError why) {
  switch (why) {
    case ExtendedError::writeProtect:
      return CriticalError::writeProtected;
    case ExtendedError::generalFailure:
      return CriticalError::generalFailure;
    default:
      return std::nullopt;
  }
}

}  // namespace kvelit::platform::linux_host
