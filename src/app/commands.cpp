/*
 * Carries out the commands of the main screen's buttons. ButtonPoll reads the mouse, has ButtonAt
 * turn a click on a caption row into a command, and RunButtonCommand passes that to its handler.
 * The handlers share the settings and on/off flags in Terminal. Several send XOFF before they stop
 * reading the line and XON when they are done, and those that draw hide the mouse pointer around
 * it.
 */
#include "app/commands.h"

#include <string>

#include "app/capture.h"
#include "app/printer_echo.h"
#include "app/screen_grab.h"
#include "config/modem_setup.h"
#include "core/dialog_loop.h"
#include "core/list_chooser.h"
#include "core/screen_routines.h"
#include "core/status_line.h"
#include "core/terminal_state.h"
#include "dialer/dialer.h"
#include "emulation/ansi.h"
#include "help/main_info_window.h"
#include "platform/printer.h"
#include "platform/programs.h"
#include "platform/textprint.h"
#include "platform/trace.h"
#include "platform/video.h"
#include "serial/com.h"
#include "serial/port_control.h"
#include "transfer/protocols.h"
#include "winkit/drives.h"
#include "winkit/events.h"
#include "winkit/mouse.h"
#include "winkit/windows.h"

namespace {
// The board waits while the terminal does not read (a window, Pause).
void XoffIfCarrier() {
  // Without a carrier there is no board to hold back, so nothing is written to the port. The
  // carrier is tested anew for the XON, which is left out if the call dropped in between.
  if (!ComCarrier()) return;
  Trace("flow: XOFF sent: the terminal stops reading");
  ComWrite(kXoff);
}
void XonIfCarrier() {
  if (!ComCarrier()) return;
  Trace("flow: XON sent: the terminal reads again");
  ComWrite(kXon);
}

// The Quit and Hangup windows: true for YES.
bool AskYesNo(const char* title, const char* question) {
  int bg = -14, fg = 0;
  int handle = Blankwin(14, 25, 24, 55, bg, fg, 2, 7, 0, 2);
  // A window that cannot be opened counts as NO, so a failure neither quits nor hangs up.
  if (handle < 0) return false;
  WindowTitle(title, 15, 1);
  int yes = NewButton(7, 5, 5, "YES", 15, 1, 1);
  int no = NewButton(7, 17, 4, "NO", 15, 1, 1);
  WindowPrint(4, 2, 1, question);
  ParkCursor();
  // Stays false if the dialog ends without either button being pushed.
  bool answer = false;
  while (DialogOpen()) {
    if (NextDialogEvent() != kEventButton) continue;
    int pushed = PushedButton();
    if (pushed != yes && pushed != no) continue;
    answer = pushed == yes;
    CloseWindow();
    break;
  }
  return answer;
}

// Back to 80x50 after the shell, unless the screen still is: a mode switch
// clears video memory, the saved page included.
void BackTo80By50() {
  if (IsTextMode() && ScreenColumns() == 80 && ScreenRows() == 50 && !VideoBlinkOn()) return;
  TextWidth(80, 50);
  VideoSetBlink(false);
}

// The order matters: the screen is saved before it is cleared, and 80x50 is back before
// RestoreScreen, since a mode switch after it would wipe the restored picture.
void Shell() {
  XoffIfCarrier();
  MouseHide();
  SaveScreen();
  TextCls();
  DosExec("");
  BackTo80By50();
  // The program that ran may have left another drive or directory current, and files named without
  // a path, such as a new capture file, would then land there.
  SelectDrive(Terminal.StartDrive);
  ChangeDir(Terminal.StartDirectory);
  RestoreScreen();
  MouseShow();
  XonIfCarrier();
}

// Returns with the XOFF still in force; the matching XON is sent by Continue.
void Pause() {
  XoffIfCarrier();
  MouseHide();
  Terminal.PauseOn = 1;
  ShowToggleState(toggle::kPaused);
  MouseShow();
  AnsiPlaceCursor();
}

void Continue() {
  XonIfCarrier();
  MouseHide();
  Terminal.PauseOn = 0;
  ShowToggleState(toggle::kRunning);
  MouseShow();
}

void Setup() {
  XoffIfCarrier();
  SetupCommand(Terminal.SpeedText, Terminal.PortText, Terminal.InitString, Terminal.ResetString,
               Terminal.UserName);
  MouseHide();
  // The window is cleared as for the Cls button, not restored, so the board's text from before
  // Setup does not come back.
  AnsiClearWindow();
  MouseShow();
  XonIfCarrier();
}

void Dial() {
  MouseHide();
  Dialer(Terminal.SpeedText, Terminal.EntryPassword);
  MouseShow();
}

// No XOFF or XON around a transfer: the transfer program has the line.
void Upload() {
  MouseHide();
  UploadFiles(Terminal.SpeedText, Terminal.PortText, Terminal.StartDirectory, Terminal.StartDrive);
  MouseShow();
}

void Download() {
  MouseHide();
  DownloadFiles(Terminal.PortText, Terminal.SpeedText);
  MouseShow();
}

void Baud() {
  XoffIfCarrier();
  ChooseSpeed(Terminal.SpeedText);
  XonIfCarrier();
}

void ShowToggle(int code) {
  MouseHide();
  ShowToggleState(code);
  MouseShow();
}

// A capture file already open is closed first, with all it holds, and a
// new name is asked for.
void CaptureOnCommand() {
  XoffIfCarrier();
  ShowToggle(toggle::kCaptureOn);
  CloseCaptureFile();
  // Off while the name is asked for, as no file is open to take the echo; it goes to 1 only once
  // the dialog has created one.
  Terminal.CaptureOn = 0;
  std::string name;
  int16_t cancelled = 0;
  CaptureFileDialog(name, cancelled);
  if (cancelled == 1) {
    // The capture state was already shown as on before the dialog, so a cancel or a failed create
    // has to show it as off again.
    ShowToggle(toggle::kCaptureOff);
    Terminal.CaptureOn = 0;
  } else {
    Terminal.CaptureOn = 1;
  }
  XonIfCarrier();
  ParkCursor();
}

void CaptureOffCommand() {
  XoffIfCarrier();
  ShowToggle(toggle::kCaptureOff);
  CloseCaptureFile();
  Terminal.CaptureOn = 0;
  XonIfCarrier();
  ParkCursor();
}

void PrinterOnCommand() {
  MouseHide();
  // Zero means not ready: the flag and the status display then stay as they were and only the
  // message appears.
  if (PrinterReady(1) != 0) {
    ShowToggleState(toggle::kPrinterOn);
    Terminal.PrinterOn = 1;
  } else {
    PrinterMessage(printer_message::kOffLine);
  }
  MouseShow();
}

// The print job ends with the echo, so a spooler behind the printer
// (pipe:lpr) prints what it was given now, not at the end of the run.
void PrinterOffCommand() {
  ShowToggle(toggle::kPrinterOff);
  Terminal.PrinterOn = 0;
  PrinterEndJob();
}

void GrabOnCommand() {
  // From here on ButtonPoll hands the mouse to GrabCharacter whenever no caption is being clicked.
  Terminal.GrabOn = 1;
  MouseHide();
  ShowToggleState(toggle::kGrabOn);
  KeyboardLineOn();
  MouseShow();
  ParkCursor();
}

void GrabOffCommand() {
  Terminal.GrabOn = 0;
  MouseHide();
  ShowToggleState(toggle::kGrabOff);
  KeyboardLineOff();
  MouseShow();
  TextColor(15, 4);
  ParkCursor();
}
}  // namespace

