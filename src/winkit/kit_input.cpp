#include "winkit/kit_input.h"

#include "platform/keyboard.h"
#include "platform/lowmem.h"

namespace {
constexpr int kKeysBeforePause = 14;
}  // namespace

int KeyCode(const std::string& key) {
  if (key.empty()) return 0;
  if (key[0] == '\0' && key.size() > 1) return -static_cast<uint8_t>(key[1]);
  return static_cast<uint8_t>(key[0]);
}

void DrainKeyboard() {
  int dropped = 0;
  while (!InKey().empty())
    if (++dropped == kKeysBeforePause) {
      TickDelay(10);
      dropped = 0;
    }
}

void TickDelay(int ticks) {
  // The low byte of the BIOS tick counter, as the PC's own delay loops read it.
  auto tick = [] { return PeekByte(bios::kSegment, bios::kTickCount); };
  int b0 = tick(), b = b0;
  while (b == b0) b = tick();
  int wrap = 0;
  for (;;) {
    int v = tick();
    if (v < b) wrap = 256;
    if (v + wrap >= b + ticks) return;
  }
}
