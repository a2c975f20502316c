/*
 * Answers peeks and pokes at real-mode segment:offset addresses. Each pair becomes a linear
 * address: below 500h it falls in one byte array, above that in the first mapped window that
 * covers it, and a read that no window takes may still find an installed handler's entry byte. The
 * tick counter is the exception in low memory: it is read from the clock, and writes to it are
 * dropped.
 */
#include "platform/lowmem.h"

#include <cstring>
#include <vector>

#include "platform/machine/lowmem_internal.h"
#include "platform/timer.h"

namespace {
struct Window {
  uint32_t linear, size;
  uint8_t* bytes;
};

struct LowMem {
  uint8_t low[kLowMemorySize];
  std::vector<Window> windows;
};
LowMem g;

uint32_t Linear(uint16_t segment, uint16_t offset) {
  return (static_cast<uint32_t>(segment) << 4) + offset;
}

bool IsTickCounter(uint32_t linear) {
  return linear >= 0x400u + bios::kTickCount && linear < 0x400u + bios::kTickCount + 4;
}

uint8_t* MappedByte(uint32_t linear) {
  for (const Window& w : g.windows)
    if (linear >= w.linear && linear < w.linear + w.size) return w.bytes + (linear - w.linear);
  return nullptr;
}
}  // namespace

uint8_t* LowMemory() { return g.low; }

void LowMemoryReset() {
  std::memset(g.low, 0, sizeof g.low);
  g.windows.clear();
}

void MapMemory(uint32_t linear, uint32_t size, uint8_t* bytes) {
  // Keeps only the pointer, so the device's bytes must stay valid until LowMemoryReset.
  g.windows.push_back({linear, size, bytes});
}

uint8_t PeekByte(uint16_t segment, uint16_t offset) {
  uint32_t linear = Linear(segment, offset);
  if (linear < kLowMemorySize) {
    if (IsTickCounter(linear)) {
      uint32_t ticks = BiosTickCount();  // a poll; keeps the counter current
      // Picks one byte of the little-endian count: the third address of the four shifts by 16.
      return static_cast<uint8_t>(ticks >> (8 * (linear - 0x400 - bios::kTickCount)));
    }
    return g.low[linear];
  }
  if (uint8_t* mapped = MappedByte(linear)) return *mapped;
  uint8_t entry = 0;
  if (HandlerEntryByte(linear, entry)) return entry;
  return 0;
}

// The offset wraps inside its segment: at FFFFh the high byte comes from offset 0.
uint16_t PeekWord(uint16_t segment, uint16_t offset) {
  return static_cast<uint16_t>(PeekByte(segment, offset) |
                               (PeekByte(segment, static_cast<uint16_t>(offset + 1)) << 8));
}

void PokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
  uint32_t linear = Linear(segment, offset);
  if (linear < kLowMemorySize) {
    if (!IsTickCounter(linear)) g.low[linear] = value;
    return;
  }
  if (uint8_t* mapped = MappedByte(linear)) *mapped = value;
}

void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  PokeByte(segment, offset, value & 0xFF);
  PokeByte(segment, static_cast<uint16_t>(offset + 1), value >> 8);
}
