// Keys as the real program reads them in a terminal: Alt with a letter, a key sequence that
// arrives in two reads, keys typed before the program starts, and text in the locale's
// character set.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include "split_files.h"
#include "tmux_session.h"

namespace kvelit::e2e {
namespace {

const std::string namePrompt = "Please enter the file name (without extension):";
const std::string extensionPrompt = "Please enter the file extension:";

class TerminalKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmuxAvailable()) {
      GTEST_SKIP() << "tmux is not installed: no end-to-end runs";
    }
  }

  // Starts the program with a small DOS text file `name` in its folder.
  void startWith(const std::string& name) {
    run.workDirectory().write(name, "one line\r\n\x1a");
    run.start();
    ASSERT_TRUE(run.screen().waitForText(namePrompt)) << run.screen().screenText();
  }

  // The file was split: its first piece is there and the dialogue asks for the next name.
  void expectSplit(const std::string& firstPiece) {
    EXPECT_TRUE(waitUntil([&] { return run.workDirectory().read(firstPiece).has_value(); }))
        << run.screen().screenText();
    EXPECT_TRUE(run.screen().waitForText("If no file name is provided, the program will end."))
        << run.screen().screenText();
  }

  KvelitRun run;
};

TEST_F(TerminalKeys, AltWithALetterIsRefusedAndTheTypedTextStays) {
  startWith("DATA.TXT");
  auto& screen = run.screen();
  screen.typeText("DATA");
  ASSERT_TRUE(screen.waitForText(namePrompt + " DATA")) << screen.screenText();
  screen.sendKeys({"M-x"});  // Esc and x in one write, as a terminal sends Alt-x
  screen.typeText("Z");
  ASSERT_TRUE(screen.waitForText(namePrompt + " DATAZ")) << screen.screenText();
  screen.sendKeys({"BSpace", "Enter"});
  ASSERT_TRUE(screen.waitForText(extensionPrompt)) << screen.screenText();
}

TEST_F(TerminalKeys, ALoneEscActsWithoutWaitingForAnotherKey) {
  startWith("DATA.TXT");
  auto& screen = run.screen();
  screen.typeText("ABC");
  ASSERT_TRUE(screen.waitForText(namePrompt + " ABC")) << screen.screenText();
  screen.sendKeys({"Escape"});
  ASSERT_TRUE(waitUntil([&] {
    const auto rows = screen.capture();
    return rows.size() > 15 && rows[15] == namePrompt;
  })) << screen.screenText();
  screen.typeText("D");  // typed after the Esc has acted: a letter, not Alt with it
  ASSERT_TRUE(screen.waitForText(namePrompt + " D")) << screen.screenText();
}

TEST_F(TerminalKeys, AKeySequenceSplitAcrossReadsIsOneKey) {
  startWith("DATA.TXT");
  auto& screen = run.screen();
  // Left arrow as a slow link delivers it: Esc and "[", a pause of 40 ms or more, then "D". The
  // program must take it as one key if the whole came within its wait of 100 ms; a loaded
  // machine may stretch the pause beyond, and then the attempt does not count.
  for (int attempt = 0; attempt < 5; ++attempt) {
    screen.sendKeys({"Escape"});
    ASSERT_TRUE(waitUntil([&] {
      const auto rows = screen.capture();
      return rows.size() > 15 && rows[15] == namePrompt;
    })) << screen.screenText();
    screen.typeText("ABC");
    ASSERT_TRUE(screen.waitForText(namePrompt + " ABC")) << screen.screenText();
    const auto took = screen.sendBytesWithPause("\x1b[", 40ms, "D");
    screen.typeText("X");  // overwrites the C
    if (took < 90ms) {
      ASSERT_TRUE(screen.waitForText(namePrompt + " ABX")) << screen.screenText();
      return;
    }
  }
  GTEST_SKIP() << "the machine is too busy to send a sequence in two parts within 100 ms";
}

TEST_F(TerminalKeys, KeysTypedBeforeTheProgramStartsKeepTheirMeaning) {
  run.workDirectory().write("DATA.TXT", "one line\r\n\x1a");
  run.holdUntilReleased();
  run.start();
  ASSERT_TRUE(run.waitUntilHeld());
  auto& screen = run.screen();
  // The terminal is still in the shell's modes: it echoes the keys and turns Enter into LF.
  screen.typeText("DATA");
  screen.sendKeys({"Enter"});
  screen.typeText("TXT");
  screen.sendKeys({"Enter"});
  ASSERT_TRUE(screen.waitForText("TXT")) << screen.screenText();
  run.release();
  expectSplit("DATA.001");
}

