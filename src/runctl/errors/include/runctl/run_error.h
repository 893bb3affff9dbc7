#pragma once
// Numbered run-time errors. An operation that cannot do its work calls `raiseError` and is
// abandoned at once; what it changed before stays changed. The error is caught in exactly two
// places: the script's step runner, which knows the failing step's position, and keyboard
// line entry's own route.

#include <cstdint>
#include <exception>

namespace kvelit::runctl {

using ErrorCode = std::uint16_t;

namespace error {
inline constexpr ErrorCode returnWithoutGosub = 3;
inline constexpr ErrorCode illegalFunctionCall = 5;
inline constexpr ErrorCode overflow = 6;
inline constexpr ErrorCode outOfMemory = 7;
inline constexpr ErrorCode divisionByZero = 11;
inline constexpr ErrorCode typeMismatch = 13;
inline constexpr ErrorCode noResume = 19;
inline constexpr ErrorCode resumeWithoutError = 20;
inline constexpr ErrorCode badFileNumber = 52;
inline constexpr ErrorCode fileNotFound = 53;
inline constexpr ErrorCode badFileMode = 54;
inline constexpr ErrorCode fileAlreadyOpen = 55;
inline constexpr ErrorCode deviceIoError = 57;
inline constexpr ErrorCode diskFull = 61;
inline constexpr ErrorCode inputPastEnd = 62;
inline constexpr ErrorCode badFileName = 64;
inline constexpr ErrorCode tooManyFiles = 67;
inline constexpr ErrorCode deviceUnavailable = 68;
inline constexpr ErrorCode diskWriteProtect = 70;
inline constexpr ErrorCode diskNotReady = 71;
inline constexpr ErrorCode diskMediaError = 72;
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
