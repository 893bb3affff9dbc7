#include "runctl/run_control.h"

namespace kvelit::runctl {

// Positions are not tracked while the script runs; the line is found only when an error needs
// it. An entry counts only when it lies strictly before the error position, so an error raised
// by the last step of a line stays with that line although its position is where the next line
// begins. Among entries at one position the one listed last wins: that is how the table settles
// which of a heading without steps and the line it shares a position with owns the steps.
std::optional<LineNumber> RunControl::lookupLine(ScriptPosition errorPosition) const {
  std::optional<StatementLine> best;
  for (const auto& entry : table_) {
    if (entry.position == 0) {
      break;
    }
    if (entry.position < errorPosition && (!best || entry.position >= best->position)) {
      best = entry;
    }
  }
  if (!best) {
    return std::nullopt;
  }
  return best->line;
}

}  // namespace kvelit::runctl
