/*
 * Runs a modal form over the lower part of the directory and carries what was typed into the entry
 * in memory, then to disk. The fields are copied before CloseWindow; the row and the names list
 * are redrawn after it, when the directory window is current again.
 */
#include "dialer/entry_editor.h"

#include <string>

#include "core/dialog_loop.h"
#include "core/message_window.h"
#include "core/screen_routines.h"
#include "dialer/dialer.h"
#include "dialer/dialing_directory.h"
#include "platform/video.h"
#include "winkit/events.h"
#include "winkit/input_fields.h"
#include "winkit/scroll_text.h"
#include "winkit/windows.h"

namespace {

// Control numbers from the kit: they index its texts and tell which button was pushed.
struct EditorFields {
  int name = 0, phone = 0, speed = 0, password = 0, ok = 0;
};

int NewEmptyField(int row, int width) {
  std::string empty;
  return NewInputField(row, 14, width, empty, kBlue, kCyan);
}

bool OpenEditorWindow(const DirectoryEntry& entry, EditorFields& f) {
  if (!OpenLowerWindow("CHANGE INFORMATION", entry.BoardName)) return false;
  WindowPrint(4, 2, kYellow, "BOARD NAME");
  WindowPrint(5, 2, kYellow, "PHONE     ");
  WindowPrint(6, 2, kYellow, "BAUD RATE ");
  WindowPrint(7, 2, kYellow, "PASSWORD  ");
  f.name = NewEmptyField(4, static_cast<int>(kBoardNameWidth));
  f.phone = NewEmptyField(5, static_cast<int>(kPhoneWidth));
  f.speed = NewEmptyField(6, static_cast<int>(kBaudRateWidth));
  f.password = NewEmptyField(7, -static_cast<int>(kPasswordWidth));  // masked
  f.ok = NewButton(10, 2, 4, "OK", kRed, kBlue, 1);
  ParkCursor();
  return true;
}

const std::string& FieldText(int control) {
  return Kit.ControlText[static_cast<size_t>(control)];
}

// A password character of 128 or more would scramble to a byte below 128,
// which could end the line in the file.
bool PasswordStorable(const std::string& password) {
  // The cast is needed because char may be signed. With a key byte of 65, character 203 would
  // become 203 XOR 65 XOR 128 = 10, a line feed.
  for (char c : password)
    if (static_cast<uint8_t>(c) >= 128) return false;
  return true;
}

void TakeField(int control, std::string& field, size_t width) {
  // A typed text replaces the old value whole: 555 typed as the phone is stored as 555 and 12
  // blanks.
  if (!FieldText(control).empty()) field = FitField(FieldText(control), width);
}
}  // namespace

int16_t EditEntry(int entry) {
  DirectoryEntry& e = DirectoryEntryAt(entry);
  EditorFields f;
  // The entry is unchanged here, so the caller gets no failure to report.
  if (!OpenEditorWindow(e, f)) return kDirectoryDone;
  while (DialogOpen()) {
    if (NextDialogEvent() != kEventButton || PushedButton() != f.ok) continue;
    if (PasswordStorable(FieldText(f.password))) break;
    ShowMessageWindow("Password Refused",
                      {"A password takes only the plain", "characters (codes 32 to 127).",
                       "Please type it again."});
    ParkCursor();
  }
  TakeField(f.name, e.BoardName, kBoardNameWidth);
  TakeField(f.phone, e.Phone, kPhoneWidth);
  TakeField(f.password, e.Password, kPasswordWidth);
  TakeField(f.speed, e.BaudRate, kBaudRateWidth);
  CloseWindow();
  // The entry is edited in place in the directory table, so after a failed save the new values
  // still stand in memory and are drawn.
  int16_t saved = SaveDialingDirectory();
  DrawEntryDetails(entry, kDarkGrey, kDarkGrey, kDarkGrey);  // changed during this visit
  RefreshScrollText(DirectoryNames());
  ParkCursor();
  return saved;
}
