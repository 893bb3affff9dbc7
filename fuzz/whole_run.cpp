// The whole program on the simulated PC: the name IN and the extension TXT typed, then
// arbitrary keys, with an arbitrary input file IN.TXT and, before the run, IN.002 (and maybe
// IN.001) holding known bytes. Optionally a fault on the way: a small disk, a critical error
// on a read or a write, a Ctrl-Break inside a DOS call.
//
// Checked: the run ends (a bound on the platform calls and on virtual time), through one of
// the program's own ways out; no file stays open, the speaker and the timer and the vectors
// are given back; no file present before the run changed; every new file is a piece of IN;
// and the pieces of the first split, each cut at its end-of-file byte, hold exactly the lines
// TextFiles reads from IN.TXT with CR LF, shared out as the piece budget says (with a fault,
// the pieces written until it struck, the last of them possibly short).
//
// Layout of the fuzz data: byte 0 the plan (bit 0 IN.001 present; bits 1-2 the fault: none,
// small disk, critical read error, critical write error; bit 3 a Ctrl-Break inside a DOS call;
// bits 4-7 how many times the input repeats, less one); byte 1 the fault's parameter; byte 2
// the number of keys (up to 63) that follow, each a typed byte, or from E7h on one of the 25
// extended keys; the rest is the input file's content.

#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "errors/run_error.h"
#include "files/text_files.h"
#include "platform/sim/simulated_pc.h"
#include "splitter/kvelit.h"

namespace {

namespace platform = kvelit::platform;
namespace sim = platform::sim;

using Bytes = std::vector<std::uint8_t>;
using Disk = std::map<std::string, Bytes>;  // names in capitals

constexpr std::uint64_t callBound = 50'000'000;
constexpr std::uint64_t virtualTimeBound = 2 * 3600 * sim::clocksPerSecond;
constexpr std::size_t maxKeys = 63;
constexpr long pieceBudget = 24574;
constexpr std::uint8_t endOfFileByte = 0x1A;
constexpr std::uint8_t firstExtendedKeyByte = 0xE7;
constexpr std::array<const char*, 25> extendedKeys{
    "Left", "Right",    "Up",        "Down",     "Home",    "End",      "Ins", "Del", "PgUp",
    "PgDn", "CtrlLeft", "CtrlRight", "CtrlHome", "CtrlEnd", "CtrlPgDn", "F1",  "F2",  "F3",
    "F4",   "F5",       "F6",        "F7",       "F8",      "F9",       "F10"};
constexpr std::array<std::uint8_t, 7> takenVectors{0x00, 0x04, 0x08, 0x09, 0x1B, 0x1C, 0x24};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "whole_run: %s\n", what);
  std::abort();
}

std::string capitals(std::string_view name) {
  std::string result(name);
  for (auto& c : result) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return result;
}

Disk diskOf(const sim::SimulatedPc& pc) {
  Disk disk;
  for (const auto& name : pc.fileNames()) {
    disk[capitals(name)] = *pc.file(name);
  }
  return disk;
}

enum class Fault : std::uint8_t { none, smallDisk, readError, writeError };

struct Plan {
  bool firstPieceExists = false;
  Fault fault = Fault::none;
  std::uint8_t faultParameter = 0;
  bool breakInDosCall = false;
  std::vector<std::uint8_t> keys;
  Bytes input;
};

Plan planOf(const std::uint8_t* data, std::size_t size) {
  Plan plan;
  if (size < 3) {
    return plan;
  }
  plan.firstPieceExists = (data[0] & 1U) != 0;
  plan.fault = static_cast<Fault>((data[0] >> 1U) & 3U);
  plan.breakInDosCall = (data[0] & 8U) != 0;
  const std::size_t repeats = 1U + (data[0] >> 4U) / 2U;  // 1 to 8
  plan.faultParameter = data[1];
  const std::size_t keyCount = std::min<std::size_t>(data[2] & 0x3FU, size - 3);
  plan.keys.assign(data + 3, data + 3 + std::min(keyCount, maxKeys));
  const Bytes content(data + 3 + keyCount, data + size);
  for (std::size_t i = 0; i < repeats; ++i) {
    plan.input.insert(plan.input.end(), content.begin(), content.end());
  }
  return plan;
}

