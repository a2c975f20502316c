#include "platform/keyboard.h"

#include <deque>

#include "platform/machine/idle.h"

namespace {
// The BIOS holds 15 keys; keys typed beyond that wait here instead of being
// lost, up to a limit that only a runaway paste reaches.
constexpr size_t kQueueLimit = 4096;
std::deque<std::string> g_keys;
}  // namespace

bool KeyAvailable() {
  PlatformService();
  bool found = !g_keys.empty();
  PlatformPoll(found);
  return found;
}

std::string InKey() {
  PlatformService();
  if (g_keys.empty()) {
    PlatformPoll(false);
    return "";
  }
  std::string key = std::move(g_keys.front());
  g_keys.pop_front();
  PlatformPoll(true);
  return key;
}

std::string WaitKey() {
  for (;;) {
    std::string key = InKey();
    if (!key.empty()) return key;
  }
}

void KeyFlush() { g_keys.clear(); }

void KeyBufferPush(const std::string& key) {
  if (key.empty() || g_keys.size() >= kQueueLimit) return;
  g_keys.push_back(key);
  PlatformNoteActivity();
}

void KeyReset() { g_keys.clear(); }
