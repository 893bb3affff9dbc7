// The frame: steps in order, transfers, conditions, subroutines and how a failing step's
// error reaches the run control and where the script goes on.

#include "splitter/frame.h"

#include <gtest/gtest.h>

#include <cctype>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "errors/run_error.h"

namespace kvelit::splitter {
namespace {

// Runs short scripts through a Frame and compares what the steps wrote to `trace` and `depths`,
// and which errors were delivered, with the expected values. The fixture's error callback notes
// each code and position, then answers with the next queued Trap, or throws ProgramEnded when the
// queue is empty. A test therefore queues its traps first, calls run, and looks at the results
// afterwards. The FrameTable tests build a Frame directly and check its position table or the
// scripts it refuses.
struct Delivery {
  runctl::ErrorCode code = 0;
  ScriptPosition position = 0;
  bool operator==(const Delivery&) const = default;
};

class FrameTest : public ::testing::Test {
 protected:
  // Runs the lines from `start` until a step ends the program.
  void run(std::vector<ScriptLine> lines, LineNumber start) {
    // Each run builds a new frame in place of the last one, but `trace`, `depths` and `delivered`
    // carry over, so a test that runs several scripts clears what it compares.
    frame.emplace(std::move(lines), [this](runctl::ErrorCode code, ScriptPosition position) {
      delivered.push_back({code, position});
      if (traps.empty()) {
        throw runctl::ProgramEnded(3);  // reported: the run ends
      }
      const runctl::Trap trap = traps.front();
      traps.pop_front();
      return trap;
    });
    // Leaving by ProgramEnded is the one accepted way out, whether from end() or from the callback
    // with no trap left. The exit value, 0 or 3, is not told apart here.
    EXPECT_THROW(frame->run(start), runctl::ProgramEnded);
  }

  Step mark(char name) {
    return {[this, name](Frame&) {
      trace += name;
      // Turns a script that loops by mistake into a failed test instead of a hang. It counts
      // marks, so a loop without a mark step is not caught.
      if (trace.size() > 200) {
        throw std::runtime_error("the script does not end");
      }
    }};
  }
  Step depthSeen() {
    return {[this](Frame& f) { depths.push_back(f.returnStack().depth()); }};
  }
  // A failing step, raising its error or handing it over in place (`failStep`), by `inPlace`.
  Step fail(runctl::ErrorCode code) const {
    // The way of failing is fixed when the step is built, not when it runs, so `inPlace` must be
    // set before the script is put together.
    if (inPlace) {
      return {[code](Frame& f) { f.failStep(code); }};
    }
    return {[code](Frame&) { runctl::raiseError(code); }};
  }
  static Step end() {
    return {[](Frame&) { throw runctl::ProgramEnded(0); }};
  }
  // The target is part of the step itself, so the frame can check it while being built; a
  // continueAt called inside an action is known only when that action runs.
  static Step continueAt(LineNumber line) { return Step::transfer(line); }
  static Step onlyIf(bool condition) {
    return {[condition](Frame& f) { f.onlyIf(condition); }};
  }
  static Step call(LineNumber line) {
    return {[line](Frame& f) { f.callSubroutine(line); }};
  }
  static Step ret() {
    return {[](Frame& f) { f.returnFromSubroutine(); }};
  }

