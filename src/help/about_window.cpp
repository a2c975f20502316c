/*
 * Puts a fixed page of text on the screen, holds it for a timed pause and takes it away again. The
 * caller is blocked for the whole pause.
 */
#include "help/about_window.h"

#include <cstdint>

#include "core/screen_routines.h"
#include "help/info_window.h"
#include "platform/video.h"
#include "winkit/events.h"
#include "winkit/windows.h"

namespace {

// Rows and columns count from the window's corner. Rows 6, 22 and 38 are left free for the
// dividers, which are drawn before the text, so a line put there would print over one.
const std::vector<InfoLine> kLines = {
    {3, 27, kRed, "ZV CLICKDECK  Version 2.4"},
    {5, 17, kBlue, "A mouse-driven terminal for bulletin board systems"},
    {8, 4, kBlue, "Every command is a button in the two rows at the bottom of the"},
    {9, 4, kBlue, "screen: click it with the left mouse button. Hold a button down"},
    {10, 4, kBlue, "to repeat it. Info explains each one."},
    {12, 4, kBlue, "What the remote system sends shows in rows 2 to 42, with ANSI and"},
    {13, 4, kBlue, "AVATAR colours and ANSI music. Keys you type go to the modem."},
    {15, 4, kBlue, "Dial opens the dialing directory (DIALER.ZVX). Setup changes the"},
    {16, 4, kBlue, "speed, the COM port, the modem strings and your name (zvt.cfg)."},
    {17, 4, kBlue, "UP and DOWN transfer files with XMODEM, YMODEM or ZMODEM."},
    {19, 4, kBlue, "With MsOn the mouse becomes a keyboard: hold the left button on a"},
    {20, 4, kBlue, "character anywhere on the screen to send it to the remote system."},
    {24, 4, kRed, "The status line shows the port and speed, Online or Offline, and"},
    {25, 4, kRed, "the time. After five idle minutes a screen saver starts."},
    {40, 22, kBlue, "The terminal starts in a few seconds..."},
};
}  // namespace

void ShowAboutWindow() {
  int bg = -kGrey, fg = -kBlue;
  // A negative answer means no window opened; going on would print into, and at the end close,
  // whatever window was current.
  if (Blankwin(1, 1, 50, 80, bg, fg, 2, kBlue, 0, -2) < 0) return;
  WindowTitle("About Clickdeck", kWhite, kBlue);
  WindowHLine(6, 2);
  WindowHLine(22, 1);
  WindowHLine(38, 2);
  PrintInfoLines(kLines);
  ParkCursor();
  // Eight waits of 18 ticks, 144 in all.
  for (int i = 0; i < 8; ++i) TickDelay(18);
  CloseWindow();
}
