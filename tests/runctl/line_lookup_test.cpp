/*
 * Checks how a script position is turned into a line number. lookupLine gives the line of the
 * nearest table entry that lies strictly before the position, or no value if there is none. The
 * table comes from startUp, which must run first.
 */
#include <gtest/gtest.h>

#include "run_machine.h"

namespace kvelit::runctl::testing {
namespace {

struct LookupCase {
  const char* what;
  ScriptPosition errorPosition;
  // Empty when no entry lies before the position.
  std::optional<LineNumber> line;
};

class LineLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LineLookup, FindsTheLineOfTheFailingStep) {
  SCOPED_TRACE(GetParam().what);
  RunMachine machine;
  machine.startUp();
  EXPECT_EQ(machine.control.lookupLine(GetParam().errorPosition), GetParam().line);
}

// An entry's own position still belongs to the entry before it: at::line30 gives 20, and
// at::line30 + 1 gives 30.
INSTANTIATE_TEST_SUITE_P(
    ScriptShapedTable, LineLookup,
    ::testing::Values(
        LookupCase{"first step of line 20, listed after heading 10", at::line20 + 1, 20},
        LookupCase{"last step of line 20 stays with it", at::line30, 20},
        LookupCase{"first step of line 30", at::line30 + 1, 30},
        LookupCase{"opening the input file", at::openInput + 1, 150},
        LookupCase{"entry listed out of order", at::line160 + 1, 160},
        LookupCase{"step of line 340 goes to heading 330", at::line340 + 1, 330},
        LookupCase{"last step of line 340", at::line350, 330},
        LookupCase{"step of line 390 goes to heading 380", at::line390 + 2, 380},
        LookupCase{"the end step", at::pastEndStep, 999},
        LookupCase{"past every entry", 60000, 999},
        LookupCase{"at the first entry: none lies before it", at::line20, std::nullopt},
        LookupCase{"position 0", 0, std::nullopt}));

TEST(LineLookupTable, StopsAtTheEndPair) {
  RunMachine machine;
  // An entry after a pair with position 0 is not part of the table.
  machine.control.startUp({{5, 100}, {0, 0}, {9, 200}});
  // Position 9 is nearer to 20 than 5 is, so reading past the end pair would give 200.
  EXPECT_EQ(machine.control.lookupLine(20), 100);
}

}  // namespace
}  // namespace kvelit::runctl::testing
