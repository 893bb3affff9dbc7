// The screen as lines of text for output that cannot be drawn on: rows as they scroll off,
// then the last screen; with someone typing, the prompt at each key wait, nothing twice.

#include "platform/linux/terminal/screen_transcript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvelit::platform::linux_host {
namespace {

// Text along one row, written into the page as the program writes its text.
void put(ScreenModel& screen, int row, int column, std::string_view text) {
  bool changed = false;
  const TextPage page = screen.textPage(changed);
  VideoCell* cell = page.cells + static_cast<std::size_t>(row) * page.rowStride +
                    static_cast<std::size_t>(column);
  for (const char code : text) {
    *cell++ = VideoCell{static_cast<std::uint8_t>(code), 0x1F};
  }
}

// The screen's own scroll, told to the transcript first as the terminal host does.
void scroll(ScreenModel& screen, ScreenTranscript& transcript, std::string& sink) {
  transcript.scrolledOff(screen.row(0), sink);
  screen.scrollUp(1, 0x1F, 0, 0, lastScrollingRow, screen.columns() - 1);
}

TEST(ScreenTranscript, LastScreenRowsWithoutTrailingBlanksOrTheBlankRowsAtTheEnd) {
  ScreenModel screen;
  put(screen, 0, 0, "Title   ");
  put(screen, 2, 3,
      std::string("a\x00"
                  "b",
                  3));
  put(screen, 3, 0, "\x01\xc4");
  screen.setCursorPosition(24, 0);
  screen.write(0, 0x1F, 80);  // row 25 of code 0, as the program's clear leaves it
  ScreenTranscript transcript;
  std::string text;
  transcript.finish(screen, text);
  EXPECT_EQ(text, "Title\n\n   a b\n\xe2\x98\xba\xe2\x94\x80\n");

  std::string blank;
  ScreenTranscript().finish(ScreenModel{}, blank);
  EXPECT_EQ(blank, "");
}

TEST(ScreenTranscript, EveryRowAsItScrollsOffThenTheLastScreen) {
  ScreenModel screen;
  put(screen, 0, 0, "first");
  put(screen, 2, 0, "third");
  ScreenTranscript transcript;
  std::string text;
  scroll(screen, transcript, text);
  EXPECT_EQ(text, "first\n") << "written when it leaves";
  scroll(screen, transcript, text);
  EXPECT_EQ(text, "first\n\n") << "a blank row is an empty line";
  put(screen, 23, 0, "last");
  transcript.finish(screen, text);
  EXPECT_EQ(text, "first\n\nthird\n" + std::string(22, '\n') + "last\n");
}

TEST(ScreenTranscript, InTheLocalesCharacterSet) {
  ScreenModel screen;
  put(screen, 0, 0, "\xc9\xcd\x82");  // a box corner, a double line, e acute
  std::string ascii;
  ScreenTranscript(LocaleCharset("ANSI_X3.4-1968")).finish(screen, ascii);
  EXPECT_EQ(ascii, "+=e\n");
  std::string latin1;
  ScreenTranscript(LocaleCharset("ISO-8859-1")).finish(screen, latin1);
  EXPECT_EQ(latin1, "+=\xe9\n");
}

// Rows are written a run of cells at a time: a full row of glyphs of three bytes each, and one
// that mixes them with ASCII and blanks, come out whole after what the output held.
TEST(ScreenTranscript, FullRowsOfGlyphsOfSeveralBytesComeOutWhole) {
  ScreenModel screen;
  put(screen, 0, 0, std::string(80, '\xc4'));  // a single line, U+2500
  put(screen, 1, 0, "x\xc4 \x02y");
  put(screen, 1, 79, "\xdb");  // a full block, U+2588, in the last column
  ScreenTranscript transcript;
  std::string text = "before\n";
  scroll(screen, transcript, text);
  scroll(screen, transcript, text);
  std::string line;
  for (int column = 0; column < 80; ++column) {
    line += "\xe2\x94\x80";
  }
  const std::string mixed = "x\xe2\x94\x80 \xe2\x98\xbby" + std::string(74, ' ') + "\xe2\x96\x88";
  EXPECT_EQ(text, "before\n" + line + "\n" + mixed + "\n");
}

TEST(ScreenTranscript, WithSomeoneTypingEachKeyWaitShowsThePromptAndNothingTwice) {
  ScreenModel screen;
  ScreenTranscript transcript(LocaleCharset{}, true);
  std::string text;
  put(screen, 0, 0, "Banner");
  put(screen, 1, 0, "Name: ");
  screen.setCursorPosition(1, 6);
  transcript.keyWait(screen, text);
  EXPECT_EQ(text, "Banner\nName: ");
  put(screen, 1, 6, "DA");
  screen.setCursorPosition(1, 8);
  transcript.keyWait(screen, text);
  EXPECT_EQ(text, "Banner\nName: DA") << "the echo of what is typed";
  transcript.keyWait(screen, text);
  EXPECT_EQ(text, "Banner\nName: DA") << "nothing new";

  put(screen, 2, 0, "Creating");
  scroll(screen, transcript, text);  // the banner, written already
  EXPECT_EQ(text, "Banner\nName: DA");
  scroll(screen, transcript, text);  // the row begun: its end
  EXPECT_EQ(text, "Banner\nName: DA\n");
  transcript.finish(screen, text);
  EXPECT_EQ(text, "Banner\nName: DA\nCreating\n");
}

// On a terminal without cursor addressing the row being typed is written again whenever an
// edit changed what it shows, so the row always reads as the line the program will use: the
// keys of one line, and what each key wait writes after it.
TEST(ScreenTranscript, OnATerminalTheEditedRowIsShownAsTheScreenHasIt) {
  struct Edit {
    const char* key;
    std::string typed;  // the line after the key
    int cursor;         // the cursor's column in it
    std::string written;
  };
  const std::vector<Edit> edits = {
      {"A, B", "AB", 2, "AB"},
      {"Left", "AB", 1, "\b"},
      {"X over the B", "AX", 2, "X"},
      {"Backspace", "A", 1, "\rName: A \b"},
      {"C, D", "ACD", 3, "CD"},
      {"Left, Left", "ACD", 1, "\b\b"},
      {"Ins, Y", "AYCD", 2, "YCD\b\b"},
      {"Del", "AYD", 2, "D \b\b"},
      {"Esc", "", 0, "\rName:    \b\b\b"},
      {"Z", "Z", 1, "Z"},
      {"Enter, the next row", "Z", -1, "\nNext"},
  };
  ScreenModel screen;
  ScreenTranscript transcript(LocaleCharset{}, true, true);
  std::string text;
  put(screen, 0, 0, "Name: ");
  screen.setCursorPosition(0, 6);
  transcript.keyWait(screen, text);
  ASSERT_EQ(text, "Name: ");
  for (const Edit& edit : edits) {
    put(screen, 0, 6, edit.typed + std::string(8, ' '));
    if (edit.cursor < 0) {
      put(screen, 1, 0, "Next");
      screen.setCursorPosition(1, 4);
    } else {
      screen.setCursorPosition(0, static_cast<std::uint8_t>(6 + edit.cursor));
    }
    text.clear();
    transcript.keyWait(screen, text);
    EXPECT_EQ(text, edit.written) << edit.key;
    text.clear();
    transcript.keyWait(screen, text);
    EXPECT_EQ(text, "") << edit.key << ": nothing new at the next wait";
  }
}

// Into a file, what is written stays: an edit adds nothing but the row's new end.
TEST(ScreenTranscript, IntoAFileAnEditedRowIsNotWrittenAgain) {
  ScreenModel screen;
  ScreenTranscript transcript(LocaleCharset{}, true, false);
  std::string text;
  put(screen, 0, 0, "Name: AB");
  screen.setCursorPosition(0, 8);
  transcript.keyWait(screen, text);
  put(screen, 0, 6, "X ");
  screen.setCursorPosition(0, 7);
  transcript.keyWait(screen, text);
  EXPECT_EQ(text, "Name: AB");
  transcript.finish(screen, text);
  EXPECT_EQ(text, "Name: AB\n");
}

TEST(ScreenTranscript, WithoutSomeoneTypingKeyWaitsWriteNothing) {
  ScreenModel screen;
  put(screen, 0, 0, "Name: ");
  screen.setCursorPosition(0, 6);
  ScreenTranscript transcript;
  std::string text;
  transcript.keyWait(screen, text);
  EXPECT_EQ(text, "");
  transcript.finish(screen, text);
  EXPECT_EQ(text, "Name:\n");
}

}  // namespace
}  // namespace kvelit::platform::linux_host
