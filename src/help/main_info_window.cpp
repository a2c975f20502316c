/*
 * Lays out a button with a description for each help entry, then runs an event loop that opens the
 * page of the button pushed. A page is shown from inside the loop and closed before the next event
 * is read, so at most one page is open above this window.
 */
#include "help/main_info_window.h"

#include <vector>

#include "core/dialog_loop.h"
#include "core/screen_routines.h"
#include "help/help_pages.h"
#include "help/info_window.h"
#include "platform/video.h"
#include "winkit/events.h"
#include "winkit/windows.h"

namespace {
constexpr int kDoubleLine = 2;
constexpr int kButtonsPerColumn = 12;

const std::vector<InfoLine> kHints = {
    {31, 30, kBlue, "General Infomation"},
    {32, 2, kBlue, "INPUT FIELDS"},
    {33, 5, kRed, "You Must click on an input field to make it active"},
    {34, 2, kBlue, "SCROLL TEXT WINDOWS (directories etc)"},
    {35, 5, kRed, "You must double click on these to select etc"},
    {36, 2, kBlue, "BUTTONS"},
    {37, 5, kRed, "All buttons require a single click only ,OK buttons"},
    {38, 5, kRed, "etc will not activate unless there the input fields contain data"},
};
}  // namespace

void MainInformationWindow() {
  int bg = -kGrey, fg = 0;
  if (Blankwin(2, 1, 48, 80, bg, fg, kDoubleLine, kBlue, 0, -2) < 0) return;
  WindowHLine(4, kDoubleLine);
  WindowTitle("Main Information Window", kWhite, kBlue);
  WindowPrint(2, 12, kBlue, "Click on Button That You Want More Info On");

  std::vector<int> buttons(HelpEntries.size());
  for (size_t i = 0; i < HelpEntries.size(); ++i) {
    // Entry 13 gives 13 % 12 = 1, so row 7, in the right column at 40. The last entry of a column
    // lands on row 27, above the divider at 30.
    int row = 5 + 2 * static_cast<int>(i % kButtonsPerColumn);
    int column = i < kButtonsPerColumn ? 1 : 40;
    buttons[i] = NewButton(row, column, 6, HelpEntries[i].Caption, kYellow, kBlue, 1);
    WindowPrint(row, column + 7, kRed, HelpEntries[i].Description);
  }
  WindowHLine(30, kDoubleLine);
  PrintInfoLines(kHints);
  WindowHLine(43, kDoubleLine);
  int exit = NewButton(44, 2, 30, "Exit To Terminal", kRed, kGreen, 1);
  ParkCursor();

  while (DialogOpen()) {
    if (NextDialogEvent() != kEventButton) continue;
    // Read once, before a page opens, since the page waits for events of its own while this loop
    // is still comparing.
    int pushed = PushedButton();
    if (pushed == exit) break;
    for (size_t i = 0; i < HelpEntries.size(); ++i)
      if (pushed == buttons[i]) ShowHelpPage(HelpEntries[i]);
  }
  CloseWindow();
}
