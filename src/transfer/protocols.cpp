/*
 * Builds a gsz command line from the protocol picked in a modal window and the caller's port and
 * speed texts, then runs it while the terminal waits. Downloads and uploads share SelectProtocol,
 * whose code tells them whether to go on; an upload then lets ChooseUploadFiles settle what is
 * sent. The screen has to be saved before the first window opens, since the program runs on a
 * cleared screen and the saved one is put back afterwards.
 */
#include "transfer/protocols.h"

#include "core/dialog_loop.h"
#include "core/screen_routines.h"
#include "core/terminal_state.h"
#include "core/text_value.h"
#include "help/transfer_info.h"
#include "platform/disk.h"
#include "platform/programs.h"
#include "platform/textprint.h"
#include "platform/trace.h"
#include "platform/video.h"
#include "serial/com.h"
#include "transfer/upload_selector.h"
#include "winkit/drives.h"
#include "winkit/events.h"
#include "winkit/input_fields.h"
#include "winkit/mouse.h"
#include "winkit/windows.h"

namespace {
constexpr int kDoubleLine = 2, kModal = -2;

struct Protocol {
  const char* caption;
  const char* download;
  const char* upload;
  const char* confirmation;
};
// By protocol code 1 to 3.
constexpr Protocol kProtocols[] = {
    {"Xmodem", "rx ", "sx", "Xmodem selected"},
    {"Ymodem", "rb", "sb", "Ymodem selected"},
    {"Zmodem", "restrict rz -m", "sz -m", "Zmodem selected"},
};

// Pushing a protocol only notes the choice and the window stays open, so the last one pushed
// before Ok counts: Ymodem and then Zmodem on a download leave code 3 and "restrict rz -m".
void SelectProtocol(const char* title, bool download, std::string& words, int16_t& protocol) {
  std::vector<int> buttons = OpenSelectWindow(
      title,
      {"INFO", kProtocols[0].caption, kProtocols[1].caption, kProtocols[2].caption, "Cancel", "Ok"},
      5);
  int info = buttons[0], cancel = buttons[4], ok = buttons[5];
  while (DialogOpen()) {
    if (NextDialogEvent() != kEventButton) continue;
    int pushed = PushedButton();
    if (pushed == info) {
      ShowInformationWindow(UploadDownloadInformationWindow());
    } else if (pushed == cancel) {
      // An earlier push may have set a code already, and the callers look at the code alone to see
      // a cancel.
      protocol = kNoProtocol;
      break;
    } else if (pushed == ok) {
      // Ok is ignored until a protocol has filled the words, which the callers pass in empty.
      if (!words.empty()) break;
    } else {
      for (int i = 0; i < 3; ++i) {
        // INFO takes buttons[0], so row i of the table has its button at i + 1, which is also its
        // code: Zmodem is row 2, buttons[3], code 3.
        if (pushed != buttons[static_cast<size_t>(i) + 1]) continue;
        protocol = static_cast<int16_t>(i + 1);
        words = download ? kProtocols[i].download : kProtocols[i].upload;
        ShowSelection(kProtocols[i].confirmation);
      }
    }
  }
  CloseWindow();
}

// "Xmodem -Filename Input": appends a blank and the name to the words. The
// field takes a whole 8.3 name (12 characters).
void AskXmodemName(std::string& words) {
  int bg = -kDarkGrey, fg = 0;
  int handle = Blankwin(12, 20, 18, 60, bg, fg, kDoubleLine, kBlue, 0, kModal);
  if (handle < 0) StopOnWindowError("ERROR IN file1 SELECT WINDOW ", handle);
  WindowTitle("Xmodem -Filename Input", kGrey, kBlue);
  std::string empty;
  int width = 12;
  int field = NewInputField(3, 2, width, empty, kBlue, kWhite);
  WindowPrint(2, 2, kBlue, " Enter File Name for Download");
  NewButton(3, 18, 4, "OK", kYellow, kGrey, 1);
  ParkCursor();
  while (DialogOpen()) {
    if (NextDialogEvent() != kEventButton) continue;
    std::string name = Kit.ControlText[static_cast<size_t>(field)];
    // With nothing but blanks the search gives npos, npos + 1 wraps to 0 and the whole name goes,
    // so the dialog keeps waiting.
    name.erase(name.find_last_not_of(' ') + 1);
    if (name.empty()) continue;
    words += " " + name;
    CloseWindow();
    break;
  }
}

// "port N speed S " in front of the command words, the texts trimmed for good.
std::string PortAndSpeed(std::string& portText, std::string& speedText) {
  // "1" and " 2400" give "port 1 speed 2400 "; the closing blank separates the command words that
  // follow.
  portText = TrimLeadingBlanks(portText);
  speedText = TrimLeadingBlanks(speedText);
  return "port " + portText + " " + "speed " + speedText + " ";
}

void ReturnToStart(const std::string& startDrive, const std::string& startDirectory) {
  // Drive before directory, because DOS applies a path without a drive letter to the current
  // drive.
  if (!startDrive.empty()) SelectDrive(startDrive);
  ChangeDir(startDirectory);
}
}  // namespace

