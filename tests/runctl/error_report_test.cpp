/*
 * Checks what a run shows when an error is delivered with no handler installed. deliverError moves
 * to a new line, writes the message, " in line " and the line number, and ends the run; kindOfEnd
 * hands back the kind of that end so that the test can go on. The screen is then read through
 * machine.pc, whose rows and columns count from 1, or through machine.rows(), which is indexed
 * from 0. Each machine is started with startUp before an error is delivered to it.
 */
#include <gtest/gtest.h>

#include "run_machine.h"

namespace kvelit::runctl::testing {
namespace {

struct MessageCase {
  ErrorCode code;
  const char* message;
};

class ErrorMessages : public ::testing::TestWithParam<MessageCase> {};

// Each code is reported with its own text; codes without one are unprintable.
TEST_P(ErrorMessages, AreReportedWithTheirText) {
  RunMachine machine;
  machine.startUp();
  ASSERT_EQ(kindOfEnd([&] { machine.control.deliverError(GetParam().code, at::openInput + 1); }),
            termination::error);
  // A started machine has an empty screen with the cursor in row 1, so the line end that precedes
  // the report puts the text in row 2.
  EXPECT_EQ(machine.pc.rowTextTrimmed(2), std::string(GetParam().message) + " in line 150");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ErrorMessages,
    ::testing::Values(MessageCase{2, "Syntax error"}, MessageCase{3, "RETURN without GOSUB"},
                      MessageCase{4, "Out of DATA"}, MessageCase{5, "Illegal function call"},
                      MessageCase{6, "Overflow"}, MessageCase{7, "Out of memory"},
                      MessageCase{9, "Subscript out of range"}, MessageCase{11, "Division by zero"},
                      MessageCase{13, "Type mismatch"}, MessageCase{14, "Out of string space"},
                      MessageCase{16, "String formula too complex"}, MessageCase{19, "No RESUME"},
                      MessageCase{20, "RESUME without error"}, MessageCase{24, "Device Timeout"},
                      MessageCase{25, "Device Fault"}, MessageCase{27, "Out of Paper"},
                      MessageCase{50, "FIELD overflow"}, MessageCase{51, "Internal error"},
                      MessageCase{52, "Bad file number"}, MessageCase{53, "File not found"},
                      MessageCase{54, "Bad file mode"}, MessageCase{55, "File already open"},
                      MessageCase{57, "Device I/O Error"}, MessageCase{58, "File already exists"},
                      MessageCase{61, "Disk full"}, MessageCase{62, "Input past end"},
                      MessageCase{63, "Bad record number"}, MessageCase{64, "Bad file name"},
                      MessageCase{67, "Too many files"}, MessageCase{68, "Device Unavailable"},
                      MessageCase{69, "Communication buffer overflow"},
                      MessageCase{70, "Disk Write Protect"}, MessageCase{71, "Disk not Ready"},
                      MessageCase{72, "Disk Media Error"}));

// 0 and 1 lie below the first code with a text, 8 and 56 in gaps of the table, and 73 just past
// its last code, 72.
INSTANTIATE_TEST_SUITE_P(
    Unprintable, ErrorMessages,
    ::testing::Values(MessageCase{0, "Unprintable error"}, MessageCase{1, "Unprintable error"},
                      MessageCase{8, "Unprintable error"}, MessageCase{56, "Unprintable error"},
                      MessageCase{73, "Unprintable error"}, MessageCase{255, "Unprintable error"}));

class ErrorReport : public ::testing::Test {
 protected:
  void SetUp() override { machine.startUp(); }

  RunMachine machine;
  // Bound to a part of machine, so it must stay declared after it: members are initialised in the
  // order of their declaration.
  console::Screen& screen = machine.console.screen;
};

TEST_F(ErrorReport, StartsAFreshLineAndLeavesOneEmptyLineAfterIt) {
  screen.setColor(14, 1);
  screen.printText("Creating DATA.001");
  ASSERT_EQ(kindOfEnd([&] { machine.control.deliverError(error::diskFull, at::line160 + 1); }),
            termination::error);
  const auto rows = machine.rows();
  EXPECT_EQ(rows[0], "Creating DATA.001");
  EXPECT_EQ(rows[1], "Disk full in line 160");
  EXPECT_EQ(rows[2], "");
  // The report stands in row 2. One line end takes the cursor to row 3 and a second one to row 4,
  // which leaves row 3 empty.
  EXPECT_EQ(machine.pc.cursorRow(), 4);
  EXPECT_EQ(machine.pc.cursorColumn(), 1);
  // The attribute byte holds the background in its high half and the foreground in its low half:
  // colour 14 on 1 gives 1Eh.
  EXPECT_EQ(machine.pc.cell(2, 1).attribute, 0x1E) << "the report is in the current colours";
  // "Disk full" has 9 characters, " in line " 9 and "160" 3, so column 21 holds the last digit.
  EXPECT_EQ(machine.pc.cell(2, 21).attribute, 0x1E);
}

TEST_F(ErrorReport, EndsTheLineEvenAtColumnOne) {
  screen.printText("Done");
  // The cursor is now in column 1 of row 2. The report still writes its leading line end, so row 2
  // stays blank and the text goes to row 3.
  screen.endLine();
  ASSERT_EQ(kindOfEnd([&] { machine.control.deliverError(error::diskFull, at::line160 + 1); }),
            termination::error);
  EXPECT_EQ(machine.rows()[1], "");
  EXPECT_EQ(machine.rows()[2], "Disk full in line 160");
}

TEST(ErrorReportNarrow, WrapsAtTheScreenWidthLikeAnyOutput) {
  RunMachine machine(sim::Config{.initialVideoMode = 1});
  machine.startUp();
  ASSERT_EQ(machine.pc.columns(), 40);
  // 29 characters of message and 9 of " in line " leave two columns for 999: the number is
  // not moved to a row of its own.
  ASSERT_EQ(kindOfEnd([&] { machine.control.deliverError(69, at::pastEndStep); }),
            termination::error);
  EXPECT_EQ(machine.pc.rowTextTrimmed(2), "Communication buffer overflow in line 99");
  EXPECT_EQ(machine.pc.rowTextTrimmed(3), "9");
  EXPECT_EQ(machine.pc.rowTextTrimmed(4), "");
  // The wrapped digit is in row 3, so the two line ends after the report lead to row 5.
  EXPECT_EQ(machine.pc.cursorRow(), 5);
}

TEST_F(ErrorReport, WithoutALineTheInternalErrorTakesTheNumbersPlace) {
  // line20 is the position of the first entry itself, so no entry lies before it and the lookup
  // finds no line. By then the message and " in line " are already on the screen, and the internal
  // error's text follows them in the same row.
  ASSERT_EQ(kindOfEnd([&] { machine.control.deliverError(error::diskFull, at::line20); }),
            termination::internalError);
  EXPECT_EQ(machine.pc.rowTextTrimmed(2), "Disk full in line Internal Error - No Line Number");
  EXPECT_EQ(machine.pc.rowTextTrimmed(3), "");
  EXPECT_EQ(machine.pc.cursorRow(), 3) << "the internal error stop adds no line end of its own";
  EXPECT_EQ(machine.terminationKind(), termination::internalError);
}

}  // namespace
}  // namespace kvelit::runctl::testing
