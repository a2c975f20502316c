// The two rows of twelve buttons at the bottom of the main screen: their
// boxes, captions and toggle colours, and which command a click column runs.
#pragma once

enum class ButtonCommand {
  kNone,
  kQuit,
  kPause,
  kCont,
  kCapOn,
  kCapOf,
  kSetup,
  kDial,
  kShell,
  kAnPh,
  kUp,
  kDown,
  kBaud,
  kHangup,
  kPrOn,
  kPrOf,
  kMsOn,
  kMsOff,
  kInfo,
  kName,
  kPasw,
  kBaSp,
  kEsc,
  kEntr,
  kCls,
};

// Rows of the captions; a held left button on one of them runs a command.
constexpr int kUpperCaptionRow = 45;
constexpr int kLowerCaptionRow = 48;

// Toggle codes of ShowToggleState.
namespace toggle {
constexpr int kRunning = 1, kPaused = 2, kCaptureOff = 3, kCaptureOn = 4, kPrinterOff = 12,
              kPrinterOn = 13, kGrabOn = 15, kGrabOff = 16;
}

// Draws the 24 buttons, each box then its caption in its start colours;
// leaves colours 15/4 set and parks the cursor.
void DrawButtonBar();
// Recolours the captions of a toggle pair (codes above; others change
// nothing); then parks the cursor and sets colours 15/4.
void ShowToggleState(int code);
// The command whose click columns on that row hold the column.
ButtonCommand ButtonAt(int row, int column);
