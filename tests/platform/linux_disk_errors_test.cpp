// What a failure of the host means to a DOS program, for each kind of call that meets it: the
// reasons of get extended error (59h) and the critical errors (interrupt 24h) it relies on.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "disk_errors.h"

namespace kvelit::platform::linux_host {
namespace {

using Why = ExtendedError;

struct Meaning {
  int error;
  const char* name;
  Why opening;
  Why creating;
  Why removing;  // none: the delete tries the other spellings of the name
  Why completing;
};

TEST(LinuxDiskErrors, EachErrnoMeansToEachCallWhatDosWouldSay) {
  const std::vector<Meaning> cases{
      // A name taken: only a create says so; an open found something it may not read.
      {EEXIST, "EEXIST", Why::accessDenied, Why::fileExists, Why::none, Why::generalFailure},
      // Permissions and a read-only file system: a create meets a write-protected disk.
      {EACCES, "EACCES", Why::accessDenied, Why::writeProtect, Why::none, Why::generalFailure},
      {EPERM, "EPERM", Why::accessDenied, Why::writeProtect, Why::none, Why::generalFailure},
      {EROFS, "EROFS", Why::accessDenied, Why::writeProtect, Why::writeProtect, Why::writeProtect},
      // A lack of descriptors or memory, and an I/O error, say nothing of the name.
      {EMFILE, "EMFILE", Why::tooManyOpenFiles, Why::tooManyOpenFiles, Why::none,
       Why::generalFailure},
      {ENFILE, "ENFILE", Why::tooManyOpenFiles, Why::tooManyOpenFiles, Why::none,
       Why::generalFailure},
      {ENOMEM, "ENOMEM", Why::insufficientMemory, Why::insufficientMemory, Why::none,
       Why::generalFailure},
      {EIO, "EIO", Why::generalFailure, Why::generalFailure, Why::generalFailure,
       Why::generalFailure},
      // No room: a full directory to a create, a full disk to the data.
      {ENOSPC, "ENOSPC", Why::accessDenied, Why::accessDenied, Why::none,
       Why::insufficientDiskSpace},
      {EDQUOT, "EDQUOT", Why::accessDenied, Why::accessDenied, Why::none,
       Why::insufficientDiskSpace},
      {EFBIG, "EFBIG", Why::accessDenied, Why::accessDenied, Why::none, Why::insufficientDiskSpace},
      // Anything else, and no failure at all.
      {ELOOP, "ELOOP", Why::accessDenied, Why::accessDenied, Why::none, Why::generalFailure},
      {EMLINK, "EMLINK", Why::accessDenied, Why::accessDenied, Why::none, Why::generalFailure},
      {ENOENT, "ENOENT", Why::accessDenied, Why::accessDenied, Why::none, Why::generalFailure},
      {0, "none", Why::accessDenied, Why::accessDenied, Why::none, Why::generalFailure},
  };
  for (const Meaning& c : cases) {
    SCOPED_TRACE(c.name);
    const HostErrorMeaning& meaning = meaningOf(c.error);
    EXPECT_EQ(meaning.opening, c.opening);
    EXPECT_EQ(meaning.creating, c.creating);
    EXPECT_EQ(meaning.removing, c.removing);
    EXPECT_EQ(meaning.completing, c.completing);
    // A transfer that fails other than for room is a critical error: write-protected only for a
    // read-only file system.
    EXPECT_EQ(isLackOfSpace(c.error), c.completing == Why::insufficientDiskSpace);
    EXPECT_EQ(criticalErrorOfTransfer(c.error),
              c.error == EROFS ? CriticalError::writeProtected : CriticalError::generalFailure);
  }
}

TEST(LinuxDiskErrors, OnlyWriteProtectAndGeneralFailureComeWithACriticalError) {
  EXPECT_EQ(criticalErrorOf(Why::writeProtect), CriticalError::writeProtected);
  EXPECT_EQ(criticalErrorOf(Why::generalFailure), CriticalError::generalFailure);
  for (const Why why : {Why::none, Why::fileNotFound, Why::accessDenied, Why::tooManyOpenFiles,
                        Why::insufficientMemory, Why::insufficientDiskSpace, Why::fileExists}) {
    EXPECT_FALSE(criticalErrorOf(why).has_value()) << static_cast<int>(why);
  }
}

}  // namespace
}  // namespace kvelit::platform::linux_host
