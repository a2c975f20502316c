/*
 * Steps dialogs through the kit's events and reads results from the current window's entry in
 * Kit.WindowTable.
 */
#include "core/dialog_loop.h"

#include "core/status_line.h"
#include "platform/platform.h"
#include "platform/textprint.h"
#include "winkit/events.h"
#include "winkit/scroll_text.h"
#include "winkit/windows.h"

bool DialogOpen() {
  return Kit.WindowsOpen != 0;
}

int NextDialogEvent() {
  ServeStatusTick();
  int event = 0;
  GetEvent(event);
  return event;
}

void WaitForDialogEvent(int event) {
  // Also ends when no window is left, so the event need not have come.
  while (DialogOpen() && NextDialogEvent() != event) {
  }
}

int PushedButton() {
  // Read this straight after the event: opening or closing a window changes which entry is
  // current.
  return Kit.WindowTable[static_cast<size_t>(Kit.CurrentWindow)].FocusControl;
}

int ChosenLine() {
  return Kit.WindowTable[static_cast<size_t>(Kit.CurrentWindow)].SelectedLine;
}

std::string ChosenLineText() {
  const WindowAttributes& w = Kit.WindowTable[static_cast<size_t>(Kit.CurrentWindow)];
  return ScrollText(w.TextNumber, w.SelectedLine);
}

void ReportWindowError(const std::string& message, int code) {
  TextCls();
  TextPrint(message);
  TextPrintNumber(code);
}

void StopOnWindowError(const std::string& message, int code) {
  ReportWindowError(message, code);
  PlatformEnd(1);
}
