#include "transfer/upload_selector.h"

#include "core/dialog_loop.h"
#include "core/screen_routines.h"
#include "help/transfer_info.h"
#include "transfer/disk_ops.h"
#include "winkit/events.h"
#include "winkit/input_fields.h"
#include "winkit/mouse.h"
#include "winkit/windows.h"

namespace {
constexpr int kRed = 4, kGrey = 7, kDarkGrey = 8, kLightBlue = 9, kLightGreen = 10, kYellow = 14,
              kWhite = 15;
constexpr int kDoubleLine = 2, kModal = -2;

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Shown for about three seconds when a typed path names no file.
void FileNotFound() {
  int bg = -kRed, fg = kLightGreen;
  int handle = Blankwin(2, 2, 10, 60, bg, fg, kDoubleLine, kDarkGrey, 0, kModal);
  if (handle < 0) StopOnWindowError("ERROR IN error window      ", handle);
  WindowPrint(2, 1, kWhite, "FILE NOT FOUND make sure to include drive & path etc");
  WindowPrint(3, 1, kWhite, "Wildcards not allowed (filename.* or *.* is invalid");
  for (int i = 0; i < 3; ++i) TickDelay(18);
  CloseWindow();
}
}  // namespace

PathAnswer AskUploadPath(std::string& path) {
  for (;;) {
    int bg = -kGrey, fg = kLightGreen;
    int handle = Blankwin(15, 2, 25, 60, bg, fg, kDoubleLine, kDarkGrey, 0, kModal);
    if (handle < 0) StopOnWindowError("ERROR IN file1 SELECT WINDOW ", handle);
    WindowPrint(2, 1, kDarkGrey, "Enter Drive Path & Filename");
    WindowPrint(4, 1, kDarkGrey, "example  C:\\Terminal\\filename.zip");
    WindowPrint(6, 1, kDarkGrey, " OR Use the Search Function to find the files ");
    std::string empty;
    int width = 50;
    int field = NewInputField(3, 3, width, empty, kWhite, kLightBlue);
    int ok = NewButton(7, 3, 4, "OK", kYellow, kRed, 1);
    int search = NewButton(7, 15, 8, "Search", kYellow, kRed, 1);
    int cancel = NewButton(7, 30, 8, "Cancel", kYellow, kRed, 1);
    int info = NewButton(7, 40, 8, "Info", kYellow, kRed, 1);
    ParkCursor();
    MouseShow();
    std::string typed;
    while (DialogOpen() && typed.empty()) {
      if (NextDialogEvent() != kEventButton) continue;
      int pushed = PushedButton();
      if (pushed == ok) {
        typed = Trimmed(ControlText[static_cast<size_t>(field)]);
      } else if (pushed == search || pushed == cancel) {
        CloseWindow();
        return pushed == search ? PathAnswer::kSearch : PathAnswer::kCancel;
      } else if (pushed == info) {
        ShowInformationWindow(SearchPathInformationWindow());
      }
    }
    CloseWindow();
    int exists = 0;
    DiskFileExists(typed, exists);
    if (exists != 0) {
      path = typed;
      return PathAnswer::kTyped;
    }
    FileNotFound();
  }
}

UploadChoice ChooseUploadFiles(int16_t /*protocol*/) {
  UploadChoice choice;
  std::string path;
  switch (AskUploadPath(path)) {
    case PathAnswer::kTyped:
      choice.outcome = UploadOutcome::kTypedPath;
      choice.path = path;
      break;
    case PathAnswer::kSearch:  // the file selector comes next
    case PathAnswer::kCancel:
      break;
  }
  return choice;
}
