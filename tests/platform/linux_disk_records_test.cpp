// Random read and write of 128-byte records on drive C of the Linux host, through its read-ahead
// and write-behind buffers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "linux_disk_fixture.h"

namespace kvelit::platform::linux_host::testing {
namespace {

using LinuxDiskRecords = LinuxDiskTest;

// Fills the transfer area before each read. Being non-zero, it exposes a short read that leaves
// the tail of the record unset.
constexpr std::uint8_t untouched = 0xEE;

// Each list ends with `endOfFile`, so the loop also asks for the record just past the data. For
// 200 bytes: record 0 is full, record 1 holds 72 bytes and 56 zeros, record 2 is past the end.
struct ReadCase {
  std::size_t fileLength;
  std::vector<ReadStatus> statuses;  // records 0, 1, ... in turn
};

TEST_F(LinuxDiskRecords, AShortLastRecordIsZeroFilledAndTheRecordNumberStays) {
  const std::vector<ReadCase> cases = {
      {0, {ReadStatus::endOfFile}},
      {1, {ReadStatus::partialRecord, ReadStatus::endOfFile}},
      {200, {ReadStatus::fullRecord, ReadStatus::partialRecord, ReadStatus::endOfFile}},
      {256, {ReadStatus::fullRecord, ReadStatus::fullRecord, ReadStatus::endOfFile}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileLength);
    std::string bytes = patternBytes(3).substr(0, c.fileLength);
    putHostFile("DATA.TXT", bytes);
    FileControlBlock input = fcbFor("DATA", "TXT");
    ASSERT_EQ(disk().openFile(input), FcbResult::ok);
    for (std::uint32_t n = 0; n < c.statuses.size(); ++n) {
      area.fill(untouched);
      EXPECT_EQ(readRecord(input, n), c.statuses[n]) << "record " << n;
      // A random read leaves the record number alone, even at end of file; advancing it is up to
      // the caller.
      EXPECT_EQ(input.randomRecord, n);
      const std::size_t start = n * recordSize;
      // The comparison comes first because the subtraction is unsigned: for 200 bytes and record
      // 2, 200 - 256 would wrap to a huge count.
      const std::size_t present = start < bytes.size() ? bytes.size() - start : 0;
      if (c.statuses[n] == ReadStatus::endOfFile) {
        continue;
      }
      for (std::size_t i = 0; i < recordSize; ++i) {
        const auto expected =
            i < present ? static_cast<std::uint8_t>(bytes[start + i]) : std::uint8_t{0};
        ASSERT_EQ(area[i], expected) << "record " << n << " byte " << i;
      }
    }
    EXPECT_EQ(disk().closeFile(input), FcbResult::ok);
  }
}

TEST_F(LinuxDiskRecords, RecordsReadBackWhatWasWrittenAcrossBufferBoundaries) {
  // About three buffers of reading (256 KiB) and twelve windows of writing (64 KiB).
  constexpr std::uint32_t records = 6000;
  FileControlBlock piece = fcbFor("DATA", "001");
  // 6000 records are 768000 bytes, not a multiple of 64 KiB, so the writing ends in a partly
  // filled window.
  writeWholeFile(piece, records);
  EXPECT_EQ(hostFile("DATA.001"), patternBytes(records));

  FileControlBlock input = fcbFor("DATA", "001");
  ASSERT_EQ(disk().openFile(input), FcbResult::ok);
  for (std::uint32_t n = 0; n < records; ++n) {
    ASSERT_EQ(readRecord(input, n), ReadStatus::fullRecord) << n;
    ASSERT_EQ(area, patternRecord(n)) << n;
  }
  // Jumps backwards and forwards around the edges: 32 records make 4 KiB, 2048 make 256 KiB and
  // 4096 make 512 KiB.
  for (std::uint32_t n : {5999U, 0U, 31U, 32U, 2047U, 2048U, 2049U, 4095U, 4096U, 700U}) {
    ASSERT_EQ(readRecord(input, n), ReadStatus::fullRecord) << n;
    EXPECT_EQ(area, patternRecord(n)) << n;
  }
  // Record 6000 would begin exactly at the file's length, so no partial record is reported.
  EXPECT_EQ(readRecord(input, records), ReadStatus::endOfFile);
}

TEST_F(LinuxDiskRecords, RecordsMayBeRewrittenOrLeaveGaps) {
  FileControlBlock piece = fcbFor("DATA", "001");
  ASSERT_EQ(disk().createFile(piece), FcbResult::ok);
  // Pairs of record number and pattern number. Record 600 lies beyond the first 64 KiB (512
  // records), so the later write to record 1 has to go back to an earlier window.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> writes = {
      {0, 0}, {1, 1}, {0, 50}, {3, 3}, {600, 600}, {1, 77}, {599, 599}};
  for (const auto& [record, pattern] : writes) {
    ASSERT_EQ(writeRecord(piece, record, patternRecord(pattern)), WriteStatus::written);
    EXPECT_EQ(piece.randomRecord, record);
  }
  // The host file is examined only after the close, as written records may still be in the buffer
  // until then.
  ASSERT_EQ(disk().closeFile(piece), FcbResult::ok);

