#pragma once
// The simulated PC: every platform service held in memory, deterministic, for tests. Tests
// read its screen, disk, clock and logs directly and script its keyboard and faults.
//
// Virtual time counts timer input clocks (1193180 a second). It advances only here:
//  - every `getTime` reads the clock and then advances it by `clockReadStep`;
//  - every `keyAvailable` that finds no key due advances it by `keyPollStep`;
//  - every `waitForInterrupt` advances it to the next timer-channel-0 interrupt;
//  - every BIOS `wait` advances it by the time asked for.
// Timer interrupts (vector 08h), scheduled Ctrl-Break notices and host stops that fall due
// while time advances are delivered in order, each at its own moment; one that falls due while
// the program holds interrupts off waits until time next advances with them allowed. The
// channel-0 divisor takes effect when its high byte is written: the next interrupt follows one
// full period later. When the scripted keys are used up and the program waits for another, the
// keyboard gives one Ctrl-Break notice per wait (a wait being the polls with no other call of
// the program between them), as the end of piped input does on the Linux host, so a test can
// never hang at a prompt; `readKey` then answers at once with the BIOS's break word, 0000h.
//
// Vector 08h (or F0h, its saved copy) leading to the machine runs the BIOS timer routine, which
// counts `standardTimerCalls` and acknowledges the interrupt. Every other machine routine
// returns at once; DOS's own critical-error routine so lets the failing call fail.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/machine_memory.h"
#include "platform/platform.h"