// The simulated PC's services, counted, with a bound on calls and on virtual time; the disk as
// it stood when the first split was over (at the first key wait after the typed name, or at
// the end).
class Watched final : public platform::DosFiles,
                      public platform::DosSystem,
                      public platform::VideoBios,
                      public platform::KeyboardBios,
                      public platform::IoPorts {
 public:
  Watched(sim::SimulatedPc& pc, std::size_t laterKeys) : pc_(pc), laterKeys_(laterKeys) {}

  platform::Platform platform() {
    return {*this, *this, *this, *this, *this, pc_, pc_.memory, pc_};
  }
  const std::optional<Disk>& afterFirstSplit() const { return afterFirstSplit_; }
  void runEnded() {
    if (!afterFirstSplit_) {
      afterFirstSplit_ = diskOf(pc_);
    }
  }

  platform::FcbResult openFile(platform::FileControlBlock& fcb) override {
    count();
    return pc_.openFile(fcb);
  }
  platform::FcbResult closeFile(platform::FileControlBlock& fcb) override {
    count();
    return pc_.closeFile(fcb);
  }
  platform::FcbResult deleteFile(platform::FileControlBlock& fcb) override {
    count();
    return pc_.deleteFile(fcb);
  }
  platform::FcbResult createFile(platform::FileControlBlock& fcb) override {
    count();
    return pc_.createFile(fcb);
  }
  std::uint8_t getCurrentDrive() override {
    count();
    return pc_.getCurrentDrive();
  }
  void setTransferAddress(platform::RecordBuffer area) override {
    count();
    pc_.setTransferAddress(area);
  }
  platform::ReadStatus randomRead(platform::FileControlBlock& fcb) override {
    count();
    return pc_.randomRead(fcb);
  }
  std::size_t readRecordsAtHand(platform::FileControlBlock& fcb,
                                std::span<std::uint8_t> area) override {
    count();
    return pc_.readRecordsAtHand(fcb, area);
  }
  platform::WriteStatus randomWrite(platform::FileControlBlock& fcb) override {
    count();
    return pc_.randomWrite(fcb);
  }
  std::size_t writeRecordsAtHand(platform::FileControlBlock& fcb,
                                 std::span<const std::uint8_t> records) override {
    count();
    return pc_.writeRecordsAtHand(fcb, records);
  }
  platform::ExtendedError getExtendedError() override {
    count();
    return pc_.getExtendedError();
  }

  platform::TimeOfDay getTime() override {
    count();
    return pc_.getTime();
  }
  std::uint16_t topOfMemory() override { return pc_.topOfMemory(); }
  std::uint16_t programEnd() override { return pc_.programEnd(); }
  void writeStandardError(std::span<const std::uint8_t> bytes) override {
    pc_.writeStandardError(bytes);
  }
  void terminate(std::uint8_t returnCode) override { pc_.terminate(returnCode); }

  std::uint8_t getVideoMode() override { return pc_.getVideoMode(); }
  void setVideoMode(std::uint8_t mode) override {
    count();
    pc_.setVideoMode(mode);
  }
  void setCursorShape(std::uint8_t startLine, std::uint8_t stopLine) override {
    count();
    pc_.setCursorShape(startLine, stopLine);
  }
  void setCursorPosition(std::uint8_t row, std::uint8_t column) override {
    count();
    pc_.setCursorPosition(row, column);
  }
  void scrollUp(std::uint8_t lines, std::uint8_t fillAttribute, std::uint8_t topRow,
                std::uint8_t leftColumn, std::uint8_t bottomRow,
                std::uint8_t rightColumn) override {
    count();
    pc_.scrollUp(lines, fillAttribute, topRow, leftColumn, bottomRow, rightColumn);
  }
  void writeCharacter(std::uint8_t code, std::uint8_t attribute, std::uint16_t repeat) override {
    count();
    pc_.writeCharacter(code, attribute, repeat);
  }
  void setBorder(std::uint8_t value) override { pc_.setBorder(value); }
  platform::TextPage& textPage() override { return pc_.textPage(); }

  bool keyAvailable() override {
    keyWait();
    return pc_.keyAvailable();
  }
  platform::Key readKey() override {
    keyWait();
    return pc_.readKey();
  }

  void out(std::uint16_t port, std::uint8_t value) override {
    count();
    pc_.out(port, value);
  }
  std::uint8_t in(std::uint16_t port) override {
    count();
    return pc_.in(port);
  }
  void waitForInterrupt() override {
    count();
    pc_.waitForInterrupt();
  }

 private:
  void count() {
    if (++calls_ > callBound || pc_.now() > virtualTimeBound) {
      fail("the run does not end");
    }
  }
  void keyWait() {
    count();
    if (!afterFirstSplit_ && pc_.keysLeft() <= laterKeys_) {
      afterFirstSplit_ = diskOf(pc_);
    }
  }

  sim::SimulatedPc& pc_;
  std::size_t laterKeys_;
  std::uint64_t calls_ = 0;
  std::optional<Disk> afterFirstSplit_;
};

// What TextFiles reads from the input, on a machine of its own.
std::vector<std::string> linesOf(const Bytes& input) {
  sim::SimulatedPc pc;
  pc.putFile("IN.TXT", input);
  kvelit::files::TextFiles files(pc, pc, pc.memory);
  files.openInput(1, "IN.TXT");
  std::vector<std::string> lines;
  while (files.atEndOfFile(1) == 0) {
    lines.push_back(files.readLine(1));
  }
  files.closeAll();
  return lines;
}

// The texts of the pieces, cut at their end-of-file bytes, the lines shared out by the budget.
std::vector<std::string> expectedPieces(const std::vector<std::string>& lines) {
  std::vector<std::string> pieces(1);
  long inPiece = 0;
  for (const auto& line : lines) {
    inPiece += static_cast<long>(line.size());
    if (inPiece > pieceBudget) {
      pieces.emplace_back();
      inPiece = static_cast<long>(line.size());
    }
    pieces.back() += line + "\r\n";
  }
  return pieces;
}

