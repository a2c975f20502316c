#include "app/main_screen.h"

#include <string>

#include "app/screen_grab.h"
#include "core/button_bar.h"
#include "core/screen_routines.h"
#include "emulation/ansi.h"
#include "platform/textprint.h"
#include "winkit/mouse.h"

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
  // A click made before the main screen showed was not meant for it; one
  // made from now on counts even before the main loop looks.
  int left = 0, right = 0, middle = 0, row = 0, column = 0;
  MouseGetState(left, right, middle, row, column);
}