  // Empty until run builds it, and kept afterwards so that tests can ask for positions and the
  // return stack's depth.
  std::optional<Frame> frame;
  std::string trace;
  std::vector<std::size_t> depths;
  std::vector<Delivery> delivered;
  // Taken from the front, one for each delivered error. A trap names the line to go on at and
  // whether the return stack is emptied.
  std::deque<runctl::Trap> traps;
  bool inPlace = false;
};

// What a failing step does, the same whether it raises its error or hands it over in place.
class FailingStepTest : public FrameTest, public ::testing::WithParamInterface<bool> {
 protected:
  // SetUp comes before the test body, so every step the body builds with fail() sees the
  // parameter.
  void SetUp() override { inPlace = GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(RaisedOrInPlace, FailingStepTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "InPlace" : "Raised";
                         });

TEST_F(FrameTest, StepsRunLeftToRightAndLinesInOrderFromAHeading) {
  run({{10, {}}, {20, {mark('a'), mark('b')}}, {30, {mark('c')}}, {40, {end()}}}, 10);
  EXPECT_EQ(trace, "abc");
}

TEST_F(FrameTest, ContinueAtLeavesTheRestOfTheLine) {
  run({{20, {mark('a'), continueAt(40), mark('b')}}, {30, {mark('c')}}, {40, {mark('d'), end()}}},
      20);
  EXPECT_EQ(trace, "ad");
}

TEST_F(FrameTest, ContinueAtALineBeforeLoops) {
  int passes = 0;
  Step countdown{[&passes](Frame& f) { f.onlyIf(++passes < 3); }};
  run({{20, {mark('a')}}, {30, {countdown, continueAt(20)}}, {40, {end()}}}, 20);
  EXPECT_EQ(trace, "aaa");
}

TEST_F(FrameTest, AConditionMakesTheRestOfItsLineConditional) {
  struct Case {
    bool condition;
    const char* trace;
  };
  for (const Case c : {Case{true, "abcd"}, Case{false, "ad"}}) {
    trace.clear();
    run({{20, {mark('a'), onlyIf(c.condition), mark('b'), mark('c')}},
         {30, {mark('d')}},
         {40, {end()}}},
        20);
    EXPECT_EQ(trace, c.trace) << "condition " << c.condition;
  }
}

TEST_F(FrameTest, OtherwiseRunsOnlyWhenTheConditionIsFalse) {
  struct Case {
    bool condition;
    const char* trace;
  };
  for (const Case c : {Case{true, "abd"}, Case{false, "acd"}}) {
    trace.clear();
    run({{20, {mark('a'), onlyIf(c.condition), mark('b'), Step::otherwise(), mark('c')}},
         {30, {mark('d'), end()}}},
        20);
    EXPECT_EQ(trace, c.trace) << "condition " << c.condition;
  }
}

TEST_F(FrameTest, AReturnGoesOnRightAfterTheCallInTheCallingLine) {
  run({{20, {mark('a'), call(100), mark('b'), call(100), mark('c'), call(100)}},
       {30, {mark('d'), end()}},
       {100, {mark('s'), ret()}}},
      20);
  EXPECT_EQ(trace, "asbscsd");
}

TEST_F(FrameTest, SubroutinesNest) {
  run({{20, {mark('a'), call(100), mark('b')}},
       {30, {end()}},
       {100, {mark('s'), depthSeen(), call(200), mark('t'), ret()}},
       {200, {mark('u'), depthSeen(), ret()}}},
      20);
  EXPECT_EQ(trace, "asutb");
  EXPECT_EQ(depths, (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(frame->returnStack().depth(), 0U);
}

TEST_P(FailingStepTest, AFailingStepIsDeliveredWithThePositionJustPastIt) {
  traps = {runctl::Trap{900, false}};
  run({{10, {}},
       {20, {mark('a'), fail(61), mark('b')}},
       {30, {mark('c')}},
       {900, {mark('h'), end()}}},
      20);
  EXPECT_EQ(trace, "ah");
  // Line 20 starts at position 1; the failing step is at 2.
  EXPECT_EQ(delivered, (std::vector<Delivery>{{61, 3}}));
}

TEST_P(FailingStepTest, TheLastStepOfALineFailsAtTheNextLinesPosition) {
  traps = {runctl::Trap{900, false}};
  run({{20, {mark('a'), fail(53)}}, {30, {mark('c')}}, {900, {end()}}}, 20);
  ASSERT_EQ(delivered.size(), 1U);
  EXPECT_EQ(delivered[0].position, frame->firstPosition(30));
}

TEST_F(FrameTest, AReturnWithNoPendingCallFailsWithError3) {
  traps = {runctl::Trap{900, false}};
  // The return stands at position 2, so its error is delivered with position 3, like that of any
  // other failing step.
  run({{20, {mark('a'), ret()}}, {30, {mark('x')}}, {900, {mark('h'), end()}}}, 20);
  EXPECT_EQ(trace, "ah");
  EXPECT_EQ(delivered, (std::vector<Delivery>{{runctl::error::returnWithoutGosub, 3}}));
}

TEST_P(FailingStepTest, AnErrorInASubroutineKeepsThePendingReturnForTheHandlersPath) {
  traps = {runctl::Trap{900, false}};
  run({{20, {mark('a'), call(100), mark('b')}},
       {30, {end()}},
       {100, {mark('s'), fail(53), mark('x')}},
       {900, {mark('h'), depthSeen(), ret()}}},
      20);
  EXPECT_EQ(trace, "ashb");
  EXPECT_EQ(depths, (std::vector<std::size_t>{1}));
}

TEST_F(FrameTest, NoRoomForAnotherCallFailsWithError7AndTheTrapEmptiesTheStack) {
  traps = {runctl::Trap{900, true}, runctl::Trap{950, false}};
  run({{20, {call(20)}}, {900, {depthSeen(), ret()}}, {950, {depthSeen(), end()}}}, 20);
  ASSERT_EQ(delivered.size(), 2U);
  EXPECT_EQ(delivered[0].code, runctl::error::outOfMemory);
  EXPECT_EQ(delivered[1].code, runctl::error::returnWithoutGosub);
  EXPECT_EQ(depths, (std::vector<std::size_t>{0, 0}));
}

TEST_F(FrameTest, TheFailingCallLeavesTheFullStackWhenTheTrapKeepsIt) {
  traps = {runctl::Trap{900, false}};
  run({{20, {call(20)}}, {900, {depthSeen(), end()}}}, 20);
  // The depth equals `room` exactly: the call that failed added nothing, and the earlier ones
  // stayed.
  EXPECT_EQ(depths, (std::vector<std::size_t>{ReturnStack::room}));
  EXPECT_GT(ReturnStack::room, 2U);
}

TEST_P(FailingStepTest, ATrapThatEmptiesTheStackDropsThePendingReturns) {
  traps = {runctl::Trap{900, true}};
  run({{20, {call(100)}}, {100, {call(200)}}, {200, {fail(61)}}, {900, {depthSeen(), end()}}}, 20);
  EXPECT_EQ(depths, (std::vector<std::size_t>{0}));
}

// A step that runs the steps after it itself, as compiled code does: the runner goes on after
// the last step it ran, and an error it meets there is placed there, as if the runner had run
// each of them.
TEST_P(FailingStepTest, AStepRunningTheStepsAfterItLeavesOffWhereTheyWould) {
  const std::string steps = "abcd";  // lines 20 and 30 after the compiled step
  for (std::size_t ran = 0; ran <= 3; ++ran) {
    for (const bool fails : {false, true}) {
      trace.clear();
      delivered.clear();
      // Assigned anew on each pass, because a pass without a failure leaves its trap unused.
      traps = {runctl::Trap{900, false}};
      const Step compiled{[this, ran, fails](Frame& f) {
        const ScriptPosition first = f.position();
        for (std::size_t step = 1; step <= ran; ++step) {
          // Sets the position just past the step now being run, where the runner goes on or an
          // error is placed.
          f.runningAt(static_cast<ScriptPosition>(first + step));
          // Capitals mark the steps run from inside the compiled step, small letters those the
          // runner ran.
          trace += static_cast<char>(std::toupper(static_cast<unsigned char>("abcd"[step - 1])));
        }
        if (fails) {
          fail(61).action(f);
        }
      }};
      run({{20, {compiled, mark('a'), mark('b')}},
           {30, {mark('c'), mark('d')}},
           {40, {end()}},
           {900, {mark('h'), end()}}},
          20);
      std::string expected;
      for (std::size_t step = 0; step < ran; ++step) {
        expected += static_cast<char>(std::toupper(static_cast<unsigned char>(steps[step])));
      }
      // With `ran` 2 the trace is "ABcd" without a failure and "ABh" with one. That error is
      // delivered at 4: the compiled step is at 1, `a` at 2 and `b` at 3.
      expected += fails ? "h" : steps.substr(ran);
      EXPECT_EQ(trace, expected) << ran << " run, failing " << fails;
      const std::vector<Delivery> expectedDeliveries =
          fails ? std::vector<Delivery>{{61, static_cast<ScriptPosition>(ran + 2)}}
                : std::vector<Delivery>{};
      EXPECT_EQ(delivered, expectedDeliveries) << ran << " run, failing " << fails;
    }
  }
}

TEST_P(FailingStepTest, AnErrorThatIsReportedEndsTheRun) {
  // No trap is queued, so the callback throws ProgramEnded and `b` does not run.
  run({{20, {mark('a'), fail(5), mark('b')}}, {30, {end()}}}, 20);
  EXPECT_EQ(trace, "a");
  EXPECT_EQ(delivered.size(), 1U);
}

TEST(FrameTable, HeadingsStandAtTheNextLinesPositionInTheirListingOrder) {
  const Step step{[](Frame&) {}};
  const Frame frame({{10, {}, HeadingListing::beforeNextLine},
                     {20, {step, step}},
                     {30, {}, HeadingListing::afterNextLine},
                     {40, {step}},
                     {50, {}, HeadingListing::beforeNextLine},
                     {60, {}, HeadingListing::afterNextLine},
                     {70, {step}},
                     {80, {step}}},
                    {});
  const auto table = frame.statementLineTable();
  std::vector<std::pair<ScriptPosition, LineNumber>> pairs;
  pairs.reserve(table.size());
  for (const auto& entry : table) {
    pairs.emplace_back(entry.position, entry.line);
  }
  EXPECT_EQ(pairs, (std::vector<std::pair<ScriptPosition, LineNumber>>{
                       {1, 10}, {1, 20}, {3, 40}, {3, 30}, {4, 50}, {4, 70}, {4, 60}, {5, 80}}));
  EXPECT_EQ(frame.firstPosition(30), 3);
  EXPECT_EQ(frame.stepCount(20), 2U);
  EXPECT_EQ(frame.stepCount(60), 0U);
}

TEST(FrameTable, RefusesAScriptItCannotRun) {
  const Step step{[](Frame&) {}};
  // Line numbers must rise.
  EXPECT_THROW(Frame({{20, {step}}, {10, {step}}}, {}), std::logic_error);
  // A heading needs a later line with steps whose position it can take.
  EXPECT_THROW(Frame({{20, {step}}, {30, {}}}, {}), std::logic_error);
  Frame frame({{20, {{[](Frame& f) { f.continueAt(25); }}}}}, {});
  EXPECT_THROW(frame.run(20), std::logic_error);
  EXPECT_THROW(Frame({{20, {Step::transfer(25)}}}, {}), std::logic_error);
}

// The runner does not test every position: what stands past the last step ends it as a fault
// of the script, not by running on into memory.
TEST_F(FrameTest, AScriptWhoseLastStepComesBackStopsAsAFault) {
  // Built here and not by run(), which expects ProgramEnded, while this script must leave with a
  // logic_error.
  Frame script(
      {{10, {mark('a')}}, {20, {mark('b')}}},
      [](runctl::ErrorCode, ScriptPosition) -> runctl::Trap { throw runctl::ProgramEnded(3); });
  EXPECT_THROW(script.run(10), std::logic_error);
  EXPECT_EQ(trace, "ab");
}

}  // namespace
}  // namespace kvelit::splitter
