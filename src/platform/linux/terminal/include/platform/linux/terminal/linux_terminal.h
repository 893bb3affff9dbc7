#pragma once
// The PC's screen and keyboard on a Linux terminal: the video BIOS keeps a screen model that is
// drawn on the terminal (at most about 50 times a second, and always before the program waits),
// and the keyboard BIOS decodes the terminal's key sequences into PC keys.
//
// Standard input or output need not be a terminal. Input that is not a terminal gives its bytes
// as keys (a line end as Enter, 03h as the break key) and, at its end, the break key, so a run
// fed from a pipe always ends. Output that is not a terminal, or a terminal without cursor
// addressing, receives no escape sequence: the screen's rows as lines of text, each once it has
// scrolled off and the last screen at the end (see ScreenTranscript). They go out at the
// pace of the draws: at a scroll once the draw interval has passed, and before every wait.

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/keyboard_bios.h"
#include "platform/linux/codeset/cp437_locale.h"
#include "platform/linux/events/host_events.h"
#include "platform/linux/events/terminal_mode.h"
#include "platform/linux/keys/key_decoder.h"
#include "platform/linux/keys/pipe_keys.h"
#include "platform/linux/terminal/linux_terminal_capabilities.h"
#include "platform/linux/terminal/renderer.h"
#include "platform/linux/terminal/screen_model.h"
#include "platform/linux/terminal/screen_transcript.h"
#include "platform/machine_memory.h"
#include "platform/video_bios.h"

namespace kvelit::platform::linux_host {

class LinuxTerminal final : public VideoBios, public KeyboardBios {
 public:
  LinuxTerminal(MachineMemory& memory, HostEvents& events, int inputFd = STDIN_FILENO,
                int outputFd = STDOUT_FILENO,
                const TerminalEnvironment& environment = TerminalEnvironment::fromProcess());
  ~LinuxTerminal() override;
  LinuxTerminal(const LinuxTerminal&) = delete;
  LinuxTerminal& operator=(const LinuxTerminal&) = delete;

  // --- video BIOS ---
  std::uint8_t getVideoMode() override;
  void setVideoMode(std::uint8_t mode) override;
  void setCursorShape(std::uint8_t startLine, std::uint8_t stopLine) override;
  void setCursorPosition(std::uint8_t row, std::uint8_t column) override;
  void scrollUp(std::uint8_t lines, std::uint8_t fillAttribute, std::uint8_t topRow,
                std::uint8_t leftColumn, std::uint8_t bottomRow, std::uint8_t rightColumn) override;
  void writeCharacter(std::uint8_t code, std::uint8_t attribute, std::uint16_t count) override;
  void setBorder(std::uint8_t value) override;
  TextPage& textPage() override { return page_; }

  // --- keyboard BIOS ---
  // Draws the screen, then waits up to about 50 ms for a key or a notice.
  bool keyAvailable() override;
  Key readKey() override;

  // Keys the keyboard gives before any from the input, in the order of the calls; `whenTaken`
  // (if any) runs as the first of them is read.
  void typeIn(const std::vector<Key>& keys, std::function<void()> whenTaken = nullptr);

  // Draws what changed since the last draw. On the program's thread only.
  void flush();
  // Whether the screen is drawn (otherwise it is written as lines).
  bool drawsScreen() const { return !lineMode_; }
  // The terminal bell, when output is a terminal. Safe from any thread.
  void ringBell();
  // Draws the last screen (or writes its rows as plain text) and gives the terminal back as it
  // was found, the cursor shown below the program's text. Idempotent.
  void finish();

  bool inputIsTerminal() const { return inputIsTerminal_; }
  bool outputIsTerminal() const { return outputIsTerminal_; }
  // The errno of the write to standard output that failed (nothing more was shown after it),
  // or 0.
  int outputError() const { return outputError_; }
  const ScreenModel& screen() const { return screen_; }

 private:
  void serviceEvents();
  void beforeKeyWait();
  // Takes note of the rows that leave the screen at the top, before a scroll moves them out.
  void noteScrollOff(int lines, int top, int left, int bottom, int right);
  // The rows of the screen are replaced (a clear, a mode set): none of them leaves the top.
  void screenCleared();
  void onTerminalNotice(bool resized, bool resumed);
  void screenChanged();
  void draw();
  // Without cursor addressing: the lines gathered for the transcript go out.
  void writeLines();
  void writeOut(const std::string& bytes);
  void readTerminalSize();
  // Waits up to `timeout` (negative: without limit) for input or a notice, and takes what came.
  void waitForInput(std::chrono::milliseconds timeout);
  void takeInput();

  MachineMemory& memory_;
  HostEvents& events_;
  int inputFd_;
  int outputFd_;
  bool inputIsTerminal_;
  bool outputIsTerminal_;
  LocaleCharset charset_;
  TerminalCapabilities capabilities_;
  bool lineMode_;
  bool outputBroken_ = false;
  int outputError_ = 0;
  bool finished_ = false;

  // The model, the drawing and the output are touched only on the program's thread: notices
  // from signal handlers reach them through HostEvents::deliverPending on that thread.
  ScreenModel screen_;
  Renderer renderer_;
  ScreenTranscript transcript_;
  std::vector<Cell> scrolledOff_;  // rows scrolled off since the last draw, oldest first
  TerminalMode mode_;
  std::string out_;
  std::chrono::steady_clock::time_point lastDraw_{};
  bool dirty_ = true;  // the model changed since it was last drawn
  TextPage page_;      // the model's cells and cursor as the program writes them

  struct TypedInKey {
    Key key;
    std::function<void()> whenTaken;
  };
  std::deque<TypedInKey> typedIn_;
  KeyDecoder decoder_;
  PipeKeys pipeKeys_;
  std::chrono::steady_clock::time_point lastInput_{};  // when the last bytes were read
  std::deque<Key> keys_;
  bool endOfInput_ = false;
};

}  // namespace kvelit::platform::linux_host
