/*
 * Moves the five settings between the dialogs, zvt.cfg, the caller's strings and the serial port.
 * LoadConfiguration decides at start-up whether the file will do; if not, it runs
 * ChooseModemSettings, then ModemSetupWindow, and reads back what SAVE wrote. SetupCommand opens
 * the same window later and compares old and new texts to see what the port needs. The dialogs
 * change the strings through references, so a choice reaches the caller before anything is saved.
 * CloseWindow takes no handle, so the order in which windows are opened, focused and closed
 * matters.
 */
#include "config/modem_setup.h"

#include <string>
#include <vector>

#include "config/config_file.h"
#include "core/dialog_loop.h"
#include "core/list_chooser.h"
#include "core/message_window.h"
#include "core/screen_routines.h"
#include "core/text_file.h"
#include "core/text_value.h"
#include "platform/disk.h"
#include "platform/keyboard.h"
#include "platform/textprint.h"
#include "platform/video.h"
#include "serial/com.h"
#include "serial/port_control.h"
#include "transfer/disk_ops.h"
#include "winkit/events.h"
#include "winkit/input_fields.h"
#include "winkit/mouse.h"
#include "winkit/windows.h"

namespace {

// Values at column 14 of a 40-column window: at most 25 characters show.
constexpr size_t kValueWidth = 25;

void DrawSettings(const std::string& speed, const std::string& port, const std::string& init,
                  const std::string& reset) {
  // Labels and values pair up by index, from row 3 for the speed to row 6 for the reset string. A
  // value covers columns 14 to 38 (14 + 25 - 1); a longer one is cut on screen only.
  const char* labels[] = {"Speed         ", "Com #         ", "Modem String  ", "Reset String"};
  const std::string* values[] = {&speed, &port, &init, &reset};
  for (int i = 0; i < 4; ++i) {
    int row = 3 + i;
    WindowPrint(row, 1, kYellow, labels[i]);
    // Padded to the window's edge, so a shorter value clears the old one.
    std::string shown = values[i]->substr(0, kValueWidth);
    shown.resize(kValueWidth, ' ');
    WindowPrint(row, 14, kRed, shown);
  }
}

// Tells the user that zvt.cfg could not be written; the values stay in use.
void SaveFailedWindow() {
  ShowMessageWindow("Setup Not Saved",
                    {"zvt.cfg could not be written.", "The settings stay in use until you",
                     "quit; SAVE again to retry."});
}

// A zvt.cfg that cannot be used is kept as zvt.cfg.bad (an older one goes)
// and the user is told why before the settings are asked for again.
void SetAsideBadConfig(const std::string& fault) {
  // The older copy goes first because a DOS rename fails when the new name already exists. If the
  // rename fails too, the window says so and zvt.cfg stays where it is.
  DosDelete(kBadConfigFileName);
  bool kept = DosRename(kConfigFileName, kBadConfigFileName) == 0;
  ShowMessageWindow(
      "Settings File Damaged",
      {fault + ".", kept ? "It is kept as zvt.cfg.bad; the" : "It cannot be set aside; the",
       "settings are asked for again."});
}

// A window of the chain that asks for a modem command: done on OK once the
// field holds more than "AT".
int AskModemString(int top, int left, const char* heading, std::string& value) {
  int bg = -kBlue, fg = -kLightRed;
  int handle = Blankwin(top, left, top + 18, left + 30, bg, fg, 2, kWhite, 0, -2);
  if (handle < 0) {
    ReportWindowError("modemspeed win error ", handle);
    WaitKey();
    return handle;
  }
  WindowPrint(1, 1, kYellow, heading);
  WindowHLine(2, 1);
  int ok = NewButton(15, 2, 4, "OK", kRed, kYellow, 1);
  WindowHLine(12, 1);
  WindowHLine(14, 2);
  std::string start = "AT";
  int width = 19;
  int field = NewInputField(5, 1, width, start, kWhite, kDarkGrey);
  ParkCursor();
  while (DialogOpen()) {
    if (NextDialogEvent() != kEventButton || PushedButton() != ok) continue;
    value = Kit.ControlText[static_cast<size_t>(field)];
    // Only the length counts: "AT" (2) keeps the window open, "ATZ" (3) ends the loop. The window
    // itself is left for the caller to close.
    if (value.size() > 2) break;
  }
  return handle;
}
}  // namespace

void AskUserName(std::string& name) {
  DrawButtonBox(2, 41, 10, 80, 5, kWhite);
  TextLocate(4, 43);
  TextPrint("ENTER YOUR NAME ");
  TextLocate(6, 43);
  name = TextLineInput();
  ParkCursor();
}

void ChooseModemSettings(std::string& speed, std::string& port, std::string& init,
                         std::string& reset, std::string& name) {
  AskUserName(name);
  std::vector<std::string> speeds(SpeedTable.begin(), SpeedTable.end());
  std::vector<std::string> ports(PortTable.begin(), PortTable.end());
  int handles[3];
  // These windows stay open beneath the later ones. The current speed and port go in as the
  // starting choice, so OK without a new pick keeps them.
  handles[0] = RunListChooser(kSpeedChooser, speeds, speed, false);
  handles[1] = RunListChooser(kPortChooser, ports, port, false);
  handles[2] = AskModemString(10, 10, "Enter Modem String   ", init);
  int resetHandle = AskModemString(15, 15, "Enter Modem Reset String", reset);
  // The last window opened is still the current one and needs no focus call.
  if (resetHandle > 0) CloseWindow();
  // The others are closed from the newest to the oldest, each brought into focus first so that
  // CloseWindow takes the right one. A handle of 0 or less has no window to close.
  for (int i = 2; i >= 0; --i) {
    if (handles[i] <= 0) continue;
    NewFocusWindow(handles[i]);
    CloseWindow();
  }
}

