/*
 * Keeps one capture file and appends the bytes handed to CaptureEcho to it. The dialog asks for a
 * base name, creates the file and leaves its handle in g, which the echo writes through until
 * CloseCaptureFile resets it. A new file overwrites that handle, so one that is still open must be
 * closed before the dialog runs again. Terminal.CaptureOn is left to the caller after a successful
 * dialog; here it is only cleared, when a write fails.
 */
#include "app/capture.h"

#include <cstring>

#include "app/error_window.h"
#include "app/main_screen.h"
#include "core/button_bar.h"
#include "core/dialog_loop.h"
#include "core/dos_error_text.h"
#include "core/screen_routines.h"
#include "core/terminal_state.h"
#include "platform/disk.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "winkit/events.h"
#include "winkit/input_fields.h"
#include "winkit/windows.h"

namespace {
constexpr size_t kNameLength = 8;

struct Capture {
  bool open = false;
  uint16_t handle = 0;
  std::string name;
};
Capture g;

void CaptureError(const char* what, const std::string& name, const std::string& reason,
                  const char* outcome, int toggleCode) {
  // Twelve characters hold the longest valid file name: 8 letters plus the 4 of ".CAP".
  ShowErrorWindow(
      {"Capture Error", what, name.substr(0, 12), reason, outcome, "any key to continue"},
      toggleCode);
}

// The file, created empty; false (after the window) when it cannot be.
bool OpenCaptureFile(const std::string& name) {
  std::string fileName = name + ".CAP";
  std::string reason;
  uint16_t handle = 0;
  // The bare name is checked, not fileName, whose dot would be refused. An empty reason afterwards
  // means the file exists and handle is its own.
  if (!ValidCaptureName(name))
    reason = "Invalid File Name";
  else if (uint16_t error = DosCreate(fileName, 0, handle))
    reason = DosErrorReason(error);
  if (!reason.empty()) {
    CaptureError("Cannot Create File", fileName, reason, "Capture is Off", 0);
    return false;
  }
  g.open = true;
  g.handle = handle;
  g.name = fileName;
  return true;
}

// The window and its loop: the name typed, or "" after Cancel.
std::string AskName(bool& cancelled) {
  int bg = -kGrey, fg = -kBlue;
  int handle = Blankwin(1, 1, 11, 40, bg, fg, 2, kBlue, 0, -2);
  if (handle < 0) {
    // The message is all that can be shown; a key brings the main screen back.
    ReportWindowError("error opening win 1 ", handle);
    WaitKey();
    DrawMainScreen(Terminal.CaptureOn, Terminal.GrabOn, Terminal.PrinterOn, Terminal.PauseOn);
    cancelled = true;
    return "";
  }
  WindowTitle("Capture File Name", kWhite, kBlue);
  WindowPrint(1, 1, kYellow, "Enter File Name  ");
  WindowPrint(3, 1, kYellow, "file name : ");
  WindowPrint(4, 1, kYellow, "8 letters Max  ");
  WindowPrint(5, 1, kYellow, "> .CAP extension will be added");
  int width = static_cast<int>(kNameLength);
  std::string empty;
  int field = NewInputField(3, 16, width, empty, kWhite, kBlue);
  int ok = NewButton(7, 3, 4, "OK", kRed, kLightBlue, 1);
  int cancel = NewButton(7, 8, 7, "Cancel", kRed, kLightBlue, 1);
  ParkCursor();
  while (DialogOpen()) {
    if (NextDialogEvent() != kEventButton) continue;
    int pushed = PushedButton();
    if (pushed == ok) {
      std::string name = Kit.ControlText[static_cast<size_t>(field)];
      if (name.empty()) continue;
      CloseWindow();
      return name;
    }
    if (pushed == cancel) {
      CloseWindow();
      cancelled = true;
      return "";
    }
  }
  // The dialog ended without OK or Cancel; this counts as Cancel, so no file is created.
  cancelled = true;
  return "";
}
}  // namespace

void CaptureFileDialog(std::string& name, int16_t& cancelled) {
  bool cancel = false;
  std::string typed = AskName(cancel);
  if (cancel || !OpenCaptureFile(typed)) {
    cancelled = 1;
    return;
  }
  name = g.name;
}

void CaptureEcho(uint8_t byte) {
  if (!g.open) return;
  const uint8_t bytes[2] = {byte, 10};
  // A carriage return sends both bytes, 13 and 10; a byte such as 65 sends only itself, and the 10
  // stays behind.
  uint16_t count = byte == 13 ? 2 : 1, written = 0;
  uint16_t error = DosWrite(g.handle, bytes, count, written);
  // DOS reports a full disk as a successful write with a short count, so both values are tested;
  // the short count is named kDiskFull below.
  if (error == 0 && written == count) return;
  // Copied first, because CloseCaptureFile empties g.name and the window still has to show it.
  std::string name = g.name;
  CloseCaptureFile();
  Terminal.CaptureOn = 0;
  CaptureError("Cannot Write File", name, DosErrorReason(error ? error : dos_error::kDiskFull),
               "shutting off capture", toggle::kCaptureOff);
}

void CloseCaptureFile() {
  if (!g.open) return;
  DosClose(g.handle);
  g = Capture{};
}

bool CaptureFileOpen() {
  return g.open;
}

bool ValidCaptureName(const std::string& name) {
  if (name.empty() || name.size() > kNameLength) return false;
  for (char c : name) {
    // Unsigned, so that letters above 127 do not turn negative where char is signed and fail the
    // test for 32 and below.
    auto byte = static_cast<uint8_t>(c);
    if (byte <= 32 || byte == 127 || std::strchr(".\"*+,/:;<=>?[\\]|", c)) return false;
  }
  return true;
}
