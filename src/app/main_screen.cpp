#include "app/main_screen.h"

#include <string>

#include "app/commands.h"
#include "app/screen_grab.h"
#include "core/button_bar.h"
#include "core/screen_routines.h"
#include "core/status_line.h"
#include "core/terminal_state.h"
#include "emulation/ansi.h"
#include "platform/keyboard.h"
#include "platform/textprint.h"
#include "serial/com.h"
#include "winkit/events.h"

namespace {
constexpr int32_t kXoffThreshold = 500;
constexpr int kRemoteXoffTicks = 18;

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

void DrawMainScreen(int16_t captureOn, int16_t grabOn, int16_t printerOn, int16_t pauseOn) {
  TextColor(15, 9);
  TextCls();
  ParkCursor();
  TextPrint(std::string(80, ' '));
  std::string title = "ZV CLICKDECK  Version 2.4  ";
  CentreText(title, 80);
  TextLocate(1, 1);
  TextPrint(title);
  DrawButtonBar();
  AnsiClearWindow();
  if (captureOn == 1) ShowToggleState(toggle::kCaptureOn);
  if (printerOn == 1) ShowToggleState(toggle::kPrinterOn);
  if (grabOn == 1) {
    ShowToggleState(toggle::kGrabOn);
    KeyboardLineOn();
  }
  if (pauseOn == 1) ShowToggleState(toggle::kPaused);
  AnsiPlaceCursor();
}

void MainLoopPass() {
  ServeStatusTick();
  std::string key = InKey();
  if (!key.empty()) {
    Terminal.IdleSeconds = 0;
    if (KeyGoesToModem(key)) ComWrite(key);
  }
  if (ComReceiveCount() >= kXoffThreshold) {
    ComWrite(kXoff);
    Terminal.XoffSent = 1;
  }
  if (ComReceiveCount() < kXoffThreshold && Terminal.XoffSent == 1) {
    ComWrite(kXon);
    Terminal.XoffSent = 0;
  }
  std::string received = ComRead();
  if (received == kXoff) {
    TickDelay(kRemoteXoffTicks);
    ComWrite(kXon);
  }
  if (!received.empty()) Terminal.IdleSeconds = 0;
  AnsiWriteString(received, Terminal.CaptureOn, Terminal.PrinterOn);
  ButtonPoll();
}

void MainLoop() {
  while (Terminal.QuitRequested != 1) MainLoopPass();
}