void ModemSetupWindow(std::string& speed, std::string& port, std::string& init, std::string& reset,
                      int16_t cancelAllowed, std::string& name) {
  int bg = -kGrey, fg = -kBlue;
  int handle = Blankwin(1, 1, 20, 40, bg, fg, 2, kBlue, 0, -2);
  if (handle < 0) {
    ReportWindowError("error opening win 1 ", handle);
  } else {
    WindowTitle("Modem Setup", kWhite, kBlue);
    DrawSettings(speed, port, init, reset);
    WindowHLine(16, 2);
    int save = NewButton(18, 3, 6, "SAVE", kRed, kLightBlue, 1);
    // Without CANCEL the variable is -1, and the test for cancel > 0 below keeps that value from
    // matching a control.
    int cancel = cancelAllowed == 1 ? NewButton(18, 10, 8, "CANCEL", kRed, kLightBlue, 1) : -1;
    int change = NewButton(18, 19, 8, "CHANGE", kRed, kLightBlue, 1);
    ParkCursor();
    while (DialogOpen()) {
      if (NextDialogEvent() != kEventButton) continue;
      int pushed = PushedButton();
      if (pushed == save) {
        WindowPrint(10, 1, kRed, "Writing to File");
        TickDelay(18);
        // The braces fill ConfigValues by position, so this order must stay that of its fields and
        // of the lines in the file.
        bool saved = WriteConfigFile({speed, port, init, reset, name});
        // The message window closes itself on OK, so the CloseWindow after it takes the setup
        // window, whether or not the save worked.
        if (!saved) SaveFailedWindow();
        CloseWindow();
        break;
      }
      if (pushed == cancel && cancel > 0) {
        CloseWindow();
        break;
      }
      if (pushed == change) {
        // The chain changes the strings in place; the rows are redrawn and the loop goes on, so a
        // later SAVE writes the new values.
        ChooseModemSettings(speed, port, init, reset, name);
        DrawSettings(speed, port, init, reset);
        ParkCursor();
      }
    }
  }
  ParkCursor();
  MouseShow();
}

void LoadConfiguration(std::string& speed, std::string& port, std::string& init, std::string& reset,
                       int16_t skipCheck, std::string& name) {
  int exists = 0;
  if (skipCheck != 1) DiskFileExists(kConfigFileName, exists);
  ConfigValues values;
  // With skipCheck 1 the file is read without asking whether it exists, and no dialog or fault
  // check follows.
  bool read = (skipCheck == 1 || exists != 0) && ReadConfigFile(values);
  if (skipCheck != 1) {
    // An empty fault with exists 0 is the plain first run: the dialogs come up without a damage
    // message and nothing is set aside.
    std::string fault = exists != 0 ? (read ? ConfigFault(values) : "zvt.cfg cannot be read")
                        : NameIsTaken(kConfigFileName) ? "zvt.cfg is not a plain file"
                                                       : "";
    if (exists == 0 || !fault.empty()) {
      if (!fault.empty()) SetAsideBadConfig(fault);
      ChooseModemSettings(speed, port, init, reset, name);
      ModemSetupWindow(speed, port, init, reset, 0, name);
      // What SAVE wrote is read back; a file that could not be written
      // leaves the values as chosen.
      read = ReadConfigFile(values) && ConfigFault(values).empty();
      if (read) DosDelete(kBadConfigFileName);
    }
  }
  if (!read) return;
  speed = values.speed;
  port = values.port;
  init = values.init;
  reset = values.reset;
  name = values.name;
}

void SetupCommand(std::string& speed, std::string& port, std::string& init, std::string& reset,
                  std::string& name) {
  ParkCursor();
  // Old and new texts are both trimmed before they are compared, because a line picked in a
  // chooser keeps its leading blanks: " 2400" picked over "2400" is no change.
  std::string oldSpeed = TrimLeadingBlanks(speed), oldPort = TrimLeadingBlanks(port);
  ModemSetupWindow(speed, port, init, reset, 1, name);
  speed = TrimLeadingBlanks(speed);
  port = TrimLeadingBlanks(port);
  init = TrimLeadingBlanks(init);
  reset = TrimLeadingBlanks(reset);
  int32_t lineSpeed = TextValue(speed);
  if (speed != oldSpeed) {
    ComSetSpeed(lineSpeed);
    ComWriteLine(init);
  }
  if (port != oldPort) {
    ComSetDTR(0);
    PortClose();
    int16_t result = 0;
    PortOpen(static_cast<int16_t>(TextValue(port)), 512, 512, result);
    ComSetDTR(1);
    // Needed here as well: the speed branch is skipped when only the port changed, and when it did
    // run it came before this port was opened.
    ComSetSpeed(lineSpeed);
    PortSetLine("N", 8, 1);
    // Flow control is switched on above 2400 only: 2400 itself leaves it alone, 9600 turns it on.
    if (lineSpeed > 2400) ComSetFlowControl(1);
    ComWriteLine(init);
  }
  ParkCursor();
}
