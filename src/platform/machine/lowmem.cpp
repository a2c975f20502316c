#include "platform/lowmem.h"

#include <cstring>

#include "platform/machine/lowmem_internal.h"
#include "platform/timer.h"
#include "platform/video.h"

namespace {
uint8_t g_low[kLowMemorySize];

constexpr uint32_t kVideoMono = 0xB0000, kVideoColour = 0xB8000;

uint32_t Linear(uint16_t segment, uint16_t offset) {
  return (static_cast<uint32_t>(segment) << 4) + offset;
}

bool IsTickCounter(uint32_t linear) {
  return linear >= 0x400u + bios::kTickCount && linear < 0x400u + bios::kTickCount + 4;
}

uint8_t* VideoByte(uint32_t linear) {
  // The monochrome segment shows the same cells, as only one adapter is fitted.
  if (linear >= kVideoColour && linear < kVideoColour + kVideoMemorySize)
    return VideoMemory() + (linear - kVideoColour);
  if (linear >= kVideoMono && linear < kVideoMono + kVideoMemorySize)
    return VideoMemory() + (linear - kVideoMono);
  return nullptr;
}
}  // namespace

uint8_t* LowMemory() { return g_low; }

void LowMemoryReset() { std::memset(g_low, 0, sizeof g_low); }

uint8_t PeekByte(uint16_t segment, uint16_t offset) {
  uint32_t linear = Linear(segment, offset);
  if (linear < kLowMemorySize) {
    if (IsTickCounter(linear)) {
      uint32_t ticks = BiosTickCount();  // a poll; keeps the counter current
      return static_cast<uint8_t>(ticks >> (8 * (linear - 0x400 - bios::kTickCount)));
    }
    return g_low[linear];
  }
  if (uint8_t* video = VideoByte(linear)) return *video;
  uint8_t entry = 0;
  if (HandlerEntryByte(linear, entry)) return entry;
  return 0;
}

uint16_t PeekWord(uint16_t segment, uint16_t offset) {
  return static_cast<uint16_t>(PeekByte(segment, offset) |
                               (PeekByte(segment, static_cast<uint16_t>(offset + 1)) << 8));
}

void PokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
  uint32_t linear = Linear(segment, offset);
  if (linear < kLowMemorySize) {
    if (!IsTickCounter(linear)) g_low[linear] = value;
    return;
  }
  if (uint8_t* video = VideoByte(linear)) *video = value;
}

void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  PokeByte(segment, offset, value & 0xFF);
  PokeByte(segment, static_cast<uint16_t>(offset + 1), value >> 8);
}
