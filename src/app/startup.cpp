#include "app/startup.h"

#include <string>
#include <vector>

#include "app/capture.h"
#include "app/main_loop.h"
#include "app/main_screen.h"
#include "app/printer_echo.h"
#include "app/system_state.h"
#include "config/modem_setup.h"
#include "core/dos_error_text.h"
#include "core/screen_routines.h"
#include "core/status_line.h"
#include "core/terminal_state.h"
#include "core/text_file.h"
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
constexpr uint8_t kMonochromeCrtPortLow = 0xB4;
// AL after the display combination call when the BIOS has it; BL before the
// EGA information call, which an EGA or better changes.
constexpr uint8_t kDisplayCombinationKnown = 0x1A, kEgaInformationRequest = 0x10;

// Does not return, so callers need no else branch: the code below a call runs only when the check
// has passed.
[[noreturn]] void FailWith(const std::vector<std::string>& lines) {
  // A message printed in the graphics mode of the splash pictures would not show.
  if (!IsTextMode()) TextScreen(0);
  TextCls();
  for (const std::string& line : lines) TextPrintLine(line);
  PlatformEnd(kStartUpFailedExit);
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
  // Keys typed before the message appeared are dropped; otherwise one of them would satisfy
  // WaitKey and the text would vanish unread.
  FlushKeyboard();
  WaitKey();
  PlatformEnd(kStartUpFailedExit);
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

// The lines of a missing file's message; a name taken by something that is
// no file (a folder, a FIFO, a device) is said so after them.
std::vector<std::string> MissingFile(std::vector<std::string> lines, const std::string& name,
                                     const std::string& shownName) {
  if (NameIsTaken(name))
    lines.push_back(" " + shownName + " here is not a plain file: a folder, a FIFO or a device");
  return lines;
}

void RenameOrFail(const std::string& from, const std::string& to) {
  uint16_t error = DosRename(from, to);
  if (error == 0) return;
  FailWith({" Cannot rename " + from + " to " + to + ": " + DosErrorPhrase(error),
            " The splash pictures are renamed for their run: the working",
            " directory must be writable", ""});
}

// A splash picture: an extension-less program that is given the name
// "<name>.exe" for its run and its old name back afterwards. When that name
// is taken (by a file a board may have sent, or one an interrupted run
// left) or cannot be given, the picture runs under its own name: another
// program's .exe is never run, replaced or deleted.
void ShowSplash(const std::string& name, const std::string& shownName, bool graphicsFirst) {
  if (!FileExists(name + "."))
    FailWith(MissingFile(
        {" Files are missing",
         " This program requires file " + shownName + "  to be in the current directory", "", ""},
        name + ".", shownName));
  bool renamed = DosRename(name, name + ".exe") == 0;
  if (graphicsFirst) TextScreen(13);
  FlushKeyboard();
  DosExec((renamed ? name + ".exe" : name) + " /FAD /W5");
  if (renamed) RenameOrFail(name + ".exe", name);
}

void SetWindowKitLimits() {
  Kit.MaxWindows = 5;
  Kit.MaxTextWins = 4;
  Kit.MaxControls = 500;
  Kit.MaxScrollLines = 500;
}
}  // namespace

// Tries three sources in turn and stops at the first that answers: the CRT port in the BIOS data
// area, the display combination call, then the EGA information call. Display code 8 from the
// second one gives 4, the only result CheckMachine accepts.
int16_t DetectAdapter() {
  // The low byte of the CRT controller's port: B4h for the monochrome 3B4h.
  if (PeekByte(bios::kSegment, bios::kCrtPort) == kMonochromeCrtPortLow) return 1;
  uint8_t al = 0, display = 0;
  VideoDisplayCombination(al, display);
  if (al == kDisplayCombinationKnown) {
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
      // An unlisted display code ends here as 99; the EGA call below is tried only when the BIOS
      // does not know the display combination call.
      default:
        return 99;
    }
  }
  // BL goes in as 10h and is compared afterwards: unchanged means nobody answered. This path can
  // give only 3 or 99, so a machine that gets this far does not pass CheckMachine.
  uint8_t bl = kEgaInformationRequest, bh = 0, cl = 0;
  VideoEgaInformation(bl, bh, cl);
  return bl != kEgaInformationRequest ? 3 : 99;
}