TEST_F(TerminalKeys, InTheCLocaleACharacterOutsideAsciiIsRefused) {
  run.setEnvironment({"LANG=C"});
  startWith("DATA.TXT");
  auto& screen = run.screen();
  // A terminal that sends UTF-8 anyway: neither byte of the e acute is a character of ASCII,
  // so both are refused and the name stays DATA.
  screen.typeText("DA");
  screen.sendBytes("\xc3\xa9");
  screen.typeText("TA");
  screen.sendKeys({"Enter"});
  ASSERT_TRUE(screen.waitForText(extensionPrompt)) << screen.screenText();
  screen.typeText("TXT");
  screen.sendKeys({"Enter"});
  expectSplit("DATA.001");
}

TEST_F(TerminalKeys, InAUtf8LocaleTypedTextFindsItsFileAndOtherCharactersAreRefused) {
  run.setEnvironment({"LANG=C.UTF-8"});
  startWith("\xc3\xa9T\xc3\xa9.TXT");  // "eTe" with acute accents
  auto& screen = run.screen();
  // The CJK character has no PC code: refused, and the name is typed on around it.
  screen.typeText("\xc3\xa9T\xe4\xb8\xad\xc3\xa9");
  screen.sendKeys({"Enter"});
  ASSERT_TRUE(screen.waitForText(extensionPrompt)) << screen.screenText();
  screen.typeText("TXT");
  screen.sendKeys({"Enter"});
  expectSplit("\xc3\xa9T\xc3\xa9.001");
}

// xterm's requests about its Alt setting (metaSendsEscape, private mode 1036) in `output`, in
// order: s for the setting saved, h for Alt asked to send an escape first, r for the setting
// given back.
std::string altRequests(const std::string& output) {
  constexpr std::string_view prefix = "\x1b[?1036";
  std::string requests;
  for (auto at = output.find(prefix); at != std::string::npos; at = output.find(prefix, at + 1)) {
    if (at + prefix.size() < output.size()) {
      requests += output[at + prefix.size()];
    }
  }
  return requests;
}

struct AltWayOut {
  const char* name;
  const char* term;  // as the program sees it; the empty text for tmux's own
  void (*end)(KvelitRun& run);
  int status;
  const char* requests;
};

class AltSetting : public ::testing::TestWithParam<AltWayOut> {};

// With xterm's defaults Alt with a letter arrives as a Latin-1 letter, which the line would
// take; while the program runs the terminal is asked to send Alt as an escape before the key,
// and every way out gives the terminal's own setting back.
TEST_P(AltSetting, IsAskedForWhileTheProgramRunsAndGivenBackAtItsEnd) {
  if (!tmuxAvailable()) {
    GTEST_SKIP() << "tmux is not installed: no end-to-end runs";
  }
  const AltWayOut& way = GetParam();
  KvelitRun run;
  if (*way.term != '\0') {
    run.setLauncher({"env", std::string("TERM=") + way.term});
  }
  run.start();
  ASSERT_TRUE(run.screen().waitForText(namePrompt)) << run.screen().screenText();
  ASSERT_TRUE(waitUntil([&] { return run.programPid().has_value(); }));
  if (*way.requests != '\0') {
    const std::string output = run.output();
    EXPECT_EQ(altRequests(output), "sh");
    EXPECT_LT(output.find("\x1b[?1036h"), output.find(namePrompt)) << "before the first prompt";
  }
  way.end(run);
  ASSERT_TRUE(run.waitForEnd()) << run.screen().screenText();
  EXPECT_EQ(run.exitStatus(), way.status);
  EXPECT_EQ(altRequests(run.output()), way.requests);
  EXPECT_EQ(run.modesAfter(), run.modesBefore());
}

void typeAnEmptyName(KvelitRun& run) {
  run.screen().sendKeys({"Enter"});
}

void pressTheBreakKey(KvelitRun& run) {
  run.screen().sendKeys({"C-c"});
}

void failOnADriveThatIsNot(KvelitRun& run) {
  run.screen().typeText("Z:DATA");
  run.screen().sendKeys({"Enter"});
  ASSERT_TRUE(run.screen().waitForText(extensionPrompt)) << run.screen().screenText();
  run.screen().typeText("TXT");
  run.screen().sendKeys({"Enter"});
}

void terminate(KvelitRun& run) {
  ASSERT_TRUE(run.signalProgram(SIGTERM));
}

void crash(KvelitRun& run) {
  ASSERT_TRUE(run.signalProgram(SIGSEGV));
}

