/*
 * Runs a scrolling list with an OK button and, for the Baud window, applies the chosen speed to
 * the serial port.
 */
#include "core/list_chooser.h"

#include "core/dialog_loop.h"
#include "core/screen_routines.h"
#include "core/text_value.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "serial/com.h"
#include "serial/port_control.h"
#include "winkit/events.h"
#include "winkit/scroll_text.h"
#include "winkit/windows.h"

const ListChooser kSpeedChooser{
    1, 1, 18, 30, "Double Click on Speed", "Selected NONE    ", "Selected         ", 10};
const ListChooser kPortChooser{
    5, 5, 23, 35, "Double Click on Port ", "Selected Com None", "Selected Com     ", 15};

int RunListChooser(const ListChooser& chooser, const std::vector<std::string>& lines,
                   std::string& choice, bool closeOnOk) {
  ParkCursor();
  int bg = -1, fg = -12;  // blue, fixed in place and size
  // Skips the unused index 0, so the list passed in must hold at least that one element.
  TextList list = MakeTextList({lines.begin() + 1, lines.end()});
  int handle = OpenScrollWindow(chooser.top, chooser.left, chooser.bottom, chooser.right, bg, fg,
                                -2, 15, list, 4, 2, 12, 8, 0, -2);
  if (handle < 0) {
    ReportWindowError("modemspeed win error ", handle);
    WaitKey();
    return handle;
  }
  WindowPrint(1, 1, kYellow, chooser.heading);
  WindowHLine(2, 1);
  int ok = NewButton(15, 2, 4, "OK", 4, kYellow, 1);
  WindowHLine(12, 1);
  WindowHLine(14, 2);
  WindowPrint(13, 1, kYellow, chooser.nothingChosen);
  ParkCursor();
  // Choosing a line only records and shows it; OK ends the loop. Since a choice passed in counts,
  // OK works at once when it is not empty, even though row 13 still shows the nothing-chosen text.
  while (DialogOpen()) {
    int event = NextDialogEvent();
    if (event == kEventLineChosen) {
      choice = ChosenLineText();
      WindowPrint(13, 1, kYellow, chooser.chosen);
      WindowPrint(13, chooser.valueColumn, kYellow, choice);
      ParkCursor();
    } else if (event == kEventButton && PushedButton() == ok && !choice.empty()) {
      break;
    }
  }
  if (closeOnOk) CloseWindow();
  return handle;
}

void ChooseSpeed(std::string& speedText) {
  std::vector<std::string> lines(SpeedTable.begin(), SpeedTable.end());
  // Works on a copy, and speedText is replaced only after the window has opened and OK has ended
  // it.
  std::string choice = speedText;
  if (RunListChooser(kSpeedChooser, lines, choice, true) < 0) return;
  speedText = choice;
  ComSetSpeed(TextValue(speedText));
}
