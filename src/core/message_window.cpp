/*
 * Shows a titled message box sized to its lines and holds the caller until OK.
 */
#include "core/message_window.h"

#include "core/dialog_loop.h"
#include "core/screen_routines.h"
#include "platform/video.h"
#include "winkit/events.h"
#include "winkit/windows.h"

namespace {
constexpr int kTop = 8, kLeft = 6, kRight = 46;
}  // namespace

void ShowMessageWindow(const std::string& title, const std::vector<std::string>& lines) {
  int bg = -kRed, fg = -kWhite;
  int rows = static_cast<int>(lines.size());
  // Three lines give rows 8 to 16, with OK on window row 6. If the window cannot be opened, the
  // call returns at once without waiting.
  if (Blankwin(kTop, kLeft, kTop + rows + 5, kRight, bg, fg, 2, kWhite, 0, -2) < 0) return;
  WindowTitle(title, kWhite, kBlue);
  for (int i = 0; i < rows; ++i) WindowPrint(2 + i, 2, kWhite, lines[static_cast<size_t>(i)]);
  int ok = NewButton(rows + 3, 17, 4, "OK", kRed, kWhite, 1);
  ParkCursor();
  while (DialogOpen()) {
    if (NextDialogEvent() != kEventButton || PushedButton() != ok) continue;
    CloseWindow();
    break;
  }
}
