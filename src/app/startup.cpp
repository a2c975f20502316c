#include "app/startup.h"

#include <string>
#include <vector>

#include "app/capture.h"
#include "app/main_screen.h"
#include "app/printer_echo.h"
#include "config/modem_setup.h"
#include "core/screen_routines.h"
#include "core/status_line.h"
#include "core/terminal_state.h"
#include "core/text_value.h"
#include "emulation/ansi.h"
#include "help/about_window.h"
#include "platform/disk.h"
#include "platform/keyboard.h"
#include "platform/lowmem.h"
#include "platform/platform.h"
#include "platform/programs.h"
#include "platform/textprint.h"
#include "platform/timer.h"
#include "platform/video.h"
#include "saver/screen_saver.h"
#include "serial/com.h"
#include "serial/port_control.h"
#include "transfer/disk_ops.h"
#include "winkit/drives.h"
#include "winkit/events.h"
#include "winkit/mouse.h"
#include "winkit/windows.h"

namespace {
[[noreturn]] void FailWith(const std::vector<std::string>& lines) {
  // A message printed in the graphics mode of the splash pictures would not show.
  uint8_t mode = 0, columns = 0, page = 0;
  VideoGetMode(mode, columns, page);
  if (mode == 0x13) TextScreen(0);
  TextCls();
  for (const std::string& line : lines) TextPrintLine(line);
  PlatformEnd(0);
}

[[noreturn]] void NoMouse() {
  TextCls();
  for (const char* line : {
           " Sorry......... Clickdeck Requires that a working mouse and",
           "                mouse driver is active. > note   this program",
           "                is not designed to run in Windows . If Windows",
           "                is running then this program may or may not run",
           "                because Windows has an internal Mouse Driver that",
           "                does not use or changes Int 33 ( the normal mouse",
           "                interupt). If you use an external mouse driver in",
           "                your Config.sys then this program May function",
           "                Another known problem is How WINDOWS accesses the",
           "                serial ports, flakey at best so be warned that ",
           "                This program may crash under a windows envoirment",
           "                Hey, Not our fault, please complain to Microsoft",
           "                ANY KEY TO CONTINUE",
       })
    TextPrintLine(line);
  FlushKeyboard();
  WaitKey();
  PlatformEnd(0);
}

[[noreturn]] void OldMouseDriver(int major, int minor) {
  FailWith({"Sorry....", "         Mouse driver must be version 8.2 or higher  ",
            "         older mouse versions will not perform in 50 line mode",
            "         and will only track to 25 line mode, missing the last",
            "         half of the screen", "         Please install the new mouse driver",
            "         Your mouse version is " + FormatNumber(major) + "." + FormatNumber(minor)});
}

bool FileExists(const std::string& name) {
  int result = 0;
  DiskFileExists(name, result);
  return result != 0;
}

void RenameOrFail(const std::string& from, const std::string& to) {
  if (DosRename(from, to) == 0) return;
  FailWith({" Cannot rename " + from + " to " + to,
            " If " + to + " is left over from an interrupted run, remove it",
            " (or rename it back to " + from + ") and start again", ""});
}

// A splash picture: an extension-less program that is given the name
// "<name>.exe" for its run and its old name back afterwards.
void ShowSplash(const std::string& name, const std::string& shownName, bool graphicsFirst) {
  if (!FileExists(name + "."))
    FailWith({" Files are missing",
              " This program requires file " + shownName + "  to be in the current directory", "",
              ""});
  RenameOrFail(name, name + ".exe");
  if (graphicsFirst) TextScreen(13);
  FlushKeyboard();
  DosExec(name + ".exe /FAD /W5");
  RenameOrFail(name + ".exe", name);
}

void SetWindowKitLimits() {
  MaxWindows = 5;
  MaxTextWins = 4;
  MaxControls = 500;
  MaxScrollLines = 500;
}
}  // namespace

int16_t DetectAdapter() {
  if (PeekByte(0, 0x463) == 0xB4) return 1;
  uint8_t al = 0, display = 0;
  VideoDisplayCombination(al, display);
  if (al == 0x1A) {
    switch (display) {
      case 1:
      case 5:
      case 7:
      case 11:
        return 1;
      case 2:
        return 2;
      case 4:
        return 3;
      case 8:
        return 4;
      case 10:
        return 5;
      default:
        return 99;
    }
  }
  uint8_t bl = 0x10, bh = 0, cl = 0;
  VideoEgaInformation(bl, bh, cl);
  return bl != 0x10 ? 3 : 99;
}