namespace {
// The adapter and the mouse driver.
void CheckMachine() {
  TextCls();
  TextPrintLine("DOING STUFF-----  PLEASE WAIT");
  TickDelay(3);
  if (DetectAdapter() != 4)
    FailWith({" Sorry ......... Clickdeck Requires  VGA because it operates",
              "                 in 50 line  color mode",
              "                 VGA MONO may or may not work"});
  // The driver must be known to be there before it is reset and asked for its version.
  if (MouseInstalled() == 0) NoMouse();
  MouseReset();
  int major = 0, minor = 0, type = 0, irq = 0;
  MouseGetVersion(major, minor, type, irq);
  if (major <= 7) OldMouseDriver(major, minor);
}

// The splash pictures and the dialing directory.
void ShowSplashesAndCheckFiles() {
  ShowSplash("zv11s", "ZV11s", true);
  ShowSplash("zv12s", "ZV12s", false);
  TextScreen(0);
  if (!FileExists("DIALER.ZVX"))
    FailWith(MissingFile({" Files are missing",
                          " This program requires file DIALER.ZVX  to be in the current directory",
                          "THIS IS YOUR DIALING DIRECTORY", ""},
                         "DIALER.ZVX", "DIALER.ZVX"));
}

// 80x50, the window kit and the about window.
void SetUpScreenAndKit() {
  // 50 rows are needed because the keyboard line is on row 43 and the button captions are on rows
  // 45 and 48.
  TextWidth(80, 50);
  SetWindowKitLimits();
  ParkCursor();
  TextScreen(0, 0, 0);
  InitWindows();
  // A second reset: the one in CheckMachine came before the splash programs and the change to 50
  // rows.
  MouseReset();
  int vertical = 0, horizontal = 0, threshold = 0;
  MouseGetSensitivity(vertical, horizontal, threshold);
  TextCls();

  MouseHide();
  ShowAboutWindow();
  MouseShow();
}

// Where the terminal started, the port tables and the settings (with the
// first-run chain when there are none).
void ReadSettings() {
  Terminal.StartDrive = GetCurrentDrive();
  Terminal.StartDirectory = GetCurrentDir("");
  FlushKeyboard();
  // Comes before LoadConfiguration, whose first-run chain offers its choices from the speed and
  // port tables.
  FillPortTables();
  FlushKeyboard();
  MouseShow();

  LoadConfiguration(Terminal.SpeedText, Terminal.PortText, Terminal.InitString,
                    Terminal.ResetString, 0, Terminal.UserName);
  // The trimmed texts stay in use beside the numbers taken from them: the status text is built
  // from them, and a port of " 2" would show there as "COM 2".
  Terminal.PortText = TrimLeadingBlanks(Terminal.PortText);
  Terminal.SpeedText = TrimLeadingBlanks(Terminal.SpeedText);
  Terminal.InitString = TrimLeadingBlanks(Terminal.InitString);
  Terminal.ResetString = TrimLeadingBlanks(Terminal.ResetString);
  Terminal.PortNumber = static_cast<int16_t>(TextValue(Terminal.PortText));
  Terminal.LineSpeed = TextValue(Terminal.SpeedText);
  Terminal.GrabOn = 0;
}

// The interpreter on rows 2 to 42 and the main screen.
void DrawTerminal() {
  TextColor(15, 9);
  AnsiSetPointerHooks(MouseHide, MouseShow);
  AnsiSetReplyHook(SendReply);
  AnsiSetEchoHooks(CaptureEcho, PrinterEcho);
  AnsiInit();
  TextCls();
  AnsiSetWindow(-1, 1, 2, 80, 42);
  AnsiClearWindow();
  AnsiPlaceCursor();

  MouseHide();
  DrawMainScreen(Terminal.CaptureOn, Terminal.GrabOn, Terminal.PrinterOn, Terminal.PauseOn);
}

// A port that cannot be opened leaves every later call doing nothing, as
// the driver promises.
void OpenSerialPort() {
  int16_t opened = 0;
  PortOpen(Terminal.PortNumber, 4000, 512, opened);
  // Speed, line format and flow control follow the open, the same order SetupCommand uses for a
  // changed port.
  ComSetSpeed(Terminal.LineSpeed);
  PortSetLine("N", 8, 1);
  ComSetFlowControl(1);
}

// The timer event, the modem's commands and the status tick.
void StartModemAndTick() {
  TimerEventOn(1.0);
  // The saver's places and colours differ from run to run.
  Randomize(static_cast<uint32_t>(TimeOfDay() * 100));
  SetScreenSaverHook(ScreenSaver);
  // Port "2" and speed "9600" give "COM2:9600,N,8,1". The fixed part repeats what OpenSerialPort
  // passes to PortSetLine, so the two must change together.
  Terminal.StatusText = "COM" + Terminal.PortText + ":" + Terminal.SpeedText + ",N,8,1";
  ComWrite(Terminal.InitString + "\r");
  // 27 ticks in all, which gives the modem time to act on the init string before the next command.
  // The atv1 that follows asks for result codes in words.
  for (int i = 0; i < 3; ++i) TickDelay(9);
  ComWriteLine("atv1");
  MouseShow();
  ResetMainLoop();
  // Attached last, when the status text, the port and the main loop's state are all set.
  AttachStatusTick(true);
}
}  // namespace

void StartUp() {
  CheckMachine();
  ShowSplashesAndCheckFiles();
  SetUpScreenAndKit();
  ReadSettings();
  DrawTerminal();
  OpenSerialPort();
  StartModemAndTick();
}

void ShutDown() {
  ComSetDTR(0);  // the modem hangs up
  PortClose();
  CloseCaptureFile();
  TimerEventOff();
  // Detached before the screen is cleared and set back to 25 rows, so no status update lands on
  // it.
  AttachStatusTick(false);
  TextCls();
  TextWidth(80, 25);
  PlatformEnd(0);
}

void RunTerminal() {
  ResetSystemState();
  StartUp();
  MainLoop();
  ShutDown();
}