// Callers tell the buttons apart by their place in captions, so the order there is binding. Six
// captions from row 5 and five from row 7 both end at row 15, clear of the divider at 18.
std::vector<int> OpenSelectWindow(const std::string& title,
                                  const std::vector<std::string>& captions, int firstRow) {
  int bg = -kGrey, fg = kLightGreen;
  int handle = Blankwin(10, 2, 30, 20, bg, fg, kDoubleLine, kDarkGrey, 0, kModal);
  if (handle < 0) StopOnWindowError("ERROR IN file1 SELECT WINDOW ", handle);
  WindowTitle(title, kGrey, kBlue);
  WindowPrint(2, 2, kBlue, "Select");
  std::vector<int> buttons;
  for (size_t i = 0; i < captions.size(); ++i)
    buttons.push_back(
        NewButton(firstRow + 2 * static_cast<int>(i), 2, 8, captions[i], kYellow, kRed, 1));
  WindowHLine(18, kDoubleLine);
  ParkCursor();
  MouseShow();
  return buttons;
}

// Each choice is printed over the one before. The texts of one window are equally long (15
// characters for protocols, 12 for file types), so a new one covers the old.
void ShowSelection(const std::string& text) {
  WindowPrint(19, 2, kBlue, text);
  ParkCursor();
}

void SelectDownProtocol(std::string& words, int16_t& protocol) {
  SelectProtocol("Down Protocol", true, words, protocol);
}

void SelectSendProtocol(std::string& words, int16_t& protocol) {
  SelectProtocol("Send Protocol", false, words, protocol);
}

namespace {
// The receive itself, the screen saved: gsz runs on a clear screen, and the
// terminal's own comes back after it.
void RunDownload(const std::string& words, std::string& portText, std::string& speedText) {
  std::string line = "gSZ " + PortAndSpeed(portText, speedText) + TrimLeadingBlanks(words);
  Trace("transfer: download starts: ", line);
  TextCls();
  MouseHide();
  int status = DosExec(line);
  Trace("transfer: download ends: status ", status);
  TextCls();
  RestoreScreen();
  MouseShow();
}
}  // namespace

void DownloadFiles(std::string& portText, std::string& speedText) {
  SaveScreen();
  ParkCursor();
  std::string words;
  int16_t protocol = kNoProtocol;
  SelectDownProtocol(words, protocol);
  if (protocol == kNoProtocol) return;
  if (protocol == kXmodem) AskXmodemName(words);
  RunDownload(words, portText, speedText);
}

void ZmodemDownload(std::string& portText, std::string& speedText) {
  SaveScreen();
  ParkCursor();
  RunDownload(kProtocols[kZmodem - 1].download, portText, speedText);
}

// Speed comes before port here, the reverse of DownloadFiles; both are strings, so a swapped call
// still compiles.
void UploadFiles(std::string& speedText, std::string& portText, const std::string& startDirectory,
                 const std::string& startDrive) {
  SaveScreen();
  std::string words;
  int16_t protocol = kNoProtocol;
  SelectSendProtocol(words, protocol);
  if (protocol == kNoProtocol) return;
  std::string line = "GSZ " + PortAndSpeed(portText, speedText) + TrimLeadingBlanks(words);
  UploadChoice choice = ChooseUploadFiles(protocol);
  if (choice.outcome != UploadOutcome::kCancelled) {
    if (choice.outcome == UploadOutcome::kTypedPath) line += " " + choice.path;
    ReturnToStart(startDrive, startDirectory);
    ComWrite(kXon);
    TickDelay(2);  // long enough for the XON to leave before the program has the port
    MouseHide();
    TextCls();
    line += " " + kTempPattern;
    Trace("transfer: upload starts: ", line);
    int status = DosExec(line);
    Trace("transfer: upload ends: status ", status);
    MouseShow();
  }
  // Stands outside the branch because a cancel can follow files already copied, and after DosExec
  // because the program reads them from there.
  if (choice.filesCopied) DosDelete(kTempPattern);
  ReturnToStart(startDrive, startDirectory);
  MouseHide();
  RestoreScreen();
}
