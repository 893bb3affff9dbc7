// A file the Linux disk creates stands under its name only once it is closed complete: until
// then no other program sees it in the directory (the program itself does, as DOS shows a file
// from its create on), and a name another program takes meanwhile fails the close, which then
// names nothing and leaves that program's file as it is.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "linux_disk_fixture.h"

namespace kvelit::platform::linux_host::testing {
namespace {

using ::testing::ElementsAre;

class LinuxDiskNaming : public LinuxDiskTest {};

TEST_F(LinuxDiskNaming, AFileBeingWrittenHasNoEntryUntilItIsClosed) {
  FileControlBlock piece = fcbFor("DATA", "001");
  ASSERT_EQ(disk().createFile(piece), FcbResult::ok);
  for (std::uint32_t n = 0; n < 700; ++n) {  // past the write-behind window
    ASSERT_EQ(writeRecord(piece, n, patternRecord(n)), WriteStatus::written);
  }
  EXPECT_THAT(entries(), ::testing::IsEmpty());
  // The program's own open finds it.
  FileControlBlock reader = fcbFor("data", "001");
  ASSERT_EQ(disk().openFile(reader), FcbResult::ok);
  ASSERT_EQ(readRecord(reader, 699), ReadStatus::fullRecord);
  EXPECT_EQ(area, patternRecord(699));
  EXPECT_EQ(disk().closeFile(reader), FcbResult::ok);
  EXPECT_TRUE(disk().hasEntry(fcbFor("DATA", "001")));
  // A second create of the name is refused, as for a file that stands there.
  FileControlBlock again = fcbFor("DATA", "001");
  EXPECT_EQ(disk().createFile(again), FcbResult::failed);
  EXPECT_EQ(disk().getExtendedError(), ExtendedError::fileExists);

  EXPECT_EQ(disk().closeFile(piece), FcbResult::ok);
  EXPECT_THAT(entries(), ElementsAre("DATA.001"));
  EXPECT_EQ(hostFile("DATA.001"), patternBytes(700));
}

TEST_F(LinuxDiskNaming, ANameTakenWhileTheFileIsWrittenFailsTheClose) {
  FileControlBlock piece = fcbFor("DATA", "001");
  ASSERT_EQ(disk().createFile(piece), FcbResult::ok);
  ASSERT_EQ(writeRecord(piece, 0, patternRecord(0)), WriteStatus::written);
  putHostFile("DATA.001", "another program's");
  EXPECT_EQ(disk().closeFile(piece), FcbResult::failed);
  EXPECT_EQ(disk().getExtendedError(), ExtendedError::fileExists);
  EXPECT_EQ(hostFile("DATA.001"), "another program's");
  EXPECT_THAT(entries(), ElementsAre("DATA.001"));
  // Not this run's: a delete leaves it.
  FileControlBlock remover = fcbFor("DATA", "001");
  EXPECT_EQ(disk().deleteFile(remover), FcbResult::failed);
  EXPECT_EQ(hostFile("DATA.001"), "another program's");
}

// The probe for a free name, right before the create, is the create's look at the name: one
// taken between the two is refused at the close, and stays. Any other look in between, and the
// create looks again.
TEST_F(LinuxDiskNaming, ANameTakenRightAfterTheProbeFailsTheCloseOrTheCreate) {
  FileControlBlock probe = fcbFor("DATA", "001");
  ASSERT_EQ(disk().openFile(probe), FcbResult::failed);
  putHostFile("DATA.001", "another program's");
  FileControlBlock piece = fcbFor("DATA", "001");
  ASSERT_EQ(disk().createFile(piece), FcbResult::ok);
  ASSERT_EQ(writeRecord(piece, 0, patternRecord(0)), WriteStatus::written);
  EXPECT_EQ(disk().closeFile(piece), FcbResult::failed);
  EXPECT_EQ(disk().getExtendedError(), ExtendedError::fileExists);
  EXPECT_EQ(hostFile("DATA.001"), "another program's");

  FileControlBlock probeAgain = fcbFor("DATA", "002");
  ASSERT_EQ(disk().openFile(probeAgain), FcbResult::failed);
  FileControlBlock other = fcbFor("DATA", "003");
  ASSERT_EQ(disk().openFile(other), FcbResult::failed);
  putHostFile("DATA.002", "another program's");
  FileControlBlock second = fcbFor("DATA", "002");
  EXPECT_EQ(disk().createFile(second), FcbResult::failed);
  EXPECT_EQ(disk().getExtendedError(), ExtendedError::fileExists);
  EXPECT_THAT(entries(), ElementsAre("DATA.001", "DATA.002"));
}

TEST_F(LinuxDiskNaming, AFileDeletedWhileWrittenIsNeverNamed) {
  FileControlBlock piece = fcbFor("DATA", "001");
  ASSERT_EQ(disk().createFile(piece), FcbResult::ok);
  ASSERT_EQ(writeRecord(piece, 0, patternRecord(0)), WriteStatus::written);
  FileControlBlock remover = fcbFor("DATA", "001");
  EXPECT_EQ(disk().deleteFile(remover), FcbResult::ok);
  EXPECT_FALSE(disk().hasEntry(fcbFor("DATA", "001")));
  EXPECT_EQ(disk().closeFile(piece), FcbResult::ok);
  EXPECT_THAT(entries(), ::testing::IsEmpty());
}

TEST_F(LinuxDiskNaming, AFileNeverClosedLeavesNothing) {
  FileControlBlock piece = fcbFor("DATA", "001");
  ASSERT_EQ(disk().createFile(piece), FcbResult::ok);
  ASSERT_EQ(writeRecord(piece, 0, patternRecord(0)), WriteStatus::written);
  restartDisk();
  EXPECT_THAT(entries(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace kvelit::platform::linux_host::testing