  const auto bytes = hostFile("DATA.001");
  ASSERT_TRUE(bytes);
  // The highest record written sets the length, not the last one written, which is 599.
  ASSERT_EQ(bytes->size(), 601 * recordSize);
  const auto recordAt = [&bytes](std::uint32_t n) {
    Record record{};
    std::copy_n(bytes->begin() + static_cast<std::ptrdiff_t>(n * recordSize), recordSize,
                record.begin());
    return record;
  };
  EXPECT_EQ(recordAt(0), patternRecord(50));
  EXPECT_EQ(recordAt(1), patternRecord(77));
  // Records 2 and 4 were skipped over, and a gap must read as zeros.
  EXPECT_EQ(recordAt(2), Record{});
  EXPECT_EQ(recordAt(3), patternRecord(3));
  EXPECT_EQ(recordAt(4), Record{});
  EXPECT_EQ(recordAt(599), patternRecord(599));
  EXPECT_EQ(recordAt(600), patternRecord(600));
}

// What was read ahead is at hand, in whole records; nothing is for a record not read ahead, for
// a partial last record, or for a file with other handles on it or records waiting to go out.
TEST_F(LinuxDiskRecords, RecordsAtHandAreTheWholeRecordsReadAhead) {
  putHostFile("DATA.TXT", patternBytes(40) + "tail");
  FileControlBlock input = fcbFor("DATA", "TXT");
  ASSERT_EQ(disk().openFile(input), FcbResult::ok);
  std::vector<std::uint8_t> records(64 * recordSize);
  const auto atHand = [&](FileControlBlock& fcb, std::uint32_t number) {
    fcb.randomRecord = number;
    std::fill(records.begin(), records.end(), std::uint8_t{0});
    return disk().readRecordsAtHand(fcb, records);
  };
  const auto record = [&](std::size_t index) {
    Record bytes{};
    std::copy_n(records.begin() + static_cast<std::ptrdiff_t>(index * recordSize), recordSize,
                bytes.begin());
    return bytes;
  };
  EXPECT_EQ(atHand(input, 0), 0U);                          // nothing read yet
  ASSERT_EQ(readRecord(input, 0), ReadStatus::fullRecord);  // a page read ahead
  ASSERT_EQ(atHand(input, 1), 31U);
  EXPECT_EQ(record(0), patternRecord(1));
  EXPECT_EQ(record(30), patternRecord(31));
  EXPECT_EQ(atHand(input, 32), 0U);
  ASSERT_EQ(readRecord(input, 32), ReadStatus::fullRecord);  // the rest, to the end
  ASSERT_EQ(atHand(input, 33), 7U);
  EXPECT_EQ(record(6), patternRecord(39));
  EXPECT_EQ(atHand(input, 40), 0U);  // "tail", a partial record
  EXPECT_EQ(input.randomRecord, 40U);

  FileControlBlock again = fcbFor("DATA", "TXT");
  ASSERT_EQ(disk().openFile(again), FcbResult::ok);
  EXPECT_EQ(atHand(input, 33), 0U);  // two handles on one file: each record is read
  EXPECT_EQ(disk().closeFile(again), FcbResult::ok);

  FileControlBlock writer = fcbFor("DATA", "001");
  ASSERT_EQ(disk().createFile(writer), FcbResult::ok);
  for (std::uint32_t n = 0; n < 40; ++n) {
    ASSERT_EQ(writeRecord(writer, n, patternRecord(n)), WriteStatus::written);
  }
  ASSERT_EQ(readRecord(writer, 0), ReadStatus::fullRecord);
  EXPECT_EQ(atHand(writer, 1), 31U);
  ASSERT_EQ(writeRecord(writer, 40, patternRecord(40)), WriteStatus::written);
  EXPECT_EQ(atHand(writer, 1), 0U);  // a record waiting to go out
  EXPECT_EQ(disk().closeFile(writer), FcbResult::ok);
  EXPECT_EQ(disk().closeFile(input), FcbResult::ok);
}

// Records are taken at hand as far as the open window has room for them, each where a write
// would put it; a record anywhere else, a file with another handle on it, or a window with no
// room left is left to the write.
TEST_F(LinuxDiskRecords, RecordsTakenAtHandAreThoseTheWindowHasRoomFor) {
  constexpr std::uint32_t records = 2000;
  const std::string pattern = patternBytes(records);
  const auto atHand = [&](FileControlBlock& fcb, std::uint32_t from, std::uint32_t count) {
    fcb.randomRecord = from;
    return disk().writeRecordsAtHand(
        fcb, std::span(reinterpret_cast<const std::uint8_t*>(pattern.data()) + from * recordSize,
                       std::size_t{count} * recordSize));
  };
  FileControlBlock writer = fcbFor("DATA", "001");
  ASSERT_EQ(disk().createFile(writer), FcbResult::ok);
  EXPECT_EQ(atHand(writer, 0, 10), 0U);  // no window open yet
  std::uint32_t next = 0;
  ASSERT_EQ(writeRecord(writer, next++, patternRecord(0)), WriteStatus::written);
  EXPECT_EQ(atHand(writer, 5, 10), 0U);  // not the window's next record
  EXPECT_EQ(atHand(writer, 1, 3), 3U);
  next += 3;
  EXPECT_EQ(writer.randomRecord, 1U);  // the record number stays
  const std::size_t rest = atHand(writer, next, records - next);
  EXPECT_GT(rest, 0U);
  EXPECT_LT(rest, records - next);  // a window's room, not the whole file
  next += static_cast<std::uint32_t>(rest);
  EXPECT_EQ(atHand(writer, next, 10), 0U);  // the window is full
  ASSERT_EQ(writeRecord(writer, next, patternRecord(next)), WriteStatus::written);
  ++next;
  EXPECT_EQ(atHand(writer, next, 10), 10U);  // the write opened the next window
  next += 10;

  FileControlBlock reader = fcbFor("DATA", "001");
  ASSERT_EQ(disk().openFile(reader), FcbResult::ok);
  EXPECT_EQ(atHand(writer, next, 10), 0U);  // two handles on one file: each record is written
  EXPECT_EQ(disk().closeFile(reader), FcbResult::ok);
  while (next < records) {
    ASSERT_EQ(writeRecord(writer, next, patternRecord(next)), WriteStatus::written);
    ++next;
  }
  ASSERT_EQ(disk().closeFile(writer), FcbResult::ok);
  EXPECT_EQ(hostFile("DATA.001"), pattern);
}

TEST_F(LinuxDiskRecords, AFileBeingWrittenReadsWhatWasWrittenThroughAnyControlBlock) {
  FileControlBlock writer = fcbFor("DATA", "001");
  ASSERT_EQ(disk().createFile(writer), FcbResult::ok);
  for (std::uint32_t n = 0; n < 10; ++n) {
    ASSERT_EQ(writeRecord(writer, n, patternRecord(n)), WriteStatus::written);
  }
  // The lower-case name must reach the same file that the writer still holds open.
  FileControlBlock reader = fcbFor("data", "001");
  ASSERT_EQ(disk().openFile(reader), FcbResult::ok);
  ASSERT_EQ(readRecord(reader, 5), ReadStatus::fullRecord);
  EXPECT_EQ(area, patternRecord(5));

  // Written after the reader has read ahead.
  ASSERT_EQ(writeRecord(writer, 6, patternRecord(99)), WriteStatus::written);
  ASSERT_EQ(readRecord(reader, 6), ReadStatus::fullRecord);
  EXPECT_EQ(area, patternRecord(99));
  // This end of file must not stick: the same control block reads record 10 once the writer has
  // added it.
  EXPECT_EQ(readRecord(reader, 10), ReadStatus::endOfFile);
  ASSERT_EQ(writeRecord(writer, 10, patternRecord(10)), WriteStatus::written);
  ASSERT_EQ(readRecord(reader, 10), ReadStatus::fullRecord);
  EXPECT_EQ(area, patternRecord(10));

  // And through the writer's own control block.
  ASSERT_EQ(writeRecord(writer, 11, patternRecord(11)), WriteStatus::written);
  ASSERT_EQ(readRecord(writer, 11), ReadStatus::fullRecord);
  EXPECT_EQ(area, patternRecord(11));
  // The writer goes on where it was after reading.
  ASSERT_EQ(writeRecord(writer, 12, patternRecord(12)), WriteStatus::written);
  EXPECT_EQ(disk().closeFile(reader), FcbResult::ok);
  EXPECT_EQ(disk().closeFile(writer), FcbResult::ok);

  std::string expected = patternBytes(13);
  const Record rewritten = patternRecord(99);
  // Record 6 starts at byte 768; the other twelve records keep their first pattern.
  std::copy(rewritten.begin(), rewritten.end(), expected.begin() + 6 * recordSize);
  EXPECT_EQ(hostFile("DATA.001"), expected);
}

TEST_F(LinuxDiskRecords, AClosedFileKeepsNoSpaceBeyondItsData) {
  // Counts the space the file occupies, in the 512-byte units of `st_blocks`; its length would not
  // reveal space reserved past the end.
  const auto allocated = [this](std::string_view name) {
    struct stat status {};
    EXPECT_EQ(::stat(hostPath(name).c_str(), &status), 0);
    return static_cast<std::size_t>(status.st_blocks) * 512U;
  };
  writeWholeFile(fcbFor("SMALL"), 1);
  // The 16 KiB of slack allows for file system rounding, yet a whole 64 KiB window left allocated
  // would fail.
  EXPECT_LT(allocated("SMALL"), 16U * 1024U);
  writeWholeFile(fcbFor("LARGER"), 700);  // ends in the second buffer
  // The limit is 105984 bytes, below the 131072 of two full windows.
  EXPECT_LT(allocated("LARGER"), std::size_t{700} * recordSize + std::size_t{16} * 1024U);
}

TEST_F(LinuxDiskRecords, EachFileKeepsItsOwnRecordsWhileSeveralAreOpen) {
  FileControlBlock first = fcbFor("DATA", "001");
  FileControlBlock second = fcbFor("DATA", "002");
  ASSERT_EQ(disk().createFile(first), FcbResult::ok);
  ASSERT_EQ(disk().createFile(second), FcbResult::ok);
  // Alternating writes take both files past 64 KiB. The patterns differ by one, so a record
  // landing in the wrong file shows.
  for (std::uint32_t n = 0; n < 600; ++n) {
    ASSERT_EQ(writeRecord(first, n, patternRecord(n)), WriteStatus::written);
    ASSERT_EQ(writeRecord(second, n, patternRecord(n + 1)), WriteStatus::written);
  }
  ASSERT_EQ(disk().closeFile(first), FcbResult::ok);
  ASSERT_EQ(disk().closeFile(second), FcbResult::ok);
  EXPECT_EQ(hostFile("DATA.001"), patternBytes(600));
  // Dropping the first of 601 pattern records leaves patterns 1 to 600, as written to the second
  // file.
  EXPECT_EQ(hostFile("DATA.002"), patternBytes(601).substr(recordSize));
}

}  // namespace
}  // namespace kvelit::platform::linux_host::testing
