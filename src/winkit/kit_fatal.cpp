#include "winkit/kit_fatal.h"

#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/speaker.h"

namespace {
// The BIOS teletype bell: timer divisor 533h (896 Hz) for about half a second.
constexpr double kBellHertz = 1193180.0 / 0x533;
constexpr double kBellSeconds = 0.5;
// Exit status of a program stopped by a kit error.
constexpr int kKitErrorExit = 1;
}  // namespace

void KitBell() {
  SpeakerBeep(kBellHertz, kBellSeconds);
}

void KitWaitKey() {
  WaitKey();
}

void KitEnd() {
  PlatformEnd(kKitErrorExit);
}
