/*
 * Keeps the PC's memory as a byte array and delivers interrupts through the vectors stored in it.
 * One lock guards the bytes, the handlers and the hold count, and it has to be recursive, since
 * hardwareInterrupt keeps it while run takes it again. Holding interrupts off means keeping that
 * lock, so other threads wait while the holding thread can still read and write.
 */
#include "platform/machine_memory.h"

#include <utility>

namespace kvelit::platform {

MachineMemory::MachineMemory() : bytes_(address::size, 0) {}

std::uint8_t MachineMemory::readByte(std::uint16_t address) {
  const std::lock_guard guard(lock_);
  return address < bytes_.size() ? bytes_[address] : 0;
}

void MachineMemory::writeByte(std::uint16_t address, std::uint8_t value) {
  const std::lock_guard guard(lock_);
  if (address < bytes_.size()) {
    bytes_[address] = value;
  }
}

void MachineMemory::disableInterrupts() {
  lock_.lock();
  ++heldOff_;
}

void MachineMemory::enableInterrupts() {
  // Two disables need two enables; an enable with none outstanding must not unlock.
  if (heldOff_ > 0) {
    --heldOff_;
    lock_.unlock();
  }
}

bool MachineMemory::interruptsEnabled() {
  const std::lock_guard guard(lock_);
  return heldOff_ == 0;
}

void MachineMemory::setProgramInterrupts(ProgramInterrupts* handlers) {
  const std::lock_guard guard(lock_);
  program_ = handlers;
}

void MachineMemory::setMachineRoutine(MachineRoutine routine) {
  const std::lock_guard guard(lock_);
  machine_ = std::move(routine);
}

bool MachineMemory::leadsToProgram(std::uint8_t number) {
  return (readVector(number) >> 16U) == programCodeSegment;
}

void MachineMemory::callInterrupt(std::uint8_t number, std::uint16_t argument) {
  run(number, argument);
}

bool MachineMemory::hardwareInterrupt(std::uint8_t number, std::uint16_t argument) {
  // Another thread waits here while the program holds interrupts off; the program's own
  // thread never delivers a hardware interrupt inside its own CLI.
  const std::lock_guard guard(lock_);
  // Reached with a count above zero only on the thread that holds interrupts off, as others wait
  // at the lock.
  if (heldOff_ > 0) {
    return false;
  }
  return run(number, argument);
}

bool MachineMemory::programInterrupt(ProgramEntry entry, std::uint16_t argument) {
  // Goes straight to the handlers without reading a vector, and keeps the lock until the handler
  // returns.
  const std::lock_guard guard(lock_);
  if (heldOff_ > 0 || program_ == nullptr) {
    return false;
  }
  program_->onInterrupt(entry, argument);
  return true;
}

bool MachineMemory::run(std::uint8_t number, std::uint16_t argument) {
  // The vector and where it leads are read under one hold of the lock: a fast timer delivers
  // hundreds of these a second.
  FarPointer target = 0;
  ProgramInterrupts* program = nullptr;
  MachineRoutine machine;
  {
    const std::lock_guard guard(lock_);
    const std::uint16_t at = address::vector(number);
    const auto byte = [this](std::size_t address) -> std::uint16_t {
      return address < bytes_.size() ? bytes_[address] : 0;
    };
    // Offset first, then segment, low bytes first: 34h 12h 78h 56h lead to 5678h:1234h.
    target = farPointer(static_cast<std::uint16_t>(byte(at + 2U) | byte(at + 3U) << 8U),
                        static_cast<std::uint16_t>(byte(at) | byte(at + 1U) << 8U));
    program = program_;
    if ((target >> 16U) != programCodeSegment || program == nullptr) {
      // Copied under the lock, so a routine set meanwhile does not disturb the call below.
      machine = machine_;
    }
  }
  if ((target >> 16U) == programCodeSegment && program != nullptr) {
    program->onInterrupt(static_cast<ProgramEntry>(target & 0xFFFFU), argument);
    return true;
  }
  if (machine) {
    machine(number, target, argument);
  }
  // False means that the program's handlers did not run, even if the machine routine did.
  return false;
}

}  // namespace kvelit::platform