namespace kvelit::platform::sim {

inline constexpr int rows = 25;
inline constexpr std::uint64_t clocksPerTick = 2048;  // one fast tick
inline constexpr std::uint64_t clocksPerSecond = timerInputHz;

using Cell = VideoCell;

struct ScheduledKey {
  Key key;
  std::uint64_t availableAt = 0;  // virtual time from which the key can be read
};

enum class SoundEventKind : std::uint8_t {
  channel0Divisor,  // value: the divisor written to port 40h (0 means 65536)
  channel2Divisor,  // value: the divisor written to port 42h
  channel2Mode,     // value: the command written to port 43h
  speakerOn,
  speakerOff,
  endOfInterrupt,  // 20h written to port 20h
  interruptMask,   // value: written to port 21h
};

struct SoundEvent {
  std::uint64_t at = 0;  // virtual time
  SoundEventKind kind = SoundEventKind::speakerOff;
  std::uint16_t value = 0;
};

// One stretch of sound from the speaker at one pitch, derived from the log.
struct Tone {
  std::uint16_t divisor = 0;
  std::uint64_t start = 0;  // virtual time
  std::uint64_t end = 0;
  std::uint64_t ticks() const { return (end - start) / clocksPerTick; }
  std::uint32_t hertz() const { return divisor == 0 ? 0 : timerInputHz / divisor; }
};

enum class DosCall : std::uint8_t { open, close, remove, create, read, write };

struct CriticalFault {
  DosCall call = DosCall::read;
  std::string name;  // "DATA.001" form, matched regardless of case; empty matches every file
  CriticalError error = CriticalError::generalFailure;
  int skip = 0;   // matching calls let through before the fault strikes
  int times = 1;  // how many matching calls then fail
};

struct WriteFault {
  std::string name;          // "DATA.001" form
  std::uint32_t record = 0;  // the record whose write returns `status`
  WriteStatus status = WriteStatus::diskFull;
};

struct Config {
  std::uint8_t initialVideoMode = 3;
  std::array<std::uint16_t, 3> printerPorts{0x0378, 0, 0};
  std::uint16_t equipmentWord = 0x4027;
  std::uint16_t equipmentWord2 = 0;
  TimeOfDay startTime{9, 0, 0, 0};
  std::uint8_t currentDrive = 2;  // C, as get-current-drive reports it (0 = A)
  std::uint16_t topOfMemory = 0x9FFF;
  std::uint16_t programEnd = 0x2000;
  std::uint64_t clockReadStep = clocksPerSecond / 100;
  std::uint64_t keyPollStep = clocksPerSecond / 100;
  // Records that each random read leaves at hand after the one it read, as a disk cache that
  // reads ahead would, until the file is written (0 = none: every record is read on its own).
  std::uint32_t recordsReadAhead = 0;
  // Records that each random write leaves room for at hand after the one it wrote, as a disk
  // cache that writes behind would (0 = none: every record is written on its own).
  std::uint32_t recordsWrittenBehind = 0;
};

class SimulatedPc final : public DosFiles,
                          public DosSystem,
                          public VideoBios,
                          public KeyboardBios,
                          public IoPorts,
                          public PrinterBios,
                          public SystemBios {
 public:
  explicit SimulatedPc(Config config = {});

  Platform platform();
  MachineMemory memory;

  // --- DOS files ---
  FcbResult openFile(FileControlBlock& fcb) override;
  FcbResult closeFile(FileControlBlock& fcb) override;
  FcbResult deleteFile(FileControlBlock& fcb) override;
  FcbResult createFile(FileControlBlock& fcb) override;
  std::uint8_t getCurrentDrive() override;
  void setTransferAddress(RecordBuffer area) override;
  ReadStatus randomRead(FileControlBlock& fcb) override;
  std::size_t readRecordsAtHand(FileControlBlock& fcb, std::span<std::uint8_t> area) override;
  WriteStatus randomWrite(FileControlBlock& fcb) override;
  std::size_t writeRecordsAtHand(FileControlBlock& fcb,
                                 std::span<const std::uint8_t> records) override;
  ExtendedError getExtendedError() override;

  // --- DOS time and termination ---
  TimeOfDay getTime() override;
  std::uint16_t topOfMemory() override;
  std::uint16_t programEnd() override;
  void writeStandardError(std::span<const std::uint8_t> bytes) override;
  void terminate(std::uint8_t returnCode) override;

  // --- video BIOS ---
  std::uint8_t getVideoMode() override;
  void setVideoMode(std::uint8_t mode) override;
  void setCursorShape(std::uint8_t startLine, std::uint8_t stopLine) override;
  void setCursorPosition(std::uint8_t row, std::uint8_t column) override;
  void scrollUp(std::uint8_t lines, std::uint8_t fillAttribute, std::uint8_t topRow,
                std::uint8_t leftColumn, std::uint8_t bottomRow, std::uint8_t rightColumn) override;
  void writeCharacter(std::uint8_t code, std::uint8_t attribute, std::uint16_t count) override;
  void setBorder(std::uint8_t value) override;
  TextPage& textPage() override;

  // --- keyboard BIOS ---
  bool keyAvailable() override;
  Key readKey() override;

  // --- ports ---
  void out(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t in(std::uint16_t port) override;
  void waitForInterrupt() override;

  // --- printer ---
  std::uint8_t initialisePrinter(std::uint8_t printer) override;

  // --- system BIOS ---
  void wait(std::uint32_t microseconds) override;

  // ===== What tests script =====
  // Keys by character: printable bytes with their usual scan codes, '\n' or '\r' as Enter,
  // '\t' as Tab, '\b' as Backspace, 0x1B as Esc. All become available at `at`.
  void typeText(std::string_view text, std::uint64_t at = 0);
  void pressKey(Key key, std::uint64_t at = 0);
  // Extended keys by name: "Left", "Right", "Up", "Down", "Home", "End", "Ins", "Del",
  // "PgUp", "PgDn", "CtrlLeft", "CtrlRight", "CtrlHome", "CtrlEnd", "CtrlPgDn", "F1".."F10".
  void pressExtended(std::string_view name, std::uint64_t at = 0);
  void pressCtrlBreak(std::uint64_t at = 0);           // when virtual time reaches `at`
  void pressCtrlBreakDuringDosCall(int callsFromNow);  // inside the n-th DOS file call (1 = next)
  void requestHostStop(std::uint16_t reason, std::uint64_t at = 0);
  void raiseProcessorTrap(std::uint8_t vectorNumber);  // 00h or 04h, delivered at once

  // Disk, keyed by drive (1 = A ... ; 0 = the current drive) and the 8.3 name "DATA.TXT".
  void putFile(std::string_view name, std::vector<std::uint8_t> bytes, std::uint8_t drive = 0);
  void putFile(std::string_view name, std::string_view bytes, std::uint8_t drive = 0);
  std::optional<std::vector<std::uint8_t>> file(std::string_view name,
                                                std::uint8_t drive = 0) const;
  std::vector<std::string> fileNames(std::uint8_t drive = 0) const;  // sorted
  void injectCriticalError(CriticalFault fault);
  void injectWriteStatus(WriteFault fault);
  // Every open of `name`, whether or not the file exists, fails and get extended error tells
  // `why`; every create of it likewise. DOS's own answers stay as DOS gives them: file not found
  // for an open or delete of a missing file, access denied for a create in a full directory.
  void refuseOpen(std::string_view name, ExtendedError why);
  void refuseCreate(std::string_view name, ExtendedError why = ExtendedError::accessDenied);
  void setDirectoryCapacity(std::size_t files);  // create fails once this many files exist
  void setDiskCapacity(std::size_t bytes);       // writes that would pass it give status 1

  // ===== What tests read =====
  std::uint64_t now() const { return now_; }
  std::uint64_t ticks() const { return now_ / clocksPerTick; }
  void advance(std::uint64_t clocks);

  int columns() const;
  std::uint8_t videoMode() const { return videoMode_; }
  Cell cell(int row, int column) const;             // 1-based, as the program counts
  std::string rowText(int row) const;               // the characters of a row, code 0 as a blank
  std::string rowTextTrimmed(int row) const;        // without trailing blanks
  int cursorRow() const { return cursorRow_ + 1; }  // hardware cursor, 1-based
  int cursorColumn() const { return cursorColumn_ + 1; }
  bool cursorVisible() const { return (cursorStart_ & cursorHiddenBit) == 0; }
  std::uint8_t cursorStartLine() const { return cursorStart_; }
  std::uint8_t cursorStopLine() const { return cursorStop_; }
  std::uint8_t border() const { return border_; }
  const std::vector<std::uint8_t>& modesSet() const { return modesSet_; }

  const std::vector<SoundEvent>& soundLog() const { return soundLog_; }
  std::vector<Tone> tones() const;  // speaker-on stretches split at each pitch change
  bool speakerOn() const { return speakerOn_; }
  std::uint32_t channel0Divisor() const { return channel0Divisor_; }  // 65536 standard
  std::uint64_t standardTimerCalls() const { return standardTimerCalls_; }

  std::size_t keysLeft() const;
  std::uint64_t keyPolls() const { return keyPolls_; }
  std::uint64_t clockReads() const { return clockReads_; }
  // The BIOS waits, and the clocks they took together.
  std::uint64_t waits() const { return waits_; }
  std::uint64_t clocksWaited() const { return clocksWaited_; }

  bool terminated() const { return terminations_ > 0; }
  int terminations() const { return terminations_; }
  // The return code of the last termination (none before the first).
  std::optional<std::uint8_t> returnCode() const { return returnCode_; }
  // Everything written to standard error, in order.
  const std::string& standardError() const { return standardError_; }
  const std::vector<std::uint8_t>& printersInitialised() const { return printersInitialised_; }
  // DOS file calls that reach the disk: open, close, delete, create, random read and write.
  std::size_t dosCalls() const { return dosCalls_; }
  // Records given at hand, without a call that reaches the disk.
  std::uint64_t recordsGivenAtHand() const { return recordsGivenAtHand_; }
  // Records the disk took at hand from writes of records, no DOS call of their own.
  std::uint64_t recordsTakenAtHand() const { return recordsTakenAtHand_; }
  std::size_t openHandles() const;  // files DOS holds open

 private:
  // (implementation state)
  struct Stored {
    std::string name;  // as it was first created here
    std::vector<std::uint8_t> bytes;
    std::uint64_t writes = 0;  // records written to it, through any handle
  };
  struct OpenHandle {
    std::uint8_t drive = 0;
    std::shared_ptr<Stored> file;  // a file deleted while open lives on for its handle
    // The records the last random read left at hand, [from, to), while the file's writes
    // stay as many as they were then.
    std::uint64_t atHandFrom = 0;
    std::uint64_t atHandTo = 0;
    std::uint64_t atHandWrites = 0;
    // The records the last random write left room for at hand, [from, to).
    std::uint64_t roomFrom = 0;
    std::uint64_t roomTo = 0;
  };
  enum class EventKind : std::uint8_t { timerTick, breakNotice, hostStop };
  struct Event {
    std::uint64_t at = 0;
    EventKind kind = EventKind::timerTick;
    std::uint16_t argument = 0;
  };
  // A timer counter of the 8253: which bytes a write loads, and the low byte waiting for its
  // high byte.
  struct Counter {
    std::uint8_t access = 3;  // 1 low only, 2 high only, 3 low then high
    bool highNext = false;
    std::uint8_t low = 0;
    std::optional<std::uint16_t> load(std::uint8_t value);
  };
  using DirectoryKey = std::pair<std::uint8_t, std::string>;  // drive, name in capitals

  // Puts whole records into the file from `record` on: false, with nothing changed, when the
  // disk has no room for them.
  bool store(OpenHandle& handle, std::uint64_t record, std::span<const std::uint8_t> records);
  void programCall();
  void schedule(Event event);
  void deliver(const Event& event);
  void deliverOrHold(const Event& event);
  void deliverHeld();
  void biosTimer();
  void logSound(SoundEventKind kind, std::uint16_t value);
  void clearScreen();
  std::size_t cellIndex(int row, int column) const;
  bool keyDue() const;
  void breakNoticeForExhaustedKeys();
  std::uint8_t resolveDrive(std::uint8_t drive) const;
  bool beginDosCall(DosCall call, const FileControlBlock& fcb);
  Stored* findFile(std::uint8_t drive, std::string_view name) const;
  std::size_t filesOn(std::uint8_t drive) const;
  std::size_t bytesOn(std::uint8_t drive) const;
  OpenHandle* handleOf(const FileControlBlock& fcb);
  std::uint32_t openHandle(std::uint8_t drive, std::shared_ptr<Stored> file, FileControlBlock& fcb);

  Config config_;
  std::uint64_t now_ = 0;
  std::uint64_t nextTick_ = 65536;
  std::vector<Event> scheduled_;  // in time order
  std::deque<Event> held_;        // fell due while interrupts were held off
  int handlerDepth_ = 0;          // > 0 while the simulator itself runs an interrupt

  std::uint8_t videoMode_ = 3;
  std::vector<Cell> cells_;  // its size never changes, so the text page stays put
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  bool pageChanged_ = false;  // nothing is drawn here: the screen is read directly
  TextPage page_;
  std::uint8_t cursorStart_ = 6;
  std::uint8_t cursorStop_ = 7;
  std::uint8_t border_ = 0;
  std::vector<std::uint8_t> modesSet_;

  std::vector<SoundEvent> soundLog_;
  bool speakerOn_ = false;
  std::uint8_t gate_ = 0;
  std::uint8_t interruptMask_ = 0;
  Counter counter0_;
  Counter counter2_;
  std::uint32_t channel0Divisor_ = 65536;
  std::uint64_t standardTimerCalls_ = 0;

  std::deque<ScheduledKey> keys_;
  bool exhaustedNoticeGiven_ = false;  // in the current run of polls
  std::uint64_t keyPolls_ = 0;
  std::uint64_t clockReads_ = 0;
  std::uint64_t waits_ = 0;
  std::uint64_t clocksWaited_ = 0;

  int terminations_ = 0;
  std::optional<std::uint8_t> returnCode_;
  std::string standardError_;
  std::vector<std::uint8_t> printersInitialised_;

  std::map<DirectoryKey, std::shared_ptr<Stored>> disk_;
  std::map<std::uint32_t, OpenHandle> handles_;
  std::uint32_t nextHandle_ = 1;
  std::array<std::uint8_t, recordSize> defaultTransferArea_{};
  std::optional<RecordBuffer> transferArea_;
  std::vector<CriticalFault> criticalFaults_;
  std::vector<WriteFault> writeFaults_;
  std::map<std::string, ExtendedError> refusedOpens_;    // by name in capitals
  std::map<std::string, ExtendedError> refusedCreates_;  // by name in capitals
  ExtendedError lastError_ = ExtendedError::none;
  std::optional<std::size_t> directoryCapacity_;
  std::optional<std::size_t> diskCapacity_;
  int breakInDosCall_ = 0;  // file calls until the break notice; 0 = none
  std::size_t dosCalls_ = 0;
  std::uint64_t recordsGivenAtHand_ = 0;
  std::uint64_t recordsTakenAtHand_ = 0;
};

}  // namespace kvelit::platform::sim
