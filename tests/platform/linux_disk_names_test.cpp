// Names on drive C of the Linux host: how a file control block's name becomes a host name, the
// names the host cannot hold, matching regardless of case, and the drive letters.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "linux_disk_fixture.h"
#include "platform/linux/disk/disk_names.h"

namespace kvelit::platform::linux_host::testing {
namespace {

using ::testing::ElementsAre;

using LinuxDiskNames = LinuxDiskTest;

struct NameCase {
  std::string name;
  std::string extension;
  std::string hostName;  // empty: the host cannot hold it
};

TEST_F(LinuxDiskNames, CreateSpellsTheHostNameFromTheNameField) {
  const std::vector<NameCase> cases = {
      {"DATA", "TXT", "DATA.TXT"},
      {"data", "txt", "data.txt"},             // exactly as given
      {"ABCDEFGH", "IJK", "ABCDEFGH.IJK"},     // every byte used
      {"DATA", "", "DATA"},                    // no extension, no dot
      {"A B", "C", "A B.C"},                   // inner blanks stay
      {"X", "1 ", "X.1"},                      // trailing blanks of the extension go
      {"NUL:", "X", "NUL:.X"},                 // nothing else is special
      {"\x80\x81\xE1\xFE", "\x9B", "Çüß■.¢"},  // code page 437 as UTF-8
      {"\xFF\xB0", "", "\u00A0░"},             // FFh is the no-break space
      {"", "TXT", ".TXT"},                     // an empty name part
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hostName);
    FileControlBlock fcb = fcbFor(c.name, c.extension);
    ASSERT_EQ(disk().createFile(fcb), FcbResult::ok);
    ASSERT_EQ(disk().closeFile(fcb), FcbResult::ok);
    EXPECT_THAT(entries(), ElementsAre(c.hostName));
    fs::remove(hostPath(c.hostName));
  }
}

TEST_F(LinuxDiskNames, NamesTheHostCannotHoldAreNeverFoundNorMade) {
  fs::create_directory(hostPath("A"));
  putHostFile("A/B", "inside");
  const std::vector<FileControlBlock> names = {
      fcbFor("A/B"),                                                                  // a slash
      fcbFor("A", "/B"), fcbFor("../etc", "X"), fcbFor(std::string_view("A\0B", 3)),  // a zero byte
      fcbFor(".."),      fcbFor("."),
      fcbFor(""),  // all blanks
  };
  for (auto fcb : names) {
    SCOPED_TRACE(std::string(fcb.name.begin(), fcb.name.end()) + "." +
                 std::string(fcb.extension.begin(), fcb.extension.end()));
    EXPECT_EQ(disk().openFile(fcb), FcbResult::failed);
    EXPECT_EQ(disk().deleteFile(fcb), FcbResult::failed);
    EXPECT_EQ(disk().createFile(fcb), FcbResult::failed);
  }
  EXPECT_THAT(entries(), ElementsAre("A"));
  EXPECT_EQ(hostFile("A/B"), "inside");
}

TEST_F(LinuxDiskNames, CodePageCharactersRoundTripThroughTheHost) {
  FileControlBlock written = fcbFor("CAF\x90", "\x9C");  // CAFÉ.£
  writeWholeFile(written, 1);
  EXPECT_THAT(entries(), ElementsAre("CAFÉ.£"));

  putHostFile("ñandú.txt", "bird");
  FileControlBlock found = fcbFor(
      "\xA5"
      "AND\xA3",
      "TXT");  // ÑANDú.TXT
  ASSERT_EQ(disk().openFile(found), FcbResult::ok);
  ASSERT_EQ(readRecord(found, 0), ReadStatus::partialRecord);
  EXPECT_EQ(std::string(area.begin(), area.begin() + 4), "bird");
  EXPECT_EQ(disk().closeFile(found), FcbResult::ok);

  FileControlBlock again = fcbFor("caf\x82", "\x9C");  // café.£
  ASSERT_EQ(disk().openFile(again), FcbResult::ok);
  EXPECT_EQ(readRecord(again, 0), ReadStatus::fullRecord);
  EXPECT_EQ(area, patternRecord(0));
}

TEST_F(LinuxDiskNames, HostNamesOutsideTheCodePageMatchNothing) {
  putHostFile("日本.txt", "x");
  putHostFile("\xE9t\xE9.txt", "latin-1 bytes, not UTF-8");
  putHostFile("caf\xC3\x83\xC2\xA9.txt", "é encoded twice");
  putHostFile("data.txt", "found");
  for (auto fcb : {fcbFor("\xE9T\xE9", "TXT"), fcbFor("CAF\x82", "TXT")}) {
    EXPECT_EQ(disk().openFile(fcb), FcbResult::failed);
  }
  FileControlBlock data = fcbFor("DATA", "TXT");
  EXPECT_EQ(disk().openFile(data), FcbResult::ok);
}

TEST_F(LinuxDiskNames, OpenAndDeleteMatchRegardlessOfCaseAndCreateDoesNot) {
  putHostFile("data.txt", "lower");
  FileControlBlock input = fcbFor("DATA", "TXT");
  ASSERT_EQ(disk().openFile(input), FcbResult::ok);
  ASSERT_EQ(readRecord(input, 0), ReadStatus::partialRecord);
  EXPECT_EQ(std::string(area.begin(), area.begin() + 5), "lower");
  EXPECT_EQ(disk().closeFile(input), FcbResult::ok);

  // Delete takes only what this disk made; the other program's file stays.
  FileControlBlock piece = fcbFor("Data", "Txt");
  EXPECT_EQ(disk().deleteFile(piece), FcbResult::failed);
  writeWholeFile(piece, 1);
  EXPECT_THAT(entries(), ElementsAre("Data.Txt", "data.txt"));
  FileControlBlock again = fcbFor("DATA", "TXT");
  ASSERT_EQ(disk().deleteFile(again), FcbResult::ok);
  EXPECT_THAT(entries(), ElementsAre("data.txt"));
  EXPECT_EQ(hostFile("data.txt"), "lower");
}

TEST_F(LinuxDiskNames, CodePageLettersMatchTheirOtherCase) {
  putHostFile("ÇÜÉÄÅÆÖÑ.txt", "capitals");
  FileControlBlock fcb = fcbFor("\x87\x81\x82\x84\x86\x91\x94\xA4", "txt");  // çüéäåæöñ
  EXPECT_EQ(disk().openFile(fcb), FcbResult::ok);
  // Letters without a partner of the other case match only themselves.
  putHostFile("á.txt", "small a acute");
  FileControlBlock other = fcbFor("A", "TXT");
  EXPECT_EQ(disk().openFile(other), FcbResult::failed);
}

TEST_F(LinuxDiskNames, SeveralMatchesPreferTheExactSpellingThenTheFirstInByteOrder) {
  putHostFile("data.txt", "3");
  putHostFile("Data.txt", "2");
  putHostFile("dATA.TXT", "4");
  const auto contentOpenedAs = [this](std::string_view name) {
    FileControlBlock fcb = fcbFor(name, "txt");
    EXPECT_EQ(disk().openFile(fcb), FcbResult::ok);
    EXPECT_EQ(readRecord(fcb, 0), ReadStatus::partialRecord);
    disk().closeFile(fcb);
    return static_cast<char>(area[0]);
  };
  EXPECT_EQ(contentOpenedAs("data"), '3');  // exact
  EXPECT_EQ(contentOpenedAs("DATA"), '2');  // "Data.txt" < "dATA.TXT" < "data.txt"
  putHostFile("DATA.TXT", "1");
  EXPECT_EQ(contentOpenedAs("dAtA"), '1');

  // Of the disk's own files, delete takes the exact spelling, then the first in byte order.
  writeWholeFile(fcbFor("data", "001"), 1);
  writeWholeFile(fcbFor("Data", "001"), 1);
  writeWholeFile(fcbFor("dATA", "001"), 1);
  FileControlBlock doomed = fcbFor("dATA", "001");
  ASSERT_EQ(disk().deleteFile(doomed), FcbResult::ok);
  FileControlBlock next = fcbFor("DATA", "001");
  ASSERT_EQ(disk().deleteFile(next), FcbResult::ok);
  EXPECT_THAT(entries(), ElementsAre("DATA.TXT", "Data.txt", "dATA.TXT", "data.001", "data.txt"));
}

TEST_F(LinuxDiskNames, OnlyDriveCHoldsFiles) {
  EXPECT_EQ(disk().getCurrentDrive(), 2);
  putHostFile("DATA.TXT", "here");
  for (const std::uint8_t drive : std::array<std::uint8_t, 2>{0, 3}) {
    FileControlBlock fcb = fcbFor("DATA", "TXT", drive);
    EXPECT_EQ(disk().openFile(fcb), FcbResult::ok) << int{drive};
    EXPECT_EQ(disk().closeFile(fcb), FcbResult::ok);
  }
  for (const std::uint8_t drive : std::array<std::uint8_t, 4>{1, 2, 4, 25}) {
    SCOPED_TRACE(int{drive});
    FileControlBlock fcb = fcbFor("DATA", "TXT", drive);
    EXPECT_EQ(disk().openFile(fcb), FcbResult::failed);
    EXPECT_EQ(disk().deleteFile(fcb), FcbResult::failed);
    FileControlBlock piece = fcbFor("DATA", "001", drive);
    EXPECT_EQ(disk().createFile(piece), FcbResult::failed);
  }
  EXPECT_THAT(entries(), ElementsAre("DATA.TXT"));
}

// Outside a UTF-8 locale the host names are in the locale's character set, as every other
// program there spells them; a character the set lacks makes a name the host cannot hold, and
// a host name reads back only as the one DOS name that spells it.
TEST(HostNameCharsets, NamesAreSpeltInTheLocalesSetAndReadBackTheOneWay) {
  struct Case {
    const char* codeset;
    std::string dos;                  // name part, then ".TXT"
    std::optional<std::string> host;  // nothing: the set lacks a character
  };
  const std::vector<Case> cases = {
      {"UTF-8", "\x82T\x82", "\xC3\xA9T\xC3\xA9.TXT"},
      {"ISO-8859-1", "\x82T\x82", "\xE9T\xE9.TXT"},
      {"ISO-8859-1", "\x80\x81\xE1\xFF", "\xC7\xFC\xDF\xA0.TXT"},
      {"ISO-8859-1", "A\xB0", std::nullopt},  // no shade in Latin-1
      {"KOI8-R", "\xB0\xC4", "\x90\x80.TXT"},
      {"KOI8-R", "\x82", std::nullopt},  // no e acute in KOI8-R
      {"GB18030", "\x82", "\xA8\xA6.TXT"},
      // The C locale holds none of these characters: names keep the UTF-8 spelling.
      {"ANSI_X3.4-1968", "\x82", "\xC3\xA9.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codeset) + " " + c.dos);
    const HostNameCharset charset(c.codeset);
    const auto name = diskName(fcbFor(c.dos, "TXT"), charset);
    ASSERT_EQ(name.has_value(), c.host.has_value());
    if (!c.host) {
      continue;
    }
    EXPECT_EQ(name->host, *c.host);
    EXPECT_EQ(name->dos, c.dos + ".TXT");
    EXPECT_EQ(dosNameOf(*c.host, charset), c.dos + ".TXT");
  }
}

TEST(HostNameCharsets, HostNamesThatAreNoNameOfTheSetHaveNoDosName) {
  const HostNameCharset latin1("ISO-8859-1");
  EXPECT_EQ(dosNameOf("\xC3\xA9.TXT", latin1), std::nullopt) << "A tilde is no PC character";
  EXPECT_EQ(dosNameOf("\xE9.TXT", latin1), "\x82.TXT");
  const HostNameCharset utf8("UTF-8");
  EXPECT_EQ(dosNameOf("\xE9.TXT", utf8), std::nullopt) << "no UTF-8";
  EXPECT_EQ(dosNameOf("\xC3\xA9.TXT", utf8), "\x82.TXT");
  const HostNameCharset gb18030("GB18030");
  EXPECT_EQ(dosNameOf("\xA8\xA6\xA8", gb18030), std::nullopt) << "cut short";
}

}  // namespace
}  // namespace kvelit::platform::linux_host::testing