void StartUp() {
  TextCls();
  TextPrintLine("DOING STUFF-----  PLEASE WAIT");
  TickDelay(3);
  if (DetectAdapter() != 4)
    FailWith({" Sorry ......... Clickdeck Requires  VGA because it operates",
              "                 in 50 line  color mode",
              "                 VGA MONO may or may not work"});
  if (MouseInstalled() == 0) NoMouse();
  MouseReset();
  int major = 0, minor = 0, type = 0, irq = 0;
  MouseGetVersion(major, minor, type, irq);
  if (major <= 7) OldMouseDriver(major, minor);

  ShowSplash("zv11s", "ZV11s", true);
  ShowSplash("zv12s", "ZV12s", false);
  TextScreen(0);
  if (!FileExists("DIALER.ZVX"))
    FailWith({" Files are missing",
              " This program requires file DIALER.ZVX  to be in the current directory",
              "THIS IS YOUR DIALING DIRECTORY", ""});

  TextWidth(80, 50);
  SetWindowKitLimits();
  ParkCursor();
  TextScreen(0, 0, 0);
  InitWindows();
  MouseReset();
  int vertical = 0, horizontal = 0, threshold = 0;
  MouseGetSensitivity(vertical, horizontal, threshold);
  TextCls();

  MouseHide();
  ShowAboutWindow();
  MouseShow();

  Terminal.StartDrive = GetCurrentDrive();
  Terminal.StartDirectory = GetCurrentDir("");
  FlushKeyboard();
  FillPortTables();
  FlushKeyboard();
  MouseShow();

  LoadConfiguration(Terminal.SpeedText, Terminal.PortText, Terminal.InitString,
                    Terminal.ResetString, 0, Terminal.UserName);
  Terminal.PortText = TrimLeadingBlanks(Terminal.PortText);
  Terminal.SpeedText = TrimLeadingBlanks(Terminal.SpeedText);
  Terminal.InitString = TrimLeadingBlanks(Terminal.InitString);
  Terminal.ResetString = TrimLeadingBlanks(Terminal.ResetString);
  Terminal.PortNumber = static_cast<int16_t>(TextValue(Terminal.PortText));
  Terminal.LineSpeed = TextValue(Terminal.SpeedText);
  Terminal.GrabOn = 0;

  TextColor(15, 9);
  AnsiSetPointerHooks(MouseHide, MouseShow);
  AnsiSetEchoHooks(CaptureEcho, PrinterEcho);
  AnsiInit();
  TextCls();
  AnsiSetWindow(-1, 1, 2, 80, 42);
  AnsiClearWindow();
  AnsiPlaceCursor();

  MouseHide();
  DrawMainScreen(Terminal.CaptureOn, Terminal.GrabOn, Terminal.PrinterOn, Terminal.PauseOn);

  int16_t opened = 0;
  PortOpen(Terminal.PortNumber, 4000, 512, opened);
  ComSetSpeed(Terminal.LineSpeed);
  PortSetLine("N", 8, 1);
  ComSetFlowControl(1);

  TimerEventOn(1.0);
  // The saver's places and colours differ from run to run.
  Randomize(static_cast<uint32_t>(TimeOfDay() * 100));
  SetScreenSaverHook(ScreenSaver);
  Terminal.StatusText = "COM" + Terminal.PortText + ":" + Terminal.SpeedText + ",N,8,1";
  ComWrite(Terminal.InitString + "\r");
  for (int i = 0; i < 3; ++i) TickDelay(9);
  ComWriteLine("atv1");
  MouseShow();
  AttachStatusTick(true);
}

void ShutDown() {
  ComSetDTR(0);  // the modem hangs up
  PortClose();
  CloseCaptureFile();
  TimerEventOff();
  AttachStatusTick(false);
  TextCls();
  TextWidth(80, 25);
  PlatformEnd(0);
}

void RunTerminal() {
  StartUp();
  MainLoop();
  ShutDown();
}
