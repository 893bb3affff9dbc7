#include "splitter/frame.h"

#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace kvelit::splitter {

Step Step::otherwise() {
  return Step{{}, true};
}

Step Step::transfer(LineNumber line) {
  return Step{{}, false, line};
}

void ReturnStack::push(ScriptPosition position) {
  if (depth_ == room) {
    runctl::raiseError(runctl::error::outOfMemory);
  }
  entries_[depth_++] = position;
}

ScriptPosition ReturnStack::pop() {
  if (depth_ == 0) {
    runctl::raiseError(runctl::error::returnWithoutGosub);
  }
  return entries_[--depth_];
}

Frame::Frame(std::vector<ScriptLine> lines, ErrorDelivery deliver) : deliver_(std::move(deliver)) {
  if (lines.empty() || lines.back().steps.empty()) {
    // The last line holds the end step; control must never run off the script.
    throw std::logic_error("a script ends with a line that has a step");
  }
  std::size_t position = 1;
  for (auto& line : lines) {
    if (!lines_.empty() && line.number <= lines_.back().number) {
      throw std::logic_error("script lines out of order at " + std::to_string(line.number));
    }
    PlacedLine entry;
    entry.number = line.number;
    entry.listing = line.listing;
    entry.stepCount = line.steps.size();
    entry.first = static_cast<ScriptPosition>(position);
    for (auto& step : line.steps) {
      if (step.beginsOtherwise) {
        entry.otherwise = static_cast<ScriptPosition>(position);
      }
      steps_.push_back({step, 0, 0});
      lineOfStep_.push_back(lines_.size());
      ++position;
    }
    lines_.push_back(entry);
  }
  for (std::size_t index = 0; index < steps_.size(); ++index) {
    const auto at = static_cast<ScriptPosition>(index + 1U);
    const PlacedLine& line = entryAt(at);
    steps_[index].lineEnd = static_cast<ScriptPosition>(line.first + line.stepCount);
    steps_[index].whenFalse = line.otherwise && *line.otherwise > at
                                  ? static_cast<ScriptPosition>(*line.otherwise + 1U)
                                  : steps_[index].lineEnd;
  }
  // Past the last step: a script whose end step came back would run on into this one, which
  // the runner need not test for at every step.
  steps_.push_back({Step{[](Frame&) { throw std::logic_error("control left the script"); }}, 0, 0});
  // Transfers look their line up by number on every pass of a loop: one index, no search.
  lineByNumber_.assign(lines_.back().number + 1U, noLine);
  for (std::size_t index = 0; index < lines_.size(); ++index) {
    lineByNumber_[lines_[index].number] = index;
  }
  if (position > 0xFFFF) {
    throw std::logic_error("too many steps for 16-bit script positions");
  }
  for (auto& placed : steps_) {
    if (placed.step.beginsOtherwise) {
      placed.kind = PlacedStep::Kind::endsLine;
    } else if (placed.step.continuesAt != 0) {
      placed.kind = PlacedStep::Kind::transfer;
      placed.target = firstPosition(placed.step.continuesAt);  // refuses a line not there
    }
  }
  // A heading stands at the position of the next line with steps, which is where the
  // numbering above already put it.
}

std::vector<runctl::StatementLine> Frame::statementLineTable() const {
  std::vector<runctl::StatementLine> table;
  std::vector<runctl::StatementLine> listedAfter;
  for (const auto& line : lines_) {
    const runctl::StatementLine entry{line.first, line.number};
    if (line.stepCount == 0 && line.listing == HeadingListing::afterNextLine) {
      listedAfter.push_back(entry);
      continue;
    }
    table.push_back(entry);
    if (line.stepCount > 0) {
      table.insert(table.end(), listedAfter.begin(), listedAfter.end());
      listedAfter.clear();
    }
  }
  return table;
}

void Frame::run(LineNumber line) {
  position_ = firstPosition(line);
  for (;;) {
    const PlacedStep& placed = steps_[position_ - 1U];
    const Step& step = placed.step;
    next_ = static_cast<ScriptPosition>(position_ + 1U);
    if (placed.kind == PlacedStep::Kind::transfer) {
      next_ = placed.target;
    } else if (placed.kind == PlacedStep::Kind::endsLine) {
      // The branch before the marker ran: the line is done.
      next_ = placed.lineEnd;
    } else {
      const std::size_t depth = returnStack_.depth();
      try {
        step.action(*this);
      } catch (const runctl::RunError& error) {
        returnStack_.restoreDepth(depth);
        failStep(error.code());
      } catch (const std::bad_alloc&) {
        // Memory the step asked for (a text, a buffer of the host) was not there: `outOfMemory`, as
        // when the data region has no room left.
        returnStack_.restoreDepth(depth);
        failStep(runctl::error::outOfMemory);
      }
    }
    position_ = next_;
  }
}

void Frame::failStep(runctl::ErrorCode code) {
  const runctl::Trap trap = deliver_(code, static_cast<ScriptPosition>(position_ + 1U));
  if (trap.emptyReturnStack) {
    returnStack_.restoreDepth(0);
  }
  next_ = firstPosition(trap.continueAt);
}

void Frame::callSubroutine(LineNumber line) {
  const ScriptPosition target = firstPosition(line);
  returnStack_.push(static_cast<ScriptPosition>(position_ + 1U));
  next_ = target;
}

void Frame::returnFromSubroutine() {
  next_ = returnStack_.pop();
}

std::size_t Frame::stepCount(LineNumber line) const {
  return entryOf(line).stepCount;
}

const Frame::PlacedLine& Frame::entryOf(LineNumber line) const {
  if (line >= lineByNumber_.size() || lineByNumber_[line] == noLine) {
    throw std::logic_error("no script line " + std::to_string(line));
  }
  return lines_[lineByNumber_[line]];
}

const Frame::PlacedLine& Frame::entryAt(ScriptPosition position) const {
  return lines_[lineOfStep_[position - 1U]];
}

}  // namespace kvelit::splitter
