#include "app/main_loop.h"

#include <string>

#include "app/commands.h"
#include "app/zmodem_autostart.h"
#include "core/status_line.h"
#include "core/terminal_state.h"
#include "emulation/ansi.h"
#include "platform/keyboard.h"
#include "platform/timer.h"
#include "serial/com.h"

namespace {
constexpr int32_t kXoffThreshold = 500;
constexpr uint32_t kRemoteXoffTicks = 18;
constexpr uint32_t kTicksPerDay = 0x1800B0;

struct MainLoopState {
  // A remote XOFF holds what the terminal sends (typed keys wait in the
  // keyboard buffer) for 18 ticks or until the remote's XON; XON then goes
  // out. The loop itself runs on meanwhile.
  bool holding = false;
  uint32_t holdStart = 0;
  // The carrier as the last pass saw it: a change ends a sequence left half
  // read by the call before.
  int16_t carrier = 0;
};
MainLoopState g;

uint32_t TicksSince(uint32_t start) {
  return (BiosTickCount() + kTicksPerDay - start) % kTicksPerDay;
}

void EndHold() {
  g.holding = false;
  ComWrite(kXon);
}

// A one-character text, compared as a byte: this runs for every received
// byte, where a string comparison would call memcmp twice.
bool IsCharacter(const std::string& text, const std::string& character) {
  return text.size() == 1 && text[0] == character[0];
}

// The remote's flow control: XOFF starts a hold (one under way goes on as
// it was), XON ends it early.
void RemoteFlowControl(const std::string& received) {
  if (IsCharacter(received, kXoff) && !g.holding) {
    g.holding = true;
    g.holdStart = BiosTickCount();
  } else if (IsCharacter(received, kXon) && g.holding) {
    EndHold();
  }
}

// Keys that go to the modem: Esc, Backspace (counted as 29, as Ctrl-]),
// Enter and the printable range up to 127. Extended keys (arrows, function
// keys, Delete: their text starts with 0), Tab and the other control keys
// are dropped.
bool KeyGoesToModem(const std::string& key) {
  int c = static_cast<uint8_t>(key[0]);
  if (c == 8) c = 29;
  return c == 27 || c == 29 || c == 13 || (c >= 32 && c <= 127);
}
}  // namespace

void MainLoopPass() {
  ServeStatusTick();
  if (g.holding && TicksSince(g.holdStart) >= kRemoteXoffTicks) EndHold();
  if (!g.holding) {
    std::string key = InKey();
    if (!key.empty()) {
      Terminal.IdleSeconds = 0;
      if (KeyGoesToModem(key)) ComWrite(key);
    }
  }
  if (ComReceiveCount() >= kXoffThreshold) {
    ComWrite(kXoff);
    Terminal.XoffSent = 1;
  }
  if (ComReceiveCount() < kXoffThreshold && Terminal.XoffSent == 1) {
    ComWrite(kXon);
    Terminal.XoffSent = 0;
  }
  int16_t carrier = ComCarrier();
  if (carrier != g.carrier) AnsiEndSequence();
  g.carrier = carrier;
  std::string received = ComRead();
  RemoteFlowControl(received);
  if (!received.empty()) Terminal.IdleSeconds = 0;
  AnsiWriteString(WatchForZmodem(received), Terminal.CaptureOn, Terminal.PrinterOn);
  ButtonPoll();
}

void ResetMainLoop() {
  g = MainLoopState{};
  ResetZmodemWatch();
}

void MainLoop() {
  while (Terminal.QuitRequested != 1) MainLoopPass();
}
