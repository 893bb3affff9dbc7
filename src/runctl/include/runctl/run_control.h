#pragma once
// Error trapping and reports, start-up and the four ways out.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "errors/run_error.h"
#include "files/text_files.h"
#include "platform/platform.h"

namespace kvelit::runctl {

using LineNumber = std::uint16_t;
using ScriptPosition = std::uint16_t;  // every step's position is above 0

// One entry of the statement line table: a line listed at the position of its first step.
struct StatementLine {
  ScriptPosition position = 0;
  LineNumber line = 0;
};

struct ErrorState {
  std::optional<LineNumber> handlerLine;
  bool handlerActive = false;
  ErrorCode lastCode = 0;
  LineNumber lastLine = 0;
};

// Where the script goes on after a trapped error.
struct Trap {
  LineNumber continueAt = 0;
  bool emptyReturnStack = false;  // `error::outOfMemory` only
};

// The return code DOS sees at the end (a batch file's ERRORLEVEL, the process's exit status).
namespace returnCodes {
inline constexpr std::uint8_t success = 0;
inline constexpr std::uint8_t failure = 1;  // the run did not do what it was asked to
}  // namespace returnCodes

namespace termination {
inline constexpr std::uint8_t normal = 0;
inline constexpr std::uint8_t error = 3;
inline constexpr std::uint8_t internalError = 4;
}  // namespace termination

class RunControl final : public platform::ProgramInterrupts {
 public:
  RunControl(const platform::Platform& platform, console::Console& console,
             files::TextFiles& files);
  ~RunControl() override;

  // Prepares the run before the script's first line. `table` ends with no end pair: the
  // run control adds it.
  void startUp(std::vector<StatementLine> table);

  // --- trapping ---
  void setErrorHandler(LineNumber line);
  ErrorCode lastErrorCode() const { return state_.lastCode; }
  LineNumber lastErrorLine() const { return state_.lastLine; }
  const ErrorState& errorState() const { return state_; }
  // Delivers an error raised by the step whose error position is given: traps it, or reports
  // it and ends the run (then it does not return). An error raised during a keyboard entry
  // never comes here: the entry's own error route answers it (KeyboardEntry::readKeyboardLine).
  Trap deliverError(ErrorCode code, ScriptPosition errorPosition);
  // Leaves the handler; raises `resumeWithoutError` when no error is being handled. The caller
  // continues at the target line. The only operation of run control that the script calls and that
  // raises.
  void resumeAt();
  [[noreturn]] void endOfScript(ScriptPosition errorPosition);
  std::optional<LineNumber> lookupLine(ScriptPosition errorPosition) const;

  // --- the ways out; none returns ---
  // The script's own end, with the return code it settled on (a piece that cannot be
  // completed makes it a failure).
  [[noreturn]] void endProgram(std::uint8_t returnCode);
  [[noreturn]] void errorTermination();
  [[noreturn]] void breakExit();
  [[noreturn]] void internalErrorStop();
  [[noreturn]] void restoreAndExit(std::uint8_t kind, bool normal, std::uint8_t returnCode);

  // The program's interrupt-time code. Raises, into the code it interrupted: `diskWriteProtect`,
  // `diskNotReady` or `diskMediaError` from the critical-error exit (inside the failing DOS
  // call), `divisionByZero` from the divide trap, `overflow` from the overflow trap. The other
  // entries raise nothing.
  void onInterrupt(platform::ProgramEntry entry, std::uint16_t argument) override;

  std::uint32_t dataRegionSize() const { return dataRegionSize_; }

 private:
  // (implementation state)
  [[noreturn]] void reportError(ErrorCode code, ScriptPosition errorPosition);
  [[noreturn]] void stopForMissingLine();
  void writeOnScreen(std::string_view text);
  bool closeEveryFile();
  void takeOverInterrupts();
  void giveBackInterrupts();
  void restoreVideoMode(bool normal);

  platform::Platform platform_;
  console::Console& console_;
  files::TextFiles& files_;
  ErrorState state_;
  std::vector<StatementLine> table_{StatementLine{}};
  std::uint32_t dataRegionSize_ = 0;
  std::uint8_t initialMode_ = 3;
  // The originals of the processor's trap vectors (saved_vectors.h), in their table's order.
  std::array<platform::FarPointer, 2> savedTraps_{};
  bool registered_ = false;
  bool ending_ = false;  // a way out has begun; a stop asked for from outside is not a second one
};

}  // namespace kvelit::runctl
