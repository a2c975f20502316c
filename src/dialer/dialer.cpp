#include "dialer/dialer.h"

#include "core/dialog_loop.h"
#include "core/message_window.h"
#include "core/screen_routines.h"
#include "dialer/dial.h"
#include "dialer/dialing_directory.h"
#include "dialer/entry_editor.h"
#include "emulation/ansi.h"
#include "help/dialer_info.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "serial/com.h"
#include "winkit/events.h"
#include "winkit/mouse.h"
#include "winkit/scroll_text.h"
#include "winkit/windows.h"

namespace {
// Exit status of a terminal that could not open its directory window.
constexpr int kWindowErrorExit = 1;

struct DialerState {
  int selected = 0;  // the chosen entry; 0 until a line is chosen
  int exit = 0, dial = 0, change = 0, info = 0;
};
DialerState g;

std::string NumberText(int n) {
  return " " + std::to_string(n);
}

// The selection rows under the list.
void DrawSelection() {
  WindowPrint(40, 1, kBlue, "Selected         ");
  if (g.selected == 0) return;
  WindowPrint(40, 10, kRed, DirectoryEntryAt(g.selected).BoardName);
  WindowPrint(41, 10, kRed, std::string(12, ' '));
  WindowPrint(41, 10, kRed, NumberText(g.selected));
}

int OpenDirectoryWindow() {
  int bg = -kLightCyan, fg = -kLightRed;
  int handle = OpenScrollWindow(1, 1, 49, 80, bg, fg, 2, kLightMagenta, DirectoryNames(), 4, 5, 34,
                                26, 0, -2);
  if (handle < 0) return handle;
  WindowTitle("DIALING DIRECTORY", kRed, kDarkGrey);
  WindowPrint(2, 1, kBlue, "#     BOARD NAME            PHONE              BAUD    PASSWORD");
  WindowHLine(3, 1);
  WindowHLine(35, 2);
  for (int column : {4, 27, 46, 54, 73}) WindowVLine(column, 2);
  for (int n = 1; n <= kDirectoryEntries; ++n) {
    WindowPrint(n + 3, 1, kBlue, NumberText(n));
    DrawEntryDetails(n, kRed, kMagenta, kBrown);
  }
  // The area under the list, down to the bottom frame (which stays).
  for (int row = 36; row <= 47; ++row) WindowPrint(row, 1, kGrey, std::string(74, ' '));
  g.exit = NewButton(46, 2, 6, "EXIT", kRed, kLightBlue, 1);
  g.dial = NewButton(46, 10, 6, "DIAL", kRed, kLightBlue, 1);
  g.change = NewButton(46, 18, 8, "CHANGE", kRed, kLightBlue, 1);
  g.info = NewButton(46, 38, 6, "INFO", kRed, kLightBlue, 1);
  DrawSelection();
  return handle;
}

void CloseAllWindows() {
  while (DialogOpen()) CloseWindow();
}

// DIAL: true when the dialer is done (its windows are closed).
bool Dial(std::string& speedText, std::string& entryPassword) {
  switch (DialEntry(DirectoryEntryAt(g.selected), speedText, entryPassword)) {
    case DialOutcome::kEscaped:
      CloseWindow();
      return true;
    case DialOutcome::kConnected:
      AnsiClearWindow();  // the terminal cursor to the window's top-left corner
      CloseWindow();
      return true;
    case DialOutcome::kFailed:
      break;
  }
  // A failed dial that left carrier is a call all the same.
  if (ComCarrier()) {
    CloseAllWindows();
    return true;
  }
  ParkCursor();  // the same entry stays selected: DIAL dials it again
  return false;
}

void DirectoryNotReadWindow() {
  ShowMessageWindow("Directory Not Read",
                    {"DIALER.ZVX could not be read. The", "directory shows 30 blank entries;",
                     "the file stays as it is."});
}

void DirectoryNotSavedWindow() {
  ShowMessageWindow("Directory Not Saved",
                    {"DIALER.ZVX could not be written.", "The change is kept until EXIT;",
                     "the file stays as it was."});
}
}  // namespace

void DrawEntryDetails(int entry, int phoneColour, int baudColour, int passwordColour) {
  const DirectoryEntry& e = DirectoryEntryAt(entry);
  int row = entry + 3;
  WindowPrint(row, 29, phoneColour, e.Phone);
  WindowPrint(row, 48, baudColour, e.BaudRate);
  // One "*" per character up to the trailing blanks, padded so that a
  // shorter password drawn over a longer one leaves no stars behind.
  size_t length = e.Password.find_last_not_of(' ') + 1;
  std::string masked(length, '*');
  masked.resize(kPasswordWidth, ' ');
  WindowPrint(row, 56, passwordColour, masked);
}

void Dialer(std::string& speedText, std::string& entryPassword) {
  SaveScreen();
  ComWriteLine("atv0");  // numeric result codes from now on
  int16_t loaded = LoadDialingDirectory();
  g = DialerState{};
  int handle = OpenDirectoryWindow();
  if (handle < 0) {
    ReportWindowError("dialwindow error ", handle);
    ComSetDTR(0);
    PlatformEnd(kWindowErrorExit);
  }
  ParkCursor();
  MouseShow();
  if (loaded != kDirectoryDone) {
    DirectoryNotReadWindow();
    ParkCursor();
  }
  while (DialogOpen()) {
    int event = NextDialogEvent();
    if (event == kEventLineChosen) {
      int line = ChosenLine();
      if (line >= 1 && line <= kDirectoryEntries) g.selected = line;
      DrawSelection();
      ParkCursor();
      continue;
    }
    if (event != kEventButton) continue;
    int pushed = PushedButton();
    if (pushed == g.exit) {
      CloseWindow();
      break;
    }
    if (pushed == g.dial && g.selected > 0) {
      if (Dial(speedText, entryPassword)) break;
    } else if (pushed == g.change && g.selected > 0) {
      if (EditEntry(g.selected) != kDirectoryDone) DirectoryNotSavedWindow();
      DrawSelection();  // the edited entry stays the chosen one, under its new name
      ParkCursor();
    } else if (pushed == g.info) {
      DialerInformationWindow();
      ParkCursor();
    }
  }
  RestoreScreen();
  AnsiPlaceCursor();
}

bool OpenLowerWindow(const std::string& title, const std::string& text) {
  int bg = -kBlue, fg = -kRed;
  if (Blankwin(35, 1, 49, 80, bg, fg, 2, kWhite, 0, -2) < 0) return false;
  WindowTitle(title, kRed, kWhite);
  WindowHLine(3, 2);
  WindowPrint(2, 2, kYellow, text);
  return true;
}

TextList DirectoryNames() {
  TextList names;
  names.Redim(1, kDirectoryEntries);
  for (int n = 1; n <= kDirectoryEntries; ++n) names(n) = DirectoryEntryAt(n).BoardName;
  return names;
}
