// The BIOS keyboard buffer and INT 16h. The host terminal (or the headless
// platform) pushes keys in as they come; the program's polls only look here.
#include "platform/keyboard.h"

#include <deque>

#include "platform/interrupts.h"
#include "platform/machine/idle.h"
#include "platform/machine/interrupts_internal.h"
#include "platform/timer.h"

namespace {
// The BIOS holds 15 keys; keys typed beyond that wait here instead of being
// lost, up to a limit that only a runaway paste reaches.
constexpr size_t kQueueLimit = 4096;

struct Keyboard {
  std::deque<std::string> keys;
};
Keyboard g;

uint16_t KeyWord(const std::string& key) {
  if (key.empty()) return 0;
  if (key[0] == '\0' && key.size() > 1) return static_cast<uint16_t>(uint8_t(key[1]) << 8);
  return static_cast<uint8_t>(key[0]);
}

// INT 16h: AH=00h waits for a key, AH=01h tells whether one waits (ZF clear)
// and leaves it in the buffer.
void KeyboardInterrupt(Registers& r) {
  if (r.ah() == 0x00) {
    r.ax = KeyWord(WaitKey());
  } else if (r.ah() == 0x01) {
    if (KeyAvailable())
      r.flags &= ~0x40;
    else
      r.flags |= 0x40;
  }
}
}  // namespace

bool KeyAvailable() {
  PlatformService();
  bool found = !g.keys.empty();
  PlatformPoll(found);
  return found;
}

std::string InKey() {
  PlatformService();
  if (g.keys.empty()) {
    PlatformPoll(false);
    return {};
  }
  std::string key = std::move(g.keys.front());
  g.keys.pop_front();
  PlatformPoll(true);
  return key;
}

std::string WaitKey() {
  for (;;) {
    std::string key = InKey();
    if (!key.empty()) return key;
  }
}

void KeyBufferPush(const std::string& key) {
  if (key.empty() || g.keys.size() >= kQueueLimit) return;
  g.keys.push_back(key);
  PlatformNoteActivity();
}

void KeyReset() {
  g.keys.clear();
  SetBiosService(0x16, KeyboardInterrupt);
}

void SleepSeconds(int seconds) {
  uint64_t end = PlatformMicros() + static_cast<uint64_t>(seconds > 0 ? seconds : 0) * 1000000;
  while (PlatformMicros() < end && !KeyAvailable()) {
  }
}
