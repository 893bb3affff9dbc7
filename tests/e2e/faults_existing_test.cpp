// Entries that stand under a piece's name but cannot be read as a piece: a file the user may
// not read, a probe that fails for want of descriptors, links that lead nowhere or to no file.
// None of them is ever taken for a free number: each stays exactly as it was, with its mode
// and its link target, nothing is made where a link leads, and the terminal is given back.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "faults_fixture.h"
#include "other_user.h"

namespace kvelit::e2e::faults {
namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = nobodyId;

// Everything that can be seen of an entry without changing it.
struct Seen {
  bool exists = false;
  mode_t mode = 0;
  uid_t owner = 0;
  ino_t inode = 0;
  std::string linkTarget;
  std::optional<std::string> bytes;  // a regular file's
  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* out) {
  *out << (s.exists ? "" : "missing, ") << "mode " << std::oct << s.mode << std::dec << ", owner "
       << s.owner << ", inode " << s.inode << ", link '" << s.linkTarget << "', "
       << (s.bytes ? std::to_string(s.bytes->size()) + " bytes" : "no bytes");
}

Seen seen(const fs::path& path) {
  Seen entry;
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    return entry;
  }
  entry.exists = true;
  entry.mode = status.st_mode;
  entry.owner = status.st_uid;
  entry.inode = status.st_ino;
  if (S_ISLNK(status.st_mode)) {
    entry.linkTarget = fs::read_symlink(path).string();
  } else if (S_ISREG(status.st_mode)) {
    entry.bytes = readFile(path);
  }
  return entry;
}

// Every entry of a directory, as seen.
std::map<std::string, Seen> everythingIn(const fs::path& directory) {
  std::map<std::string, Seen> all;
  for (const auto& entry : fs::directory_iterator(directory)) {
    all[entry.path().filename().string()] = seen(entry.path());
  }
  return all;
}

// Three pieces' worth of lines.
const Input& smallInput() {
  static const Input input = generatedInput(70 * kib);
  return input;
}

class ExistingEntries : public RealProgramTest {
 protected:
  // Starts a split of DATA.TXT with the empty name typed ahead, should it end well, and waits
  // for its end: a piece name that is taken by something the program may not read ends the
  // run as a failure, told.
  void splitAndFail(KvelitRun& which, const std::string& base = "DATA") {
    which.start();
    startSplit(which, base, "TXT");
    which.screen().sendKeys({"Enter"});
    expectCleanEnd(which, 1);
    EXPECT_EQ(rowsShowing(which, "Path/File access error"), 1) << which.screen().screenText();
  }
};

// --- a file the user may not read ---

struct UnreadableCase {
  const char* name;
  uid_t owner;
  mode_t mode;
};

void PrintTo(const UnreadableCase& c, std::ostream* out) {
  *out << c.name;
}

class UnreadablePiece : public ExistingEntries,
                        public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadablePiece, AsAnOrdinaryUserStaysAsItWasAndNothingIsWritten) {
  std::string whyNot;
  const auto program = programForNobody(&whyNot);
  if (!program) {
    GTEST_SKIP() << whyNot;
  }
  // A directory the user owns and may write: deleting the entry would be allowed.
  ASSERT_EQ(::chown(work().c_str(), nobody, nobody), 0);
  run.workDirectory().write("DATA.TXT", smallInput().text);
  ASSERT_EQ(::chmod((work() / "DATA.TXT").c_str(), 0644), 0);
  run.workDirectory().write("DATA.001", "an older piece that may not be read\r\n\x1a");
  ASSERT_EQ(::chown((work() / "DATA.001").c_str(), GetParam().owner, GetParam().owner), 0);
  ASSERT_EQ(::chmod((work() / "DATA.001").c_str(), GetParam().mode), 0);
  const auto before = everythingIn(work());

  run.setProgram(*program);
  run.setLauncher(asNobody());
  splitAndFail(run);

  EXPECT_EQ(everythingIn(work()), before) << "an entry was changed, removed or added";
  EXPECT_EQ(rowsShowing(run, "Creating"), 0) << run.screen().screenText();
  EXPECT_EQ(rowsShowing(run, "File not found"), 0) << run.screen().screenText();
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnreadablePiece,
                         ::testing::Values(UnreadableCase{"OwnFileOfMode000", nobody, 0},
                                           UnreadableCase{"RootsFileOfMode600", 0, 0600}),
                         [](const ::testing::TestParamInfo<UnreadableCase>& param) {
                           return std::string(param.param.name);
                         });

// --- a probe that fails for want of descriptors ---

