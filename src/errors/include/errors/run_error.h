#pragma once
// Numbered run-time errors. An operation that cannot do its work calls `raiseError` and is
// abandoned at once; what it changed before stays changed. An error raised at interrupt time
// (the critical-error exit, the processor's traps) travels up through the DOS call or step it
// interrupted. Three places catch it, each because it alone knows what comes next:
//  - the script's step runner (splitter Frame::run), which knows the failing step's position
//    and hands the code to run control to be trapped or reported;
//  - keyboard line entry (KeyboardEntry::readKeyboardLine), the keyboard entry's error route,
//    which answers any error of an entry with "Overflow" and a new entry, so that it never
//    reaches the script;
//  - closing for the end of the run (TextFiles::closeAllForExit), because a way out never fails
//    back into the script: it goes on past a failing file and only tells whether all closed.

#include <cstdint>
#include <exception>

namespace kvelit::runctl {

using ErrorCode = std::uint16_t;

// The error table, one row per code: code, name, message. It gives the `error::` names and
// the messages of the error report (error_messages.cpp), so a new error is one row here. Many
// codes are raised only by operations this program never performs; they keep their messages
// so that no known code is reported as unprintable.
#define KVELIT_ERROR_TABLE(ROW)                                         \
  ROW(2, syntaxError, "Syntax error")                                   \
  ROW(3, returnWithoutGosub, "RETURN without GOSUB")                    \
  ROW(4, outOfData, "Out of DATA")                                      \
  ROW(5, illegalFunctionCall, "Illegal function call")                  \
  ROW(6, overflow, "Overflow")                                          \
  ROW(7, outOfMemory, "Out of memory")                                  \
  ROW(9, subscriptOutOfRange, "Subscript out of range")                 \
  ROW(11, divisionByZero, "Division by zero")                           \
  ROW(13, typeMismatch, "Type mismatch")                                \
  ROW(14, outOfStringSpace, "Out of string space")                      \
  ROW(16, stringFormulaTooComplex, "String formula too complex")        \
  ROW(19, noResume, "No RESUME")                                        \
  ROW(20, resumeWithoutError, "RESUME without error")                   \
  ROW(24, deviceTimeout, "Device Timeout")                              \
  ROW(25, deviceFault, "Device Fault")                                  \
  ROW(27, outOfPaper, "Out of Paper")                                   \
  ROW(50, fieldOverflow, "FIELD overflow")                              \
  ROW(51, internalError, "Internal error")                              \
  ROW(52, badFileNumber, "Bad file number")                             \
  ROW(53, fileNotFound, "File not found")                               \
  ROW(54, badFileMode, "Bad file mode")                                 \
  ROW(55, fileAlreadyOpen, "File already open")                         \
  ROW(57, deviceIoError, "Device I/O Error")                            \
  ROW(58, fileAlreadyExists, "File already exists")                     \
  ROW(61, diskFull, "Disk full")                                        \
  ROW(62, inputPastEnd, "Input past end")                               \
  ROW(63, badRecordNumber, "Bad record number")                         \
  ROW(64, badFileName, "Bad file name")                                 \
  ROW(67, tooManyFiles, "Too many files")                               \
  ROW(68, deviceUnavailable, "Device Unavailable")                      \
  ROW(69, communicationBufferOverflow, "Communication buffer overflow") \
  ROW(70, diskWriteProtect, "Disk Write Protect")                       \
  ROW(71, diskNotReady, "Disk not Ready")                               \
  ROW(72, diskMediaError, "Disk Media Error")                           \
  ROW(75, pathFileAccessError, "Path/File access error")

namespace error {
#define KVELIT_ERROR_NAME(code, name, message) inline constexpr ErrorCode name = code;
KVELIT_ERROR_TABLE(KVELIT_ERROR_NAME)
#undef KVELIT_ERROR_NAME
}  // namespace error

class RunError : public std::exception {
 public:
  explicit RunError(ErrorCode code) : code_(code) {}
  ErrorCode code() const { return code_; }
  const char* what() const noexcept override { return "run-time error"; }

 private:
  ErrorCode code_;
};

[[noreturn]] inline void raiseError(ErrorCode code) {
  throw RunError(code);
}

// Thrown by the last step of every way out, after the machine has been given back; caught
// only by the program's entry point.
class ProgramEnded : public std::exception {
 public:
  explicit ProgramEnded(std::uint8_t terminationKind) : kind_(terminationKind) {}
  std::uint8_t terminationKind() const { return kind_; }
  const char* what() const noexcept override { return "program ended"; }

 private:
  std::uint8_t kind_;
};

}  // namespace kvelit::runctl