void ConfirmQuit() {
  // Nothing ends here; the answer is only recorded. NO writes 0, which also withdraws an earlier
  // request.
  Terminal.QuitRequested =
      AskYesNo("Quit", "Do You Really Want To Quit") ? 1 : static_cast<int16_t>(0);
}

void ConfirmHangup() {
  if (AskYesNo("Hangup", "Do You Really Want To Hangup")) HangUp();
}

void RunButtonCommand(ButtonCommand command) {
  using C = ButtonCommand;
  switch (command) {
    case C::kQuit:
      ConfirmQuit();
      break;
    case C::kPause:
      Pause();
      break;
    case C::kCont:
      Continue();
      break;
    case C::kSetup:
      Setup();
      break;
    case C::kShell:
      Shell();
      break;
    case C::kDial:
      Dial();
      break;
    case C::kAnPh:
      AnswerCall();
      break;
    case C::kUp:
      Upload();
      break;
    case C::kDown:
      Download();
      break;
    case C::kBaud:
      Baud();
      break;
    case C::kHangup:
      ConfirmHangup();
      break;
    case C::kName:
      ComWriteLine(Terminal.UserName);
      ParkCursor();
      break;
    case C::kPasw:
      ComWriteLine(Terminal.EntryPassword);
      ParkCursor();
      break;
    case C::kBaSp:
      ComWrite("\x08");
      break;
    case C::kEsc:
      // Two bytes go out: the escape and a carriage return after it.
      ComWrite("\x1B\r");
      break;
    case C::kEntr:
      ComWrite("\r");
      break;
    case C::kCls:
      AnsiClearWindow();
      break;
    case C::kInfo:
      MainInformationWindow();
      break;
    case C::kCapOn:
      CaptureOnCommand();
      break;
    case C::kCapOf:
      CaptureOffCommand();
      break;
    case C::kPrOn:
      PrinterOnCommand();
      break;
    case C::kPrOf:
      PrinterOffCommand();
      break;
    case C::kMsOn:
      GrabOnCommand();
      break;
    case C::kMsOff:
      GrabOffCommand();
      break;
    // Does nothing, so ButtonPoll can pass on what ButtonAt returns without testing it.
    case C::kNone:
      break;
  }
}

void ButtonPoll() {
  int left = 0, right = 0, middle = 0, row = 0, column = 0;
  MouseGetState(left, right, middle, row, column);
  int vertical = 0, horizontal = 0;
  MouseGetMotion(vertical, horizontal);
  // Movement counts as activity: a reading that differs from the one held in Terminal, on either
  // axis, restarts the idle count.
  if (vertical != Terminal.MotionVertical) Terminal.IdleSeconds = 0;
  if (horizontal != Terminal.MotionHorizontal) Terminal.IdleSeconds = 0;
  // Captions are tested before the grab, so the buttons still work while grabbing is on, including
  // the one that turns it off.
  if (left != 0 && (row == kUpperCaptionRow || row == kLowerCaptionRow)) {
    Terminal.IdleSeconds = 0;
    TickDelay(4);
    // Row and column were read before the delay, so moving the pointer meanwhile does not change
    // which button is run.
    RunButtonCommand(ButtonAt(row, column));
  } else if (Terminal.GrabOn == 1) {
    // Called with the left button up as well as down; left tells GrabCharacter which it is.
    GrabCharacter(left, row, column, Terminal.IdleSeconds);
  }
}
