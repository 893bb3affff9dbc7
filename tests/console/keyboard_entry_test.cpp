// Reading one item at a prompt: refusals with "?Redo from start", the refused keys' warble, the
// entry's own answer to an error, and the break.

#include <gtest/gtest.h>

#include <string>

#include "console_fixture.h"

namespace kvelit::console {
namespace {

using testing::BreakExitTaken;
using testing::pressKeys;
using testing::SimulatedConsole;

// Types lines at a prompt and checks what readKeyboardLine does around the editing: which lines
// make one item and which are asked for again, what a refused key sounds, how an error raised at a
// key poll restarts the entry, and how a break leaves it. Keys, errors and breaks are set up
// first; the read then meets them on the simulated clock. It ends with the item or, on a break,
// with the exception thrown by the break exit, and keysLeft tells how far it got. The poll step is
// the unit in which a break is timed against the keys.
constexpr std::uint64_t poll = platform::sim::Config{}.keyPollStep;

void expectTones(SimulatedConsole& sim,
                 const std::vector<std::pair<std::uint32_t, std::uint64_t>>& expected) {
  // Tones last by the clock, so it first runs on for 600 ticks, well past the 64 of a warble and
  // the 128 of a beep. The size check must come before the loop, which would otherwise index past
  // a shorter list.
  sim.pc.advance(600 * platform::sim::clocksPerTick);
  const auto tones = sim.pc.tones();
  ASSERT_EQ(tones.size(), expected.size());
  for (std::size_t at = 0; at < expected.size(); ++at) {
    EXPECT_EQ(tones[at].hertz(), expected[at].first) << "tone " << at;
    EXPECT_EQ(tones[at].ticks(), expected[at].second) << "tone " << at;
  }
}

void expectWarble(SimulatedConsole& sim) {
  expectTones(sim, {{1000, 32}, {500, 32}});
}

TEST(ReadKeyboardLine, ReturnsTheItemAndEndsTheLine) {
  SimulatedConsole sim;
  sim.screen().setColor(14, 1);
  pressKeys(sim.pc, "ABC{Enter}");
  EXPECT_EQ(sim.entry().readKeyboardLine(" "), "ABC");
  EXPECT_EQ(sim.pc.rowTextTrimmed(1), " ABC");
  EXPECT_EQ(sim.pc.cell(1, 1).attribute, 0x1E);  // the prompt and the echo in the current colours
  EXPECT_EQ(sim.pc.cell(1, 4).attribute, 0x1E);
  EXPECT_EQ(sim.pc.cursorRow(), 2);
  EXPECT_EQ(sim.pc.cursorColumn(), 1);
  EXPECT_FALSE(sim.pc.cursorVisible());
  EXPECT_TRUE(sim.pc.tones().empty());
}

TEST(ReadKeyboardLine, EmptyAndBlankLinesGiveTheEmptyText) {
  SimulatedConsole sim;
  // One sequence feeds three reads, each taking its keys up to its own Enter. Outer blanks are
  // dropped, so three blanks give the empty text, while the blank inside "ab c" stays.
  pressKeys(sim.pc, "{Enter}   {Enter}  ab c  {Enter}");
  EXPECT_EQ(sim.entry().readKeyboardLine(" "), "");
  EXPECT_EQ(sim.entry().readKeyboardLine(" "), "");
  EXPECT_EQ(sim.entry().readKeyboardLine(" "), "ab c");
  EXPECT_EQ(sim.pc.cursorRow(), 4);
}

TEST(ReadKeyboardLine, TheCursorIsShownOnlyWhileAKeyIsAwaitedInTheShapeOfTheMode) {
  SimulatedConsole sim;
  pressKeys(sim.pc, "A{Ins}B{Enter}C{Enter}");
  sim.entry().readKeyboardLine(" ");
  EXPECT_FALSE(sim.pc.cursorVisible());
  sim.entry().readKeyboardLine(" ");
  const auto& waits = sim.keyboard.waits;
  // Six keys give six waits. Wait 1 is for Ins itself and still has the overwrite shape; waits 2
  // and 3 come after it and have the insert shape.
  ASSERT_EQ(waits.size(), 6U);
  EXPECT_TRUE(waits[0].cursorVisible);
  EXPECT_EQ(waits[0].row, 1);
  EXPECT_EQ(waits[0].column, 2);
  EXPECT_EQ(waits[1].cursorStartLine, 6);
  EXPECT_EQ(waits[2].cursorStartLine, 4);
  EXPECT_EQ(waits[3].cursorStartLine, 4);
  EXPECT_EQ(waits[4].cursorStartLine, 6);  // Enter left insert mode
  EXPECT_TRUE(waits[4].cursorVisible);
}

TEST(ReadKeyboardLine, TheMonochromeInsertCursorRunsToItsOwnStopLine) {
  SimulatedConsole sim(platform::sim::Config{.initialVideoMode = 7});
  pressKeys(sim.pc, "{Ins}A{Enter}");
  sim.entry().readKeyboardLine(" ");
  EXPECT_EQ(sim.keyboard.waits[0].cursorStartLine, 11);
  EXPECT_EQ(sim.keyboard.waits[1].cursorStartLine, 4);
  EXPECT_EQ(sim.pc.cursorStopLine(), 12);
}

TEST(ReadKeyboardLine, ThePromptIgnoresTheFitRule) {
  SimulatedConsole sim;
  sim.screen().locate(1, 79);
  pressKeys(sim.pc, "x{Enter}");
  // Two cells are left from column 79, so printText would start "abc" on row 2. The prompt runs on
  // across the boundary instead, and the typed x follows it there.
  sim.entry().readKeyboardLine("abc");
  EXPECT_EQ(sim.pc.rowText(1).substr(78), "ab");
  EXPECT_EQ(sim.pc.rowTextTrimmed(2), "cx");
}

TEST(ReadKeyboardLine, ALineOfTwoItemsIsAskedForAgainWithThePromptOnly) {
  SimulatedConsole sim;
  sim.screen().printText("Name:");
  // Three lines are refused for three reasons: "a,b" is two items, a comma alone is two empty
  // ones, and in the last, text follows the closing quote.
  pressKeys(sim.pc, "a,b{Enter},{Enter}\"ab\" c{Enter}x{Enter}");
  EXPECT_EQ(sim.entry().readKeyboardLine(" "), "x");
  EXPECT_EQ(sim.pc.rowTextTrimmed(1), "Name: a,b");
  EXPECT_EQ(sim.pc.rowTextTrimmed(2), "?Redo from start");
  EXPECT_EQ(sim.pc.rowTextTrimmed(3), " ,");
  EXPECT_EQ(sim.pc.rowTextTrimmed(4), "?Redo from start");
  EXPECT_EQ(sim.pc.rowTextTrimmed(5), " \"ab\" c");
  EXPECT_EQ(sim.pc.rowTextTrimmed(6), "?Redo from start");
  EXPECT_EQ(sim.pc.rowTextTrimmed(7), " x");
  EXPECT_EQ(sim.pc.cursorRow(), 8);
}

TEST(ReadKeyboardLine, QuotedItemsKeepTheirBlanks) {
  SimulatedConsole sim;
  // An item whose quote is not closed runs to the end of the line, its trailing blank included.
  pressKeys(sim.pc, "  \" a b \"  {Enter}\"open {Enter}");
  EXPECT_EQ(sim.entry().readKeyboardLine(" "), " a b ");
  EXPECT_EQ(sim.entry().readKeyboardLine(" "), "open ");
}

class RefusedKey : public ::testing::TestWithParam<const char*> {};

// B overwrites C, so AB shows that the refused key stored nothing, moved nothing and left the mode
// alone. There must be exactly one warble, as B sounds none.
TEST_P(RefusedKey, SoundsTheWarbleAndLeavesTheLineAsItWas) {
  SimulatedConsole sim;
  pressKeys(sim.pc, std::string("AC{Left}") + GetParam() + "B{Enter}");
  EXPECT_EQ(sim.entry().readKeyboardLine(" "), "AB");
  expectWarble(sim);
}

INSTANTIATE_TEST_SUITE_P(Keys, RefusedKey,
                         ::testing::Values("{Up}", "{Down}", "{Home}", "{CtrlHome}", "{PgUp}",
                                           "{PgDn}", "{F1}", "{F10}", "{CtrlLeft}", "{CtrlRight}",
                                           "{#1C}", "{#3B}", "{^F}", "{^B}", "{^K}", "{^L}", "{^J}",
                                           "{^^}", "{^_}",
                                           // Alt-X, Alt-1, a character the PC cannot type
                                           "{#2D}", "{#78}", "{#FF}"));

TEST(ReadKeyboardLine, AFullLineWarblesAtTheNextCharacter) {
  SimulatedConsole sim;
  pressKeys(sim.pc, std::string(255, 'q') + "q{Enter}");
  EXPECT_EQ(sim.entry().readKeyboardLine(" "), std::string(255, 'q'));
  expectWarble(sim);
}

TEST(ReadKeyboardLine, CtrlGBeepsInsteadOfShowingAGlyph) {
  SimulatedConsole sim;
  pressKeys(sim.pc, "A{^G}{Enter}");
  EXPECT_EQ(sim.entry().readKeyboardLine(" "), "A\a");
  EXPECT_EQ(sim.pc.rowTextTrimmed(1), " A");
  expectTones(sim, {{800, 128}});
}

TEST(EntryErrorRoute, AnErrorDuringTheEntryGivesOverflowAndANewEntry) {
  SimulatedConsole sim;
  // The error comes at the first poll, before a key is taken, so "ok" is still queued whole and
  // answers the second prompt.
  sim.keyboard.raiseOnPoll(1, runctl::error::overflow);
  pressKeys(sim.pc, "ok{Enter}");
  EXPECT_EQ(sim.entry().readKeyboardLine(" "), "ok");
  EXPECT_EQ(sim.pc.rowTextTrimmed(1), " Overflow");
  EXPECT_EQ(sim.pc.rowTextTrimmed(2), "?Redo from start");
  EXPECT_EQ(sim.pc.rowTextTrimmed(3), " ok");
  EXPECT_FALSE(sim.pc.cursorVisible());
}

// The error strikes while the cursor waits for a key; the answer is written with it hidden.
TEST(EntryErrorRoute, TheAnswerIsWrittenWithTheCursorHidden) {
  SimulatedConsole sim;
  sim.keyboard.raiseOnPoll(1, runctl::error::overflow);
  pressKeys(sim.pc, "ok{Enter}");
  EXPECT_EQ(sim.entry().readKeyboardLine(" "), "ok");
  ASSERT_EQ(sim.pc.rowTextTrimmed(1), " Overflow");
  ASSERT_EQ(sim.pc.rowTextTrimmed(2), "?Redo from start");
  // The rows are checked first, since an answer that was not written at all would also give the
  // empty text here.
  EXPECT_EQ(sim.video.writtenWithCursorShown(), "");
}

TEST(EntryErrorRoute, WhateverTheCodeTheAnswerIsTheSameAndTheLineStartsAfresh) {
  SimulatedConsole sim;
  // By the third poll a and b have been taken and are lost with the abandoned entry, which leaves
  // cd for the new one.
  sim.keyboard.raiseOnPoll(3, runctl::error::diskFull);
  pressKeys(sim.pc, "abcd{Enter}");
  EXPECT_EQ(sim.entry().readKeyboardLine(" "), "cd");
  EXPECT_EQ(sim.pc.rowTextTrimmed(1), " abOverflow");
  EXPECT_EQ(sim.pc.rowTextTrimmed(2), "?Redo from start");
  EXPECT_EQ(sim.pc.rowTextTrimmed(3), " cd");
  EXPECT_EQ(sim.entry().entry().start, (ScreenPosition{3, 2}));
}

TEST(Break, CtrlCTypedAtThePromptTakesTheBreakExit) {
  SimulatedConsole sim;
  pressKeys(sim.pc, "AB{^C}CD{Enter}");
  EXPECT_THROW(sim.entry().readKeyboardLine(" "), BreakExitTaken);
  EXPECT_EQ(sim.pc.keysLeft(), 3U);
}

TEST(Break, CtrlBreakWhileTheCursorWaitsTakesTheBreakExitWithTheCursorHidden) {
  SimulatedConsole sim;
  // Starts as true, so the check at the end fails unless the exit ran and found the cursor hidden.
  bool cursorVisibleAtExit = true;
  sim.console.breakControl.breakExit = [&] {
    cursorVisibleAtExit = sim.pc.cursorVisible();
    throw BreakExitTaken{};
  };
  sim.pc.typeText("AB");
  // The break comes at 5 poll steps and Enter at 50, so the break meets an entry that has taken AB
  // and waits for a key. Enter is the key left over.
  sim.pc.pressCtrlBreak(5 * poll);
  sim.pc.typeText("\r", 50 * poll);
  EXPECT_THROW(sim.entry().readKeyboardLine(" "), BreakExitTaken);
  EXPECT_EQ(sim.pc.keysLeft(), 1U);
  EXPECT_FALSE(cursorVisibleAtExit);
  EXPECT_FALSE(sim.console.breakControl.breakPending);
}

TEST(Break, ABreakLeftPendingIsTakenAtTheFirstKeyWait) {
  SimulatedConsole sim;
  sim.console.onBreakKey();
  // The break is pending before the read begins and is taken ahead of the A, so both keys stay
  // queued.
  pressKeys(sim.pc, "A{Enter}");
  EXPECT_THROW(sim.entry().readKeyboardLine(" "), BreakExitTaken);
  EXPECT_EQ(sim.pc.keysLeft(), 2U);
  EXPECT_FALSE(sim.console.breakControl.breakPending);
  EXPECT_EQ(sim.pc.rowTextTrimmed(1), "");
}

TEST(Break, TheBreakKeyStopsTheToneAtOnceAndLeavesTheBreakPending) {
  SimulatedConsole sim;
  sim.console.tones.beep();
  ASSERT_TRUE(sim.pc.speakerOn());
  sim.pc.pressCtrlBreak(sim.pc.now());
  sim.pc.advance(1);
  EXPECT_FALSE(sim.pc.speakerOn());
  // 65536 is the divisor of the PC's normal timer rate, about 18.2 interrupts a second. With no
  // key wait to take it, the break stays pending.
  EXPECT_EQ(sim.pc.channel0Divisor(), 65536U);
  EXPECT_TRUE(sim.console.breakControl.breakPending);
}

}  // namespace
}  // namespace kvelit::console
