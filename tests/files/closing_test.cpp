// Closing one number or all of them: newest first, and for the script an error stops the rest;
// closing for the end of the run goes on past a file that fails.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files_fixture.h"

namespace kvelit::files::testing {
namespace {

class Closing : public SimulatedFiles {
 protected:
  // Input 1, then the pieces 2 and 3, each with a line of its own.
  void openThree() {
    pc.putFile("DATA.TXT", "in\r\n\x1a");
    files.openInput(1, "DATA.TXT");
    files.openOutput(2, "DATA.001");
    files.writeLine(2, "two");
    files.openOutput(3, "DATA.002");
    files.writeLine(3, "three");
  }

  std::vector<int> openNumbers() const {
    std::vector<int> numbers;
    for (const auto& entry : files.openFiles()) {
      numbers.push_back(entry.fileNumber);
    }
    return numbers;
  }
};

TEST_F(Closing, ANumberNeverOpenedIsIgnored) {
  EXPECT_EQ(errorOf([&] { files.closeFile(2); }), std::nullopt);
  EXPECT_EQ(pc.dosCalls(), 0U);
}

TEST_F(Closing, AnInputFileIsClosedWithoutWriting) {
  pc.putFile("DATA.TXT", "in\r\n");
  files.openInput(1, "DATA.TXT");
  const std::size_t calls = pc.dosCalls();
  files.closeFile(1);
  EXPECT_EQ(pc.dosCalls(), calls + 1);
  EXPECT_EQ(pc.openHandles(), 0U);
  EXPECT_TRUE(files.openFiles().empty());
  EXPECT_EQ(pc.file("DATA.TXT"), bytesOf("in\r\n"));
}

TEST_F(Closing, ClosingOneLeavesTheOthers) {
  openThree();
  files.closeFile(2);
  EXPECT_EQ(openNumbers(), (std::vector<int>{3, 1}));
  EXPECT_EQ(pc.file("DATA.001"), singleRecordOf("two\r\n"));
  files.closeFile(2);  // a second time: nothing
  EXPECT_EQ(openNumbers(), (std::vector<int>{3, 1}));
}

TEST_F(Closing, AFailedOpenLeavesNothingToClose) {
  EXPECT_TRUE(errorOf([&] { files.openInput(1, "NONE.TXT"); }));
  const std::size_t calls = pc.dosCalls();
  files.closeFile(1);
  files.closeAll();
  EXPECT_EQ(pc.dosCalls(), calls);
  EXPECT_TRUE(files.openFiles().empty());
}

TEST_F(Closing, CloseAllClosesEveryNumber) {
  openThree();
  files.closeAll();
  EXPECT_TRUE(files.openFiles().empty());
  EXPECT_EQ(pc.openHandles(), 0U);
  EXPECT_EQ(pc.file("DATA.001"), singleRecordOf("two\r\n"));
  EXPECT_EQ(pc.file("DATA.002"), singleRecordOf("three\r\n"));
}

TEST_F(Closing, CloseAllStopsAtAnErrorWithTheOlderFilesStillOpen) {
  openThree();
  pc.injectWriteStatus(WriteFault{"DATA.001", 0, WriteStatus::diskFull});
  EXPECT_EQ(errorOf([&] { files.closeAll(); }), error::diskFull);
  // 3 was closed before 2 failed; 1 was not reached.
  EXPECT_EQ(pc.file("DATA.002"), singleRecordOf("three\r\n"));
  EXPECT_EQ(files.find(3), nullptr);
  EXPECT_EQ(files.find(2), nullptr);
  ASSERT_NE(files.find(1), nullptr);
  EXPECT_EQ(files.readLine(1), "in");
  files.closeAll();
  EXPECT_TRUE(files.openFiles().empty());
  EXPECT_EQ(pc.openHandles(), 0U);
}

TEST_F(Closing, CloseAllStopsAtTheNewestWhenItFails) {
  openThree();
  pc.injectCriticalError(
      CriticalFault{DosCall::write, "DATA.002", platform::CriticalError::writeProtected});
  EXPECT_EQ(errorOf([&] { files.closeAll(); }), error::diskWriteProtect);
  EXPECT_EQ(openNumbers(), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(pc.file("DATA.001"), Bytes{});
}

TEST_F(Closing, ForTheExitEveryFileIsClosed) {
  openThree();
  EXPECT_TRUE(files.closeAllForExit());
  EXPECT_TRUE(files.openFiles().empty());
  EXPECT_EQ(pc.openHandles(), 0U);
  EXPECT_EQ(pc.file("DATA.001"), singleRecordOf("two\r\n"));
  EXPECT_EQ(pc.file("DATA.002"), singleRecordOf("three\r\n"));
  EXPECT_EQ(pc.file("DATA.TXT"), bytesOf("in\r\n\x1a"));
}

TEST_F(Closing, ForTheExitAFailureDoesNotStopTheOlderFiles) {
  openThree();
  pc.injectWriteStatus(WriteFault{"DATA.001", 0, WriteStatus::diskFull});
  EXPECT_FALSE(files.closeAllForExit());
  EXPECT_TRUE(files.openFiles().empty());
  // 3 before the failure, 1 after it; a full disk closes its own file at once.
  EXPECT_EQ(pc.file("DATA.002"), singleRecordOf("three\r\n"));
  EXPECT_EQ(pc.openHandles(), 0U);
}

TEST_F(Closing, ForTheExitEachFailureIsPassedAndTheRestStillClosed) {
  openThree();
  pc.injectWriteStatus(WriteFault{"DATA.002", 0, WriteStatus::diskFull});
  pc.injectWriteStatus(WriteFault{"DATA.001", 0, WriteStatus::diskFull});
  EXPECT_FALSE(files.closeAllForExit());
  EXPECT_TRUE(files.openFiles().empty());
  EXPECT_EQ(pc.openHandles(), 0U) << "the input, the oldest, is closed too";
}

// Files given up on the way out are gone from the number lookup too: each number is free, and
// asking for it finds nothing, not the entry that left the list.
TEST_F(Closing, ForTheExitTheNumbersOfFailedFilesAreFreeAfterwards) {
  openThree();
  pc.injectWriteStatus(WriteFault{"DATA.002", 0, WriteStatus::diskFull});
  pc.injectCriticalError(
      CriticalFault{DosCall::write, "DATA.001", platform::CriticalError::driveNotReady});
  EXPECT_FALSE(files.closeAllForExit());
  for (FileNumber number = 1; number <= 3; ++number) {
    EXPECT_EQ(errorOf([&] { files.atEndOfFile(number); }), error::badFileNumber) << number;
  }
}

TEST_F(Closing, ForTheExitTheFileOfAnAbandonedDosCallIsNotTouchedAgain) {
  openThree();
  // One failure only: a second try at the same file would get through and write it.
  pc.injectCriticalError(
      CriticalFault{DosCall::write, "DATA.002", platform::CriticalError::driveNotReady});
  const std::size_t calls = pc.dosCalls();
  EXPECT_FALSE(files.closeAllForExit());
  EXPECT_TRUE(files.openFiles().empty());
  EXPECT_EQ(pc.file("DATA.002"), Bytes{});
  EXPECT_EQ(pc.file("DATA.001"), singleRecordOf("two\r\n"));
  // The failed write; then 2 written and closed, and 1 closed.
  EXPECT_EQ(pc.dosCalls(), calls + 4);
  EXPECT_EQ(pc.openHandles(), 1U) << "DATA.002 stays as the failure left it";
}

TEST_F(Closing, ForTheExitAFileAFullDiskClosedIsOnlyALeftover) {
  pc.injectWriteStatus(WriteFault{"DATA.001", 0, WriteStatus::diskFull});
  files.openOutput(2, "DATA.001");
  EXPECT_EQ(errorOf([&] { files.writeLine(2, std::string(130, 'x')); }), error::diskFull);
  ASSERT_EQ(files.openFiles().size(), 1U);
  const std::size_t calls = pc.dosCalls();
  EXPECT_TRUE(files.closeAllForExit());
  EXPECT_TRUE(files.openFiles().empty());
  EXPECT_EQ(pc.dosCalls(), calls);
}

TEST_F(Closing, DevicesLeaveTheListWithoutDos) {
  files.openInput(4, "KYBD:");
  files.openOutput(5, "SCRN:");
  files.closeFile(4);
  EXPECT_EQ(openNumbers(), std::vector<int>{5});
  files.closeAll();
  EXPECT_TRUE(files.openFiles().empty());
  EXPECT_EQ(pc.dosCalls(), 0U);
}

}  // namespace
}  // namespace kvelit::files::testing
