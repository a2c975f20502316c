/*
 * Clears the echo, reply and pointer hooks before restarting player and interpreter.
 */
#include "emulation/reset.h"

#include "emulation/ansi.h"
#include "emulation/music.h"

void ResetEmulation() {
  AnsiSetEchoHooks(nullptr, nullptr);
  AnsiSetReplyHook(nullptr);
  AnsiSetPointerHooks(nullptr, nullptr);
  MusicReset();
  AnsiInit();
}
