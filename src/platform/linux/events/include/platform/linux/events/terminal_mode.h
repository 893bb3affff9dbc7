#pragma once
// The terminal's line discipline for the run. Keys arrive one by one without echo, every control
// key reaches the program as its character, and only the interrupt key keeps its meaning: it
// raises SIGINT, the PC's Ctrl-Break, without throwing away output on its way to the screen.
//
// The modes found at start are kept where a signal handler can reach them, so that a crash or a
// stop from outside gives the terminal back with async-signal-safe calls only.

#include <termios.h>

#include <cstddef>
#include <string_view>

namespace kvelit::platform::linux_host {

// The program's modes, derived from the modes found.
termios programModes(const termios& found);

class TerminalMode {
 public:
  TerminalMode() = default;
  ~TerminalMode();
  TerminalMode(const TerminalMode&) = delete;
  TerminalMode& operator=(const TerminalMode&) = delete;

  // Saves the modes of the terminal `inputFd` (-1 when input is not a terminal) and sets the
  // program's. `outputFd` (-1 when output is not a terminal) receives `releaseModes` whenever a
  // signal handler gives the terminal back.
  void take(int inputFd, int outputFd, std::string_view releaseModes);
  bool haveModes() const { return haveModes_; }
  const termios& found() const { return found_; }
  // Sets the program's modes again (after the shell had the terminal during a stop). Whether a
  // signal handler gave the terminal back since it was last taken, so that what the program
  // asked of the terminal with escape sequences must be asked again.
  bool retake();
  // Puts back exactly the modes found. Idempotent.
  void giveBack();

  // Keys typed before the program took the terminal went through the modes found, which turn
  // the Enter key's CR into LF (ICRNL). Given the bytes as they are read, in order, this gives
  // those first bytes their Enter back; the bytes typed later are left as they are.
  void restoreTypedAhead(char* bytes, std::size_t count);

  // Where a signal handler leaves the cursor when it gives the terminal back: the start of this
  // row (0-based). Kept up to date by the drawing.
  static void setParkingRow(int row);
  // Async-signal-safe: writes the release sequence and puts back the modes found.
  static void giveBackFromSignal();

 private:
  bool taken_ = false;
  bool haveModes_ = false;
  int inputFd_ = -1;
  std::size_t typedAhead_ = 0;  // bytes of the terminal's input still to be read when taken
  termios found_{};
  termios program_{};
};

}  // namespace kvelit::platform::linux_host
