#pragma once
// The frame the script runs in: numbered statement lines made of steps, run left to right;
// transfers to a line, *if C:* with the rest of the line conditional and one *otherwise:*,
// subroutine calls and returns. The steps of all lines lie in one flat array; a step's script
// position is its place in that array, counted from 1 through the script in line order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

#include "errors/run_error.h"
#include "runctl/run_control.h"

namespace kvelit::splitter {

using runctl::LineNumber;
using runctl::ScriptPosition;

class Frame;

// One step: a call of one operation, or a transfer. It reaches the frame for transfers. A step
// is a plain function and its context (the few values a step names: the script, a text, a
// line number), kept in place: running it is one indirect call, with nothing to allocate or
// test first.
class StepAction {
 public:
  static constexpr std::size_t contextSize = 24;

  StepAction() = default;
  template <typename Body>
  requires(std::is_trivially_copyable_v<Body> && sizeof(Body) <= contextSize &&
           alignof(Body) <= alignof(std::max_align_t) && std::is_invocable_v<const Body&, Frame&>)
      StepAction(Body body)  // NOLINT(google-explicit-constructor): steps are written as lambdas
      : run_(&runBody<Body>) {
    std::memcpy(context_.data(), &body, sizeof(Body));
  }

  void operator()(Frame& frame) const { run_(context_.data(), frame); }
  explicit operator bool() const { return run_ != nullptr; }

 private:
  template <typename Body>
  static void runBody(const void* context, Frame& frame) {
    (*static_cast<const Body*>(context))(frame);
  }

  void (*run_)(const void*, Frame&) = nullptr;
  alignas(std::max_align_t) std::array<unsigned char, contextSize> context_{};
};

struct Step {
  StepAction action;
  // Where the one *otherwise:* branch of a line begins. Reached in order it ends the line,
  // since the branch before it was taken.
  bool beginsOtherwise = false;
  // *continue at N* as a step of its own, which the runner takes without running an action,
  // its target found when the frame is built. 0 for any other step.
  LineNumber continuesAt = 0;

  static Step otherwise();
  static Step transfer(LineNumber line);
};

// Where a line without steps (a heading) is listed in the statement line table: at the
// position of the next line, just before that line or just after it.
enum class HeadingListing : std::uint8_t { beforeNextLine, afterNextLine };

struct ScriptLine {
  LineNumber number = 0;
  std::vector<Step> steps;
  HeadingListing listing = HeadingListing::beforeNextLine;
};

// The pending returns of `callSubroutine`: positions to go on at.
class ReturnStack {
 public:
  static constexpr std::size_t room = 16;

  void push(ScriptPosition position);  // raises `outOfMemory` when no room is left
  ScriptPosition pop();                // raises `returnWithoutGosub` with no pending call
  std::size_t depth() const { return depth_; }
  // Back to an earlier depth: entries above a depth are not wiped when popped, so within one
  // step (at most one call or return) this puts the stack back exactly as it was.
  void restoreDepth(std::size_t depth) { depth_ = depth; }

 private:
  std::array<ScriptPosition, room> entries_{};
  std::size_t depth_ = 0;
};

// Hands a failing step's error to the run control: it traps it (and says where to go on) or
// reports it and ends the run (and does not return).
using ErrorDelivery =
    std::function<runctl::Trap(runctl::ErrorCode code, ScriptPosition errorPosition)>;

class Frame {
 public:
  // The lines in ascending order of their numbers.
  Frame(std::vector<ScriptLine> lines, ErrorDelivery deliver);

  // One entry per line, headings at the position of the next line in their listing order.
  std::vector<runctl::StatementLine> statementLineTable() const;

  // Runs from the first step of `line` until a way out of the program throws
  // `runctl::ProgramEnded`, which passes through.
  [[noreturn]] void run(LineNumber line);

  // --- what steps call ---
  // *continue at N*: the rest of the line does not run.
  void continueAt(LineNumber line) { next_ = firstPosition(line); }
  // *if C:*: when false, the rest of the line is skipped (up to its *otherwise:* if it has one).
  void onlyIf(bool condition) {
    if (!condition) {
      next_ = steps_[position_ - 1U].whenFalse;
    }
  }
  // The running step fails with `code`, exactly as if it had raised it, but without unwinding:
  // for an error a step meets in the normal course of things. Called before the step makes
  // any transfer, and as its last act.
  void failStep(runctl::ErrorCode code);
  // For a step that runs the steps after it itself, as compiled code (the loop over the lines
  // of a file): the step running is now the one at `position`, where an error is placed, and
  // the runner goes on after it, unless that step transfers. Each step in between has done what
  // the runner would have had it do.
  void runningAt(ScriptPosition position) {
    position_ = position;
    next_ = static_cast<ScriptPosition>(position + 1U);
  }
  void callSubroutine(LineNumber line);  // raises `outOfMemory` when 16 calls are pending
  void returnFromSubroutine();           // raises `returnWithoutGosub` with no pending call

  // The position of the step now running.
  ScriptPosition position() const { return position_; }
  ScriptPosition firstPosition(LineNumber line) const {
    if (line < lineByNumber_.size() && lineByNumber_[line] != noLine) {
      return lines_[lineByNumber_[line]].first;
    }
    return entryOf(line).first;  // which refuses the line
  }
  std::size_t stepCount(LineNumber line) const;
  const ReturnStack& returnStack() const { return returnStack_; }

 private:
  struct PlacedLine {
    LineNumber number = 0;
    ScriptPosition first = 0;  // position of its first step, or of the next line's
    std::size_t stepCount = 0;
    std::optional<ScriptPosition> otherwise;  // position of its *otherwise:* marker
    HeadingListing listing = HeadingListing::beforeNextLine;
  };

  const PlacedLine& entryOf(LineNumber line) const;
  const PlacedLine& entryAt(ScriptPosition position) const;

  // What the runner needs of a step at hand, next to it: where an *if* that is false goes on
  // (the line's *otherwise:* branch or the next line) and where the line ends.
  struct PlacedStep {
    Step step;
    ScriptPosition whenFalse = 0;
    ScriptPosition lineEnd = 0;
    // What the runner does with it, told by one look: run its action, end the line (the
    // *otherwise:* marker), or go on at `target` (a transfer, resolved once).
    enum class Kind : std::uint8_t { action, endsLine, transfer } kind = Kind::action;
    ScriptPosition target = 0;
  };

  std::vector<PlacedStep> steps_;
  std::vector<PlacedLine> lines_;
  std::vector<std::size_t> lineOfStep_;  // index into lines_, per step
  static constexpr std::size_t noLine = SIZE_MAX;
  std::vector<std::size_t> lineByNumber_;  // index into lines_, per line number
  ErrorDelivery deliver_;
  ReturnStack returnStack_;
  ScriptPosition position_ = 0;
  ScriptPosition next_ = 0;
};

}  // namespace kvelit::splitter
