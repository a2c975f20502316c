// Internal: the interrupt table and BIOS data area as one byte array
// (linear addresses 0 to 4FFh), and the memory that devices map above it.
#pragma once
#include <cstdint>

constexpr uint32_t kLowMemorySize = 0x500;
uint8_t* LowMemory();
void LowMemoryReset();  // also unmaps every window

// A device's memory seen at a linear address (video memory at B8000h).
void MapMemory(uint32_t linear, uint32_t size, uint8_t* bytes);

inline uint16_t BiosWord(uint16_t offset) {
  const uint8_t* m = LowMemory() + 0x400 + offset;
  return static_cast<uint16_t>(m[0] | (m[1] << 8));
}
inline void SetBiosWord(uint16_t offset, uint16_t value) {
  uint8_t* m = LowMemory() + 0x400 + offset;
  m[0] = value & 0xFF;
  m[1] = value >> 8;
}
inline uint8_t BiosByte(uint16_t offset) { return LowMemory()[0x400 + offset]; }
inline void SetBiosByte(uint16_t offset, uint8_t value) { LowMemory()[0x400 + offset] = value; }

// Answers the byte at an entry point of an installed handler (interrupts.cpp).
bool HandlerEntryByte(uint32_t linear, uint8_t& value);
