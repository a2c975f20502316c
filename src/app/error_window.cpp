#include "app/error_window.h"

#include "core/button_bar.h"
#include "core/screen_routines.h"
#include "core/status_line.h"
#include "emulation/ansi.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "winkit/windows.h"

namespace {
constexpr int kFirstRow = 4, kColumn = 3;
}  // namespace

void ShowErrorWindow(const std::vector<std::string>& lines, int toggleCode) {
  int bg = -kRed, fg = kBlack;
  // Without a window the key is still waited for: the printer's checks
  // repeat after each key, not in a tight loop.
  bool opened = Blankwin(2, 2, 12, 30, bg, fg, 2, kWhite, 0, -2) >= 0;
  if (opened) {
    int row = kFirstRow;
    for (const std::string& line : lines) {
      if (!line.empty()) WindowPrint(row, kColumn, kWhite, line);
      ++row;
    }
    ParkCursor();
  }
  FlushKeyboard();
  if (toggleCode != 0) ShowToggleState(toggleCode);
  while (InKey().empty()) ServeStatusTick();
  if (!opened) return;
  CloseWindow();
  AnsiPlaceCursor();
}
