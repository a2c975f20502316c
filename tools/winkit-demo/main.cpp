// A dialog over a filled background: a window with a title, a label, an
// input field, two buttons and a scroll list. What the user does goes, one
// line each, to the file named by WINKIT_DEMO_LOG:
//   background        the background is drawn; a key opens the dialog
//   dialog            the dialog is open
//   line=N TEXT       a line was chosen (double click or Enter)
//   typed=TEXT        OK was pushed: the field's text
//   cancel            Cancel, Esc or the close box
//   closed            the dialog is closed; a key ends the program
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/textprint.h"
#include "winkit/events.h"
#include "winkit/input_fields.h"
#include "winkit/scroll_text.h"
#include "winkit/windows.h"

namespace {
void Log(const std::string& line) {
  const char* path = std::getenv("WINKIT_DEMO_LOG");
  if (!path) return;
  std::ofstream(path, std::ios::app) << line << "\n";
}

// Row r in colours (15 - r % 8) on (r % 8), with a pattern of letters.
void DrawBackground() {
  for (int r = 1; r <= 50; ++r) {
    TextColor(15 - r % 8, r % 8);
    std::string line;
    for (int c = 1; c <= 80; ++c) line.push_back(static_cast<char>('a' + (r * 3 + c) % 26));
    TextLocate(r, 1);
    TextPrint(line);
  }
}

void RunDialog() {
  TextList items;
  items.Redim(1, 30);
  for (int i = 1; i <= 30; ++i) items(i) = "Item " + std::to_string(i);
  int bg = -1, fg = 15;
  // Rows 8-30, columns 15-65; the list on rows 14-24, columns 17-62.
  int handle = OpenScrollWindow(8, 15, 30, 65, bg, fg, 1, 14, items, 6, 2, 16, 47, 1, 2);
  if (handle < 1) {
    Log("error " + std::to_string(handle));
    return;
  }
  WindowTitle("Kit Demo", 14, 1);
  WindowPrint(2, 3, 15, "Name:");
  int width = 20;
  std::string name;
  int field = NewInputField(2, 10, width, name, 0, 7);
  WindowHLine(4, 1);
  int ok = NewButton(19, 10, 8, "OK", 15, 2, 1);
  int cancel = NewButton(19, 30, 10, "Cancel", 15, 4, 1);
  Log("dialog");
  while (Kit.WindowsOpen) {
    int event = 0;
    GetEvent(event);
    const WindowAttributes& w = Kit.WindowTable[Kit.CurrentWindow];
    if (event == 2) {
      Log("line=" + std::to_string(w.SelectedLine) + " " +
          ScrollText(w.TextNumber, w.SelectedLine));
    } else if (event == 3 && w.FocusControl == ok) {
      Log("typed=" + Kit.ControlText[field]);
      CloseWindow();
    } else if (event == 1 || (event == 3 && w.FocusControl == cancel)) {
      Log("cancel");
      CloseWindow();
    }
  }
}
}  // namespace

int main() {
  PlatformStart();
  TextWidth(80, 50);
  Kit.MaxWindows = 5;
  Kit.MaxTextWins = 4;
  Kit.MaxControls = 500;
  Kit.MaxScrollLines = 500;
  DrawBackground();
  InitWindows();
  Log("background");
  WaitKey();
  RunDialog();
  Log("closed");
  WaitKey();
  PlatformEnd(0);
}