// A stop gives the setting back to the shell; on continuing it is saved and asked for again.
void stopAndContinue(KvelitRun& run) {
  ASSERT_TRUE(run.signalProgram(SIGTSTP));
  ASSERT_TRUE(waitUntil([&] { return altRequests(run.output()) == "shr"; }))
      << altRequests(run.output());
  ASSERT_TRUE(run.signalProgram(SIGCONT));
  ASSERT_TRUE(waitUntil([&] { return altRequests(run.output()) == "shrsh"; }))
      << altRequests(run.output());
  run.screen().sendKeys({"C-c"});
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, AltSetting,
    ::testing::Values(AltWayOut{"EmptyName", "xterm", typeAnEmptyName, 0, "shr"},
                      AltWayOut{"BreakKey", "xterm-256color", pressTheBreakKey, 0, "shr"},
                      AltWayOut{"Failure", "xterm", failOnADriveThatIsNot, 1, "shr"},
                      AltWayOut{"Termination", "xterm", terminate, 128 + SIGTERM, "shr"},
                      AltWayOut{"Crash", "xterm", crash, 128 + SIGSEGV, "shr"},
                      AltWayOut{"StopAndContinue", "xterm", stopAndContinue, 0, "shrshr"},
                      // tmux's own terminal has no meta mode: nothing is asked of it.
                      AltWayOut{"TerminalWithoutMetaMode", "", typeAnEmptyName, 0, ""}),
    [](const ::testing::TestParamInfo<AltWayOut>& param) { return std::string(param.param.name); });

TEST(KeysThroughAPipe, TextIsReadInTheLocalesCharacterSet) {
  TemporaryDirectory folder;
  folder.write("\xc3\xa9.TXT", "one line\r\n\x1a");
  const auto result =
      runShell(folder.path(), "printf '\\303\\251\\nTXT\\n\\n' | LANG=C.UTF-8 " +
                                  std::string("LC_ALL= LC_CTYPE= ") + shellWord(KVELIT_BINARY));
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "\xc3\xa9.001")) << result.output;
}

// Outside a UTF-8 locale, names on disk are in the locale's character set: a typed e acute
// finds and makes the names with its one ISO-8859-1 byte, not with the two bytes of UTF-8. The
// locale is made for the test in a folder of its own, where the system has localedef.
TEST(KeysThroughAPipe, OutsideAUtf8LocaleNamesOnDiskAreInTheLocalesSet) {
  TemporaryDirectory locales;
  const std::string localePath = shellWord(locales.path().string());
  const auto made = runShell(locales.path(), "localedef -i en_US -f ISO-8859-1 " + localePath +
                                                 "/en_US.ISO-8859-1 2>&1 && LOCPATH=" + localePath +
                                                 " LC_ALL=en_US.ISO-8859-1 locale charmap 2>&1");
  if (made.status != 0 || made.output.find("ISO-8859-1") == std::string::npos) {
    GTEST_SKIP() << "no ISO-8859-1 locale could be made here (localedef): " << made.output;
  }
  // glibc's newlocale keeps the list it makes of LOCPATH for good: in a sanitized build that
  // one allocation is no leak of the program's.
  locales.write("leaks.supp", "leak:__argz_add_sep\n");
  TemporaryDirectory folder;
  folder.write("\xe9T\xe9.TXT", "one line\r\n\x1a");
  const auto result = runShell(
      folder.path(), "printf '\\351T\\351\\nTXT\\n\\n' | LSAN_OPTIONS=suppressions=" + localePath +
                         "/leaks.supp LOCPATH=" + localePath +
                         " LANG=en_US.ISO-8859-1 LC_ALL= LC_CTYPE= " + shellWord(KVELIT_BINARY));
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("Creating \xe9T\xe9.001"), std::string::npos) << result.output;
  EXPECT_EQ(folder.fileNames(), (std::vector<std::string>{"\xe9T\xe9.001", "\xe9T\xe9.TXT"}));
}

TEST(KeysThroughAPipe, AZeroByteIsARefusedKeyAndNoPrefixOfTheNext) {
  TemporaryDirectory folder;
  folder.write("DATA.TXT", "one line\r\n\x1a");
  // Were the zero byte a prefix, it would swallow the A and the name would be DTA.
  const auto result =
      runShell(folder.path(), "printf 'D\\000ATA\\nTXT\\n\\n' | " + shellWord(KVELIT_BINARY));
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "DATA.001")) << result.output;
}

}  // namespace
}  // namespace kvelit::e2e
