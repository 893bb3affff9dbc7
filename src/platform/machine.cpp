/*
 * Builds words and far pointers in low memory from single-byte reads and writes, low part first,
 * so each access ends in readByte or writeByte.
 */
#include "platform/machine.h"

namespace kvelit::platform {

std::uint16_t LowMemory::readWord(std::uint16_t address) {
  const auto low = readByte(address);
  // The cast wraps the address at 16 bits: a word at FFFFh takes its high byte from 0000h.
  const auto high = readByte(static_cast<std::uint16_t>(address + 1U));
  return static_cast<std::uint16_t>(low | (high << 8U));
}

void LowMemory::writeWord(std::uint16_t address, std::uint16_t value) {
  writeByte(address, static_cast<std::uint8_t>(value & 0xFFU));
  writeByte(static_cast<std::uint16_t>(address + 1U), static_cast<std::uint8_t>(value >> 8U));
}

FarPointer LowMemory::readFarPointer(std::uint16_t address) {
  const auto offset = readWord(address);
  const auto segment = readWord(static_cast<std::uint16_t>(address + 2U));
  return farPointer(segment, offset);
}

void LowMemory::writeFarPointer(std::uint16_t address, FarPointer value) {
  // The value 12345678h is stored as the bytes 78h, 56h, 34h, 12h.
  writeWord(address, static_cast<std::uint16_t>(value & 0xFFFFU));
  writeWord(static_cast<std::uint16_t>(address + 2U), static_cast<std::uint16_t>(value >> 16U));
}

}  // namespace kvelit::platform
