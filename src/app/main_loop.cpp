#include "app/main_loop.h"

#include <string>

#include "app/commands.h"
#include "app/zmodem_autostart.h"
#include "core/status_line.h"
#include "core/terminal_state.h"
#include "emulation/ansi.h"
#include "platform/keyboard.h"
#include "platform/timer.h"
#include "platform/trace.h"
#include "serial/com.h"

namespace {
constexpr int32_t kXoffThreshold = 500;
constexpr uint32_t kRemoteXoffTicks = 18;
// Replies go out only while less than this waits to be sent: when the
// remote stops reading, its cursor reports are dropped before anything else
// and the transmit buffer keeps room for typed keys.
constexpr uint16_t kReplyBacklog = 64;
// After the carrier has gone, what the call left in the receive buffer is
// still shown, but not answered: until nothing has come for this long.
constexpr uint32_t kCallTailTicks = 3;

struct MainLoopState {
  // A remote XOFF holds what the terminal sends (typed keys wait in the
  // keyboard buffer) for 18 ticks or until the remote's XON; XON then goes
  // out. The loop itself runs on meanwhile.
  bool holding = false;
  uint32_t holdStart = 0;
  // The carrier as the last pass saw it: a change ends a sequence left half
  // read by the call before.
  int16_t carrier = 0;
  // The carrier has gone and the call's last bytes are still being read.
  bool callTail = false;
  uint32_t lastReceived = 0;
};
MainLoopState g;

void EndHold(const char* why) {
  g.holding = false;
  Trace("flow: the hold ends (", why, "): XON sent");
  ComWriteIfRoom(kXon);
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
    Trace("flow: the board sent XOFF: typed keys wait");
    g.holding = true;
    g.holdStart = BiosTickCount();
  } else if (IsCharacter(received, kXon) && g.holding) {
    EndHold("the board sent XON");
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

// XOFF once when the receive buffer passes its mark, XON once when it has
// drained below it. A flow-control byte that finds no room is tried again
// on the next pass.
void ReceiveFlowControl() {
  int32_t waiting = ComReceiveCount();
  if (waiting >= kXoffThreshold && Terminal.XoffSent != 1) {
    if (ComWriteIfRoom(kXoff)) {
      Terminal.XoffSent = 1;
      Trace("flow: XOFF sent: ", waiting, " received bytes wait");
    }
  } else if (waiting < kXoffThreshold && Terminal.XoffSent == 1) {
    if (ComWriteIfRoom(kXon)) {
      Terminal.XoffSent = 0;
      Trace("flow: XON sent: ", waiting, " received bytes wait");
    }
  }
}

// A change of carrier ends what the call before left: a half-read sequence,
// a tune and, when the call is gone, whatever was still to be sent to it.
// Answers whether a tune still plays.
bool FollowCarrier(bool tune) {
  int16_t carrier = ComCarrier();
  if (carrier == g.carrier) return tune;
  AnsiEndSequence();
  if (carrier == 0) ComFlushTransmit();
  g.callTail = carrier == 0;
  g.lastReceived = BiosTickCount();
  g.carrier = carrier;
  return false;
}
}  // namespace

void MainLoopPass() {
  ServeStatusTick();
  if (g.holding && TicksSince(g.holdStart) >= kRemoteXoffTicks) EndHold("18 ticks");
  bool tune = AnsiTunePlaying();
  if (!g.holding) {
    std::string key = InKey();
    if (!key.empty()) {
      Terminal.IdleSeconds = 0;
      if (tune) AnsiEndTune();  // a key skips the tune
      tune = false;
      // A remote that does not read gets no more than the buffer holds.
      if (KeyGoesToModem(key)) ComWriteIfRoom(key);
    }
  }
  ReceiveFlowControl();
  tune = FollowCarrier(tune);
  // Received bytes wait behind a tune that plays.
  if (!tune) {
    std::string received = ComRead();
    RemoteFlowControl(received);
    if (!received.empty()) {
      Terminal.IdleSeconds = 0;
      g.lastReceived = BiosTickCount();
    } else if (g.callTail && TicksSince(g.lastReceived) >= kCallTailTicks) {
      g.callTail = false;
    }
    AnsiWriteString(WatchForZmodem(received), Terminal.CaptureOn, Terminal.PrinterOn);
  }
  ButtonPoll();
}

void SendReply(const std::string& reply) {
  if (g.callTail || ComTransmitCount() + reply.size() > kReplyBacklog) return;
  ComWriteIfRoom(reply);
}

void ResetMainLoop() {
  g = MainLoopState{};
  ResetZmodemWatch();
}

void MainLoop() {
  while (Terminal.QuitRequested != 1) MainLoopPass();
}
