#include "help/info_window.h"

#include "core/dialog_loop.h"
#include "core/screen_routines.h"
#include "platform/video.h"
#include "winkit/events.h"
#include "winkit/windows.h"

namespace {
constexpr int kDoubleLine = 2;
}  // namespace

void PrintInfoLines(const std::vector<InfoLine>& lines) {
  for (const InfoLine& line : lines) WindowPrint(line.Row, line.Column, line.Colour, line.Text);
}

void ShowInformationWindow(const InfoWindowText& window) {
  int bg = -kGrey, fg = 0;
  if (Blankwin(2, 1, 48, 80, bg, fg, kDoubleLine, kBlue, 0, -2) < 0) return;
  WindowHLine(4, kDoubleLine);
  WindowTitle(window.Title, kWhite, kBlue);
  for (int16_t row : window.Dividers) WindowHLine(row, kDoubleLine);
  PrintInfoLines(window.Lines);
  WindowHLine(42, kDoubleLine);
  NewButton(44, 2, 8, "Exit", kLightRed, kBlue, 1);
  ParkCursor();
  FlushKeyboard();
  // Exit is the window's only button. The dialog it was opened from stays
  // open below, so the wait ends on the event, not on the last window.
  WaitForDialogEvent(kEventButton);
  CloseWindow();
}
