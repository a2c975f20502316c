/*
 * Draws the button bar, recolours its toggle captions and turns a click position into a command,
 * all from the one table kButtons. Drawing and hit testing read the same rows, so moving a button
 * means changing its box and its click columns together. PrintCaption leaves its own colours set,
 * which is why the public drawing routines set white on red again before they return.
 */
#include "core/button_bar.h"

#include <string>

#include "core/screen_routines.h"
#include "platform/textprint.h"
#include "platform/video.h"

namespace {

// Rows and columns count from 1, and both click columns are inclusive. The box is not stored in
// full: its top and bottom follow from captionRow.
struct Button {
  int captionRow;
  const char* caption;
  int boxLeft, boxRight;
  int captionFg, captionBg;
  int clickFirst, clickLast;
  ButtonCommand command;
};

// Captions sit one column right of the box's left frame.
constexpr Button kButtons[] = {
    {45, "QUIT  ", 1, 8, kRed, kWhite, 2, 7, ButtonCommand::kQuit},
    {45, "PAUSE", 9, 15, kWhite, kRed, 10, 14, ButtonCommand::kPause},
    {45, "CONT", 16, 21, kWhite, kGreen, 17, 20, ButtonCommand::kCont},
    {45, "CapOn", 22, 28, kWhite, kRed, 23, 27, ButtonCommand::kCapOn},
    {45, "CapOf", 29, 35, kWhite, kGreen, 30, 34, ButtonCommand::kCapOf},
    {45, "Setup", 36, 42, kWhite, kMagenta, 37, 41, ButtonCommand::kSetup},
    {45, "Dial ", 43, 49, kWhite, kMagenta, 44, 48, ButtonCommand::kDial},
    {45, "Shell", 50, 56, kWhite, kMagenta, 51, 55, ButtonCommand::kShell},
    {45, "AnPh", 57, 62, kWhite, kMagenta, 58, 61, ButtonCommand::kAnPh},
    {45, " UP ", 63, 68, kWhite, kMagenta, 64, 67, ButtonCommand::kUp},
    {45, "DOWN", 69, 74, kWhite, kMagenta, 70, 73, ButtonCommand::kDown},
    {45, "Baud", 75, 80, kWhite, kMagenta, 76, 79, ButtonCommand::kBaud},
    {48, "Hangup", 1, 8, kWhite, kRed, 2, 7, ButtonCommand::kHangup},
    {48, "PrON ", 9, 15, kWhite, kRed, 10, 14, ButtonCommand::kPrOn},
    {48, "PrOf", 16, 21, kWhite, kGreen, 17, 20, ButtonCommand::kPrOf},
    {48, "MsOn ", 22, 28, kWhite, kRed, 23, 27, ButtonCommand::kMsOn},
    {48, "MsOff", 29, 35, kWhite, kGreen, 30, 34, ButtonCommand::kMsOff},
    {48, "Info ", 36, 42, kWhite, kBlue, 37, 41, ButtonCommand::kInfo},
    {48, "Name ", 43, 49, kWhite, kBlue, 45, 49, ButtonCommand::kName},
    {48, "Pasw ", 50, 56, kWhite, kBlue, 51, 55, ButtonCommand::kPasw},
    {48, "BaSp", 57, 62, kWhite, kBlue, 58, 61, ButtonCommand::kBaSp},
    {48, "ESC ", 63, 68, kWhite, kBlue, 64, 67, ButtonCommand::kEsc},
    {48, "ENTR", 69, 74, kWhite, kBlue, 70, 73, ButtonCommand::kEntr},
    {48, "CLS ", 75, 80, kWhite, kBlue, 76, 79, ButtonCommand::kCls},
};

const Button& Find(ButtonCommand command) {
  for (const Button& b : kButtons)
    if (b.command == command) return b;
  // Reached only for a command without a row, such as kNone; the reference must refer to
  // something, so it is the QUIT row.
  return kButtons[0];
}

void PrintCaption(const Button& b, int fg, int bg) {
  TextColor(fg, bg);
  TextLocate(b.captionRow, b.boxLeft + 1);
  TextPrint(b.caption);
}

// The caption of the state in force on green, the other on red.
void ShowPair(ButtonCommand inForce, ButtonCommand other) {
  PrintCaption(Find(inForce), kWhite, kGreen);
  PrintCaption(Find(other), kWhite, kRed);
}
}  // namespace

// The start colours of the four toggle pairs equal what ShowToggleState paints for kRunning,
// kCaptureOff, kPrinterOff and kGrabOff, so a fresh bar shows everything off and running.
void DrawButtonBar() {
  for (const Button& b : kButtons) {
    // A box is three rows high around its caption: 45 gives rows 44 to 46 and 48 gives 47 to 49,
    // which leaves row 50 to the status line.
    int top = b.captionRow - 1;
    DrawButtonBox(top, b.boxLeft, top + 2, b.boxRight, kWhite,
                  b.command == ButtonCommand::kQuit ? kRed : kGreen);
    PrintCaption(b, b.captionFg, b.captionBg);
  }
  TextColor(kWhite, kRed);
  ParkCursor();
}

void ShowToggleState(int code) {
  using C = ButtonCommand;
  switch (code) {
    case toggle::kRunning:
      ShowPair(C::kCont, C::kPause);
      break;
    case toggle::kPaused:
      // For kPaused, PAUSE turns green and CONT red; both captions are repainted, so the earlier
      // state does not matter.
      ShowPair(C::kPause, C::kCont);
      break;
    case toggle::kCaptureOff:
      ShowPair(C::kCapOf, C::kCapOn);
      break;
    case toggle::kCaptureOn:
      ShowPair(C::kCapOn, C::kCapOf);
      break;
    case toggle::kPrinterOff:
      ShowPair(C::kPrOf, C::kPrOn);
      break;
    case toggle::kPrinterOn:
      ShowPair(C::kPrOn, C::kPrOf);
      break;
    case toggle::kGrabOn:
      ShowPair(C::kMsOn, C::kMsOff);
      break;
    case toggle::kGrabOff:
      ShowPair(C::kMsOff, C::kMsOn);
      break;
    default:
      break;
  }
  ParkCursor();
  TextColor(kWhite, kRed);
}

// Row 45, column 10 gives kPause; column 9 is the frame of that box and gives kNone, as does any
// row other than 45 and 48.
ButtonCommand ButtonAt(int row, int column) {
  for (const Button& b : kButtons)
    if (b.captionRow == row && column >= b.clickFirst && column <= b.clickLast) return b.command;
  return ButtonCommand::kNone;
}
