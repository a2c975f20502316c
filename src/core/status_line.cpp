#include "core/status_line.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/screen_routines.h"
#include "core/terminal_state.h"
#include "platform/textprint.h"
#include "platform/timer.h"
#include "serial/com.h"
#include "winkit/mouse.h"

namespace {
struct StatusLine {
  bool attached = false;
  bool running = false;  // the tick never runs inside itself
  ScreenSaverHook saver = nullptr;
};
StatusLine g;

constexpr int kStatusRow = 50;
constexpr int kCarrierColumn = 60, kClockColumn = 73;

// Printed so that nothing passes the last column: a text that ran on would
// wrap off the bottom row and scroll the whole screen.
void PrintOnStatusRow(int column, const std::string& text) {
  TextLocate(kStatusRow, column);
  TextPrint(text.substr(0, 81 - static_cast<size_t>(column)));
}
}  // namespace

std::string StatusClockText(double secondsOfDay) {
  long total = static_cast<long>(std::floor(secondsOfDay + 0.5)) % 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  return text;
}

void StatusTick() {
  int vertical = 0, horizontal = 0;
  MouseGetMotion(vertical, horizontal);
  Terminal.MotionVertical = static_cast<int16_t>(vertical);
  Terminal.MotionHorizontal = static_cast<int16_t>(horizontal);
  TextColor(15, 4);
  MouseHide();
  PrintOnStatusRow(kClockColumn, StatusClockText(TimeOfDay()));
  PrintOnStatusRow(kCarrierColumn, ComCarrier() ? "Online " : "Offline");
  Terminal.StatusText = "COM" + Terminal.PortText + ":" + Terminal.SpeedText + ",N,8,1";
  // Settings too long for the line are cut where the carrier field starts.
  PrintOnStatusRow(1, Terminal.StatusText.substr(0, kCarrierColumn - 1));
  PrintOnStatusRow(16, " ANSI  ");
  ++Terminal.IdleSeconds;
  ParkCursor();
  if (Terminal.IdleSeconds > 300) {
    if (g.saver)
      g.saver();
    else
      Terminal.IdleSeconds = 0;
  }
  MouseShow();
}

void ServeStatusTick() {
  if (!g.attached || g.running) return;
  if (!TimerEventDue()) return;
  g.running = true;
  StatusTick();
  g.running = false;
}

void AttachStatusTick(bool attached) {
  g.attached = attached;
}

void SetScreenSaverHook(ScreenSaverHook hook) {
  g.saver = hook;
}

void ResetStatusLine() {
  g = StatusLine{};
}