std::string cutAtEndOfFile(const Bytes& bytes) {
  std::string text(bytes.begin(), bytes.end());
  const auto end = text.find(static_cast<char>(endOfFileByte));
  return end == std::string::npos ? text : text.substr(0, end);
}

bool isPieceOfIn(const std::string& name) {
  if (name.size() != 6 || !name.starts_with("IN.")) {
    return false;
  }
  const auto digits = name.substr(3);
  if (digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const int number = std::stoi(digits);
  return number >= 1 && number <= 998;
}

void checkFirstSplit(const Plan& plan, const Disk& before, const Disk& after) {
  std::vector<const Bytes*> written;  // in order of their numbers, as the names sort
  for (const auto& [name, bytes] : after) {
    if (!before.contains(name) && isPieceOfIn(name)) {
      written.push_back(&bytes);
    }
  }
  const auto expected = expectedPieces(linesOf(plan.input));
  const bool faulty = plan.fault != Fault::none;
  if (written.size() > expected.size() || (!faulty && written.size() != expected.size())) {
    fail("another number of pieces than the budget gives");
  }
  for (std::size_t i = 0; i < written.size(); ++i) {
    const Bytes& piece = *written[i];
    const std::string text = cutAtEndOfFile(piece);
    const bool last = i + 1 == written.size();
    if (faulty && last) {
      if (!expected[i].starts_with(text)) {
        fail("the piece the fault struck holds other lines than it should");
      }
      continue;
    }
    if (text != expected[i]) {
      fail("a piece holds other lines than it should");
    }
    if (text.size() == piece.size() || piece.size() % 128 != 0) {
      fail("a finished piece without its end byte or not in whole records");
    }
  }
}

void checkGivenBack(sim::SimulatedPc& pc, const std::array<platform::FarPointer, 7>& vectors) {
  if (!pc.terminated() || pc.terminations() != 1) {
    fail("the program did not end through its own way out, once");
  }
  if (pc.openHandles() != 0) {
    fail("a file left open at the end");
  }
  if (pc.speakerOn() || pc.channel0Divisor() != 65536) {
    fail("the speaker or the fast timer left on");
  }
  for (std::size_t i = 0; i < takenVectors.size(); ++i) {
    if (pc.memory.readVector(takenVectors.at(i)) != vectors.at(i)) {
      fail("an interrupt vector not given back");
    }
  }
  if (!pc.cursorVisible()) {
    fail("the cursor left hidden");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Plan plan = planOf(data, size);
  sim::SimulatedPc pc;
  pc.putFile("IN.TXT", plan.input);
  pc.putFile("IN.002", "an older piece\r\n\x1a");
  if (plan.firstPieceExists) {
    pc.putFile("IN.001", "the oldest piece\r\n\x1a");
  }
  switch (plan.fault) {
    case Fault::none:
      break;
    case Fault::smallDisk:
      pc.setDiskCapacity(plan.input.size() + 64 + plan.faultParameter * 256U);
      break;
    case Fault::readError:
      pc.injectCriticalError(
          {sim::DosCall::read, "", platform::CriticalError::dataError, plan.faultParameter, 1});
      break;
    case Fault::writeError:
      pc.injectCriticalError({sim::DosCall::write, "", platform::CriticalError::writeProtected,
                              plan.faultParameter, 1});
      break;
  }
  if (plan.breakInDosCall) {
    pc.pressCtrlBreakDuringDosCall(1 + plan.faultParameter);
  }
  pc.typeText("IN\rTXT\r");
  for (const auto key : plan.keys) {
    if (key >= firstExtendedKeyByte) {
      pc.pressExtended(extendedKeys.at(key - firstExtendedKeyByte));
    } else {
      pc.typeText(std::string(1, static_cast<char>(key)));
    }
  }
  const Disk before = diskOf(pc);
  std::array<platform::FarPointer, 7> vectors{};
  for (std::size_t i = 0; i < takenVectors.size(); ++i) {
    vectors.at(i) = pc.memory.readVector(takenVectors.at(i));
  }

  Watched watched(pc, plan.keys.size());
  const int kind = kvelit::splitter::runProgram(watched.platform());
  watched.runEnded();
  if (kind != 0 && kind != 3) {
    fail("an end of another kind than 0 or 3");
  }
  checkGivenBack(pc, vectors);

  const Disk after = diskOf(pc);
  for (const auto& [name, bytes] : before) {
    const auto now = after.find(name);
    if (now == after.end() || now->second != bytes) {
      fail("a file present before the run changed or went");
    }
  }
  for (const auto& [name, bytes] : after) {
    if (!before.contains(name) && !isPieceOfIn(name)) {
      fail("a new file that is no piece of IN");
    }
  }
  checkFirstSplit(plan, before, *watched.afterFirstSplit());
  return 0;
}