// Runs at several limits at once, around the one that lets the input open but not the probe:
// whatever the limit, the old piece stays, and what the run writes is complete.
TEST_F(ExistingEntries, TooFewDescriptorsNeverTakeAnExistingPieceForAFreeNumber) {
  const std::string oldPiece = "an older piece\r\n\x1a";
  std::vector<std::unique_ptr<KvelitRun>> runs;
  for (int limit = 5; limit <= 12; ++limit) {
    auto& one = runs.emplace_back(std::make_unique<KvelitRun>());
    one->workDirectory().write("BIG1.TXT", smallInput().text);
    one->workDirectory().write("BIG1.001", oldPiece);
    one->setLauncher({"prlimit", "--nofile=" + std::to_string(limit)});
    one->start();
  }
  // At the lowest limits the program may not get as far as its first prompt (what it then
  // leaves of the terminal is another matter); the old piece must stay all the same.
  std::vector<bool> prompted;
  for (auto& one : runs) {
    ASSERT_TRUE(waitUntil([&one] {
      return one->screen().screenContains(namePrompt) || one->exitStatus().has_value();
    })) << one->screen().screenText();
    prompted.push_back(!one->exitStatus().has_value());
    if (prompted.back()) {
      startSplit(*one, "BIG1", "TXT");
      one->screen().sendKeys({"Enter"});
    }
  }
  ASSERT_GE(std::count(prompted.begin(), prompted.end(), true), 4) << "too few runs started";
  const auto expected = pieceTexts(smallInput().lines);
  int limit = 5;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    auto& one = runs[r];
    SCOPED_TRACE("descriptors " + std::to_string(limit++));
    ASSERT_TRUE(one->waitForEnd(180s)) << one->screen().screenText();
    // A sanitizer's check of memory needs descriptors of its own: with none left it reports a
    // fault that is none and stops the program where it stands. Such a run proves only what
    // stays on the disk.
    const bool stoppedBySanitizer = one->screen().screenContains("runtime error") ||
                                    one->screen().screenContains("invalid vptr") ||
                                    one->screen().screenContains("Sanitizer");
    if (prompted[r] && !stoppedBySanitizer) {
      expectTerminalRestoredAtEnd(*one);
    }
    const fs::path directory = one->workDirectory().path();
    EXPECT_EQ(readFile(directory / "BIG1.001"), oldPiece);
    EXPECT_EQ(readFile(directory / "BIG1.TXT"), smallInput().text);
    // Pieces, if any, from 002 on: complete and in order.
    std::vector<std::string> pieces;
    while (auto bytes =
               readFile(directory / pieceName(static_cast<int>(pieces.size()) + 2, "BIG1"))) {
      pieces.push_back(std::move(*bytes));
    }
    expectPiecesSoFar(pieces, expected, false);
    EXPECT_EQ(one->workDirectory().fileNames().size(), pieces.size() + 2) << "a stray entry";
  }
}

// --- links named like a piece ---

struct LinkCase {
  const char* name;
  // The link's target, from the directory where the links may lead.
  std::string (*target)(const fs::path& elsewhere);
};

void PrintTo(const LinkCase& c, std::ostream* out) {
  *out << c.name;
}

class LinkNamedLikeAPiece : public ExistingEntries,
                            public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkNamedLikeAPiece, StaysAsItWasAndNothingIsMadeWhereItLeads) {
  TemporaryDirectory elsewhere;
  elsewhere.write("KEEP.TXT", "precious\r\n");
  fs::create_directory(elsewhere.path() / "SUB");
  run.workDirectory().write("DATA.TXT", smallInput().text);
  fs::create_symlink(GetParam().target(elsewhere.path()), work() / "DATA.001");
  const auto before = everythingIn(work());
  const auto outsideBefore = everythingIn(elsewhere.path());
  const Seen nullDevice = seen("/dev/null");

  splitAndFail(run);

  EXPECT_EQ(everythingIn(work()), before) << "an entry was changed, removed or added";
  EXPECT_EQ(everythingIn(elsewhere.path()), outsideBefore) << "something changed where it led";
  EXPECT_TRUE(fs::is_empty(elsewhere.path() / "SUB"));
  EXPECT_EQ(seen("/dev/null"), nullDevice);
  EXPECT_EQ(rowsShowing(run, "Creating"), 0) << run.screen().screenText();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LinkNamedLikeAPiece,
    ::testing::Values(
        LinkCase{"Loop", [](const fs::path&) { return std::string("DATA.001"); }},
        LinkCase{"ToADirectory", [](const fs::path& e) { return (e / "SUB").string(); }},
        LinkCase{"ToDevNull", [](const fs::path&) { return std::string("/dev/null"); }},
        LinkCase{"Dangling", [](const fs::path& e) { return (e / "MADE.TXT").string(); }}),
    [](const ::testing::TestParamInfo<LinkCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kvelit::e2e::faults
