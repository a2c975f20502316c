/*
 * Settles what an upload sends: either a path typed in the path window, or files picked by
 * searching and copied into the temp directory. A search asks for a file type once and then runs
 * SelectorPass until a pass ends in kLaunch or kCancel; the Search record carries the pattern, the
 * panel row and the copied flag from pass to pass. Browsing moves the real current drive and
 * directory, from which the file list, the path display and the copy source are all taken, so the
 * caller has to go back to its own place afterwards.
 */
#include "transfer/upload_selector.h"

#include <algorithm>
#include <vector>

#include "core/dialog_loop.h"
#include "core/dos_error_text.h"
#include "core/screen_routines.h"
#include "core/text_value.h"
#include "help/transfer_info.h"
#include "platform/disk.h"
#include "platform/keyboard.h"
#include "platform/textprint.h"
#include "platform/video.h"
#include "transfer/disk_ops.h"
#include "transfer/protocols.h"
#include "winkit/drives.h"
#include "winkit/events.h"
#include "winkit/input_fields.h"
#include "winkit/mouse.h"
#include "winkit/scroll_text.h"
#include "winkit/windows.h"

namespace {
constexpr int kDoubleLine = 2, kModal = -2, kModalWithShadow = 2;
// Character 16 is also the DOS attribute value of a plain directory, so an entry from
// ReadDirectory can be listed with its attribute byte left in front.
constexpr char kDirectoryMark = '\x10';
// Rows of the chosen-files panel: the count starts above the first one and
// the upload starts once the 16th is listed.
constexpr int kFirstFileRow = 4, kLastFileRow = 20;
constexpr int32_t kLowSpace = 1000000;

// The early return matters for a text of blanks: substr would throw when started at npos.
std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// What one upload by search has collected so far.
struct Search {
  int16_t protocol = kNoProtocol;
  std::string pattern;
  // The last row used, not the next free one: ShuffleFile raises it before listing, so the first
  // file lands on row 5 and the 16th on row 20.
  int fileRow = kFirstFileRow;
  bool filesCopied = false;
};

// How a pass of the selector ends.
enum class Pass { kAgain, kCancel, kLaunch };

// Shown for about three seconds when a typed path names no file.
void FileNotFound() {
  int bg = -kRed, fg = kLightGreen;
  int handle = Blankwin(2, 2, 10, 60, bg, fg, kDoubleLine, kDarkGrey, 0, kModal);
  if (handle < 0) StopOnWindowError("ERROR IN error window      ", handle);
  WindowPrint(2, 1, kWhite, "FILE NOT FOUND make sure to include drive & path etc");
  WindowPrint(3, 1, kWhite, "Wildcards not allowed (filename.* or *.* is invalid");
  // The PC timer ticks about 18 times a second, so each turn lasts about one second.
  for (int i = 0; i < 3; ++i) TickDelay(18);
  CloseWindow();
}

// A window with a few lines that stays until its OK is pushed.
void Notice(const std::string& title, const std::vector<std::string>& lines) {
  int bg = -kRed, fg = kWhite;
  // The window grows by a row a line, and the button at bottom - 12 follows: four lines take rows
  // 2 to 5 and give bottom 18, which puts OK on row 6.
  int bottom = 14 + static_cast<int>(lines.size());
  // A notice that cannot open is skipped, while the windows that need an answer stop the terminal.
  if (Blankwin(10, 12, bottom, 68, bg, fg, kDoubleLine, kWhite, 0, kModalWithShadow) < 0) return;
  WindowTitle(title, kWhite, kBlue);
  for (size_t i = 0; i < lines.size(); ++i)
    WindowPrint(2 + static_cast<int>(i), 2, kYellow, lines[i].substr(0, 54));
  int ok = NewButton(bottom - 12, 25, 4, "OK", kRed, kWhite, 1);
  ParkCursor();
  while (DialogOpen()) {
    if (NextDialogEvent() != kEventButton || PushedButton() != ok) continue;
    CloseWindow();
    break;
  }
}

// "Files for Uplode": the panel at the right of the screen.
void DrawFilesPanel() {
  // The panel is drawn straight on the screen, not as a kit window. The selector ends at column 30
  // and the panel starts at 32, so the list stays in view while selector passes open and close.
  MouseHide();
  DrawButtonBox(2, 32, 42, 79, kGrey, kBlue);
  TextLocate(2, 48);
  TextPrint("Files for Uplode");
  MouseShow();
}

void ListInPanel(int row, const std::string& path) {
  MouseHide();
  TextColor(kWhite, kBlue);
  TextLocate(row, 34);
  // Columns 34 to 78 hold 45 characters; a longer path loses its end.
  TextPrint(path.substr(0, 78 - 34 + 1));
  MouseShow();
}

// The drive and directory the user is in, on screen rows 3 and 4 of the
// selector; a path too long for both rows shows its end.
std::string CurrentPath() {
  return GetCurrentDrive() + ":" + GetCurrentDir("");
}

void ShowPath() {
  constexpr size_t kRowWidth = 27;
  std::string path = CurrentPath();
  // Keeps 54 characters in all: for a path of 60 the cut starts at 9, leaving "..." and the last
  // 51.
  if (path.size() > 2 * kRowWidth) path = "..." + path.substr(path.size() - 2 * kRowWidth + 3);
  MouseHide();
  TextColor(kBlue, kGrey);
  for (int i = 0; i < 2; ++i) {
    // The size test keeps substr within the path: 30 characters fill row one with 27 and row two
    // with 3, while 20 leave row two empty.
    std::string part = path.size() > i * kRowWidth ? path.substr(i * kRowWidth, kRowWidth) : "";
    TextLocate(3 + i, 3);
    // Blanks go first so that a shorter path leaves no rest of the longer one before it.
    TextPrint(std::string(kRowWidth, ' '));
    TextLocate(3 + i, 3);
    TextPrint(part);
  }
  MouseShow();
}

// Spells out the place named by kTempDirectory a second time, so the two have to change together.
// Directories below it do not count.
bool InTempDirectory() {
  return GetCurrentDrive() == "C" && Upper(GetCurrentDir("C")) == "\\UPTEMP";
}

// "Enter Drive Letter to Select".
void DriveError() {
  int bg = -kRed, fg = kBlue;
  if (Blankwin(12, 30, 18, 55, bg, fg, kDoubleLine, kWhite, 0, kModal) < 0) return;
  WindowTitle("Drive Error", kWhite, kBlue);
  WindowPrint(2, 2, kYellow, "Disk Drive Not Ready");
  WindowPrint(3, 2, kYellow, "Please insert disk and");
  WindowPrint(4, 2, kYellow, "or close drive door");
  WindowPrint(6, 2, kWhite, "Any Key To Continue");
  ParkCursor();
  WaitKey();
  CloseWindow();
}

void AskDrive() {
  int bg = -kGrey, fg = kLightGreen;
  int handle = Blankwin(2, 2, 10, 40, bg, fg, kDoubleLine, kDarkGrey, 0, kModal);
  if (handle < 0) StopOnWindowError("ERROR IN DRIVE SELECT WINDOW ", handle);
  WindowPrint(2, 1, kDarkGrey, "Enter Drive Letter to Select");
  std::string empty;
  int width = 1;
  int field = NewInputField(3, 3, width, empty, kWhite, kLightBlue);
  int ok = NewButton(7, 3, 4, "OK", kYellow, kRed, 1);
  int cancel = NewButton(7, 15, 8, "Cancel", kYellow, kRed, 1);
  ParkCursor();
  MouseShow();
  while (DialogOpen()) {
    if (NextDialogEvent() != kEventButton) continue;
    int pushed = PushedButton();
    if (pushed == cancel) {
      CloseWindow();
      return;
    }
    if (pushed != ok) continue;
    // Capitals first, so that "a" meets the floppy test below just as "A" does.
    std::string letter = Trimmed(Upper(Kit.ControlText[static_cast<size_t>(field)]));
    if (letter.empty()) continue;
    // Only the floppy drives are asked first whether they hold a disk.
    if ((letter == "A" || letter == "B") && DiskCurrentDir(letter) != 0) {
      DriveError();
      // The drive window is still open, so the user can try again, type another letter or cancel.
      continue;
    }
    CloseWindow();
    SelectDrive(letter);
    return;
  }
}

// "File Type": the pattern whose last three letters filter the list.
std::string AskFileType() {
  struct Type {
    const char* caption;
    const char* pattern;
    const char* chosen;
  } types[] = {{"ZIP", "*.zip", "Zip selected"},
               {"LZH", "*.lzh", "LZH selected"},
               {"ARC", "*.arc", "Arc selected"},
               {"ALL", "*.*", "All selected"}};
  std::vector<std::string> captions;
  for (const Type& t : types) captions.push_back(t.caption);
  captions.push_back("Ok");
  std::vector<int> buttons = OpenSelectWindow("File Type", captions, 7);
  // The captions follow the order of types, which puts Ok behind them at index 4.
  int ok = buttons[4];
  std::string pattern;
  while (DialogOpen()) {
    if (NextDialogEvent() != kEventButton) continue;
    int pushed = PushedButton();
    // Ok without a type falls through to the loop, matches none of the four and is ignored.
    if (pushed == ok && !pattern.empty()) break;
    for (size_t i = 0; i < 4; ++i) {
      if (pushed != buttons[i]) continue;
      pattern = types[i].pattern;
      ShowSelection(types[i].chosen);
    }
  }
  CloseWindow();
  // Drawn once for the whole search; redrawing it on each pass would wipe the files listed so far.
  DrawFilesPanel();
  return pattern;
}

// Copies the chosen file into the temp directory and lists it; how the
// upload goes on.
Pass ShuffleFile(Search& s, const std::string& name) {
  std::string directory = GetCurrentDir("");
  // At the root the directory is "\" itself.
  std::string source = GetCurrentDrive() + ":" + directory + (directory == "\\" ? "" : "\\") + name;
  // Only the name is kept, so files of one name from two directories share a single target.
  std::string target = kTempDirectory + name;
  int bg = -kGrey, fg = kLightGreen;
  // The copy goes ahead without its message window, but shown must then guard CloseWindow, which
  // would otherwise have no window of this function to close.
  bool shown = Blankwin(2, 2, 10, 40, bg, fg, kDoubleLine, kDarkGrey, 0, kModal) > 0;
  if (shown) {
    WindowPrint(2, 2, kRed, "Shuffling file to Temp directory");
    WindowPrint(3, 2, kRed, "files will be deleted from temp when uploded");
  }
  int copiedBefore = 0, result = 0;
  // Has to be asked before the copy: afterwards a target left by an earlier choice could not be
  // told from a half-written new one, and a failed copy would delete it.
  DiskFileExists(target, copiedBefore);
  DiskCopyFile(source, target, result);
  if (shown) CloseWindow();
  if (result != 0) {
    // A half-written new copy is not sent.
    int exists = 0;
    DiskFileExists(target, exists);
    if (exists != 0 && copiedBefore == 0) DosDelete(target);
    Notice("Copy Failed", {source, "could not be copied to " + kTempDirectory + ":",
                           DosCopyFailure(result) + ".", "It is not among the files to send."});
    return Pass::kAgain;
  }
  // Reached only after a good copy, so a failed one takes no row and does not count towards the
  // 16.
  ListInPanel(++s.fileRow, source);
  // Drive C holds the temp directory. Below 1,000,000 free bytes the upload starts with what has
  // been gathered, and the -1 of a failed query is below that too.
  if (DiskFreeSpace("C") < kLowSpace) return Pass::kLaunch;
  if (s.protocol == kXmodem) return Pass::kLaunch;  // one file a transfer
  if (s.fileRow == kLastFileRow) return Pass::kLaunch;
  return Pass::kAgain;
}

// "File Selected" over the selector: Ok copies the file, Change goes back.
Pass ConfirmFile(Search& s, int selector, const std::string& name) {
  if (Kit.MouseActive) HideMouse();
  int bg = -kLightRed, fg = kLightGreen;
  int handle = Blankwin(5, 22, 15, 50, bg, fg, kDoubleLine, kGrey, 0, kModalWithShadow);
  if (handle < 0) StopOnWindowError("error #", handle);
  if (Kit.MouseActive) ShowMouse();
  int ok = NewButton(7, 7, 4, "Ok", kBlue, kCyan, 1);
  int change = NewButton(7, 12, 8, "Change", kBlue, kCyan, 1);
  WindowPrint(2, 3, kRed, name);
  WindowHLine(6, kDoubleLine);
  WindowTitle("File Selected", kRed, kWhite);
  ParkCursor();
  while (DialogOpen()) {
    if (NextDialogEvent() != kEventButton) continue;
    int pushed = PushedButton();
    if (pushed == change) {
      CloseWindow();
      CloseWindow();  // the selector: the next pass opens it again
      return Pass::kAgain;
    }
    if (pushed != ok) continue;
    // Set on Ok before the copy is tried and not reset later, so the temp directory is emptied
    // even when the user cancels in a later pass.
    s.filesCopied = true;
    CloseWindow();
    // Makes the selector current again so that the next CloseWindow closes it; both windows are
    // gone before the copy starts.
    NewFocusWindow(selector);
    CloseWindow();
    return ShuffleFile(s, name);
  }
  return Pass::kAgain;
}

// One pass of "UPLOAD FILE SELECTOR".
Pass SelectorPass(Search& s) {
  // Read afresh on each pass, since ChangeDrive may have moved to another drive in between.
  TextList lines = BuildFileList(s.pattern);
  MouseHide();
  int bg = -kGrey, fg = kLightGreen;
  int selector = OpenScrollWindow(2, 2, 42, 30, bg, fg, kDoubleLine, kDarkGrey, lines, 4, 2, 32, 20,
                                  0, kModal);
  if (selector < 0) StopOnWindowError("error #", selector);
  int info = NewButton(35, 1, 8, "Info", kWhite, kRed, 1);
  int cancel = NewButton(37, 1, 8, "Cancel", kWhite, kRed, 1);
  int uplode = NewButton(37, 11, 8, "Uplode", kWhite, kRed, 1);
  int changeDrive = NewButton(39, 1, 13, "ChangeDrive", kWhite, kRed, 1);
  WindowHLine(33, kDoubleLine);
  WindowHLine(3, kDoubleLine);
  WindowTitle("UPLOAD FILE SELECTOR", kRed, kWhite);
  WindowPrint(3, 2, kWhite, "DOUBLE CLICK ON FILE");
  if (Kit.MouseActive) ShowMouse();
  ShowPath();
  ParkCursor();
  MouseShow();
  while (DialogOpen()) {
    int event = NextDialogEvent();
    if (event == kEventLineChosen) {
      std::string chosen = TrimLeadingBlanks(ChosenLineText());
      if (chosen.empty()) continue;  // the line of an empty directory
      if (chosen[0] != kDirectoryMark) {
        // A file chosen here would be its own copy target, source and target being the same path.
        if (InTempDirectory()) {
          Notice("Temp Directory", {"This file is in the temp directory " + kTempDirectory + ".",
                                    "Choose it where it came from."});
          continue;
        }
        return ConfirmFile(s, selector, Trimmed(chosen));
      }
      std::string directory = chosen.substr(1);
      // "." leads to the root instead of staying put; ".." and plain names go to DOS as they are.
      ChangeDir(directory == "." ? "\\" : directory);
      ShowPath();
      ParkCursor();
      // A change of directory stays within the pass: the window remains open and only its path
      // rows and lines are renewed.
      RefreshScrollText(BuildFileList(s.pattern));
      continue;
    }
    if (event != kEventButton) continue;
    int pushed = PushedButton();
    if (pushed == info) {
      ShowInformationWindow(SearchSelectorInformationWindow());
    } else if (pushed == cancel || pushed == uplode) {
      CloseWindow();
      // After a cancel, filesCopied still reports earlier copies to the caller.
      return pushed == cancel ? Pass::kCancel : Pass::kLaunch;
    } else if (pushed == changeDrive) {
      // The selector closes before the drive window opens, and kAgain rebuilds it for the drive
      // that is current then, also after Cancel.
      CloseWindow();
      AskDrive();
      return Pass::kAgain;
    }
  }
  // A dialog that ends without one of its buttons counts as a cancel.
  return Pass::kCancel;
}
}  // namespace

TextList BuildFileList(const std::string& pattern) {
  TextList entries;
  std::vector<std::string> kept;
  // The negative answers for nothing found or a failure skip the block and end in the single empty
  // line.
  if (ReadDirectory(3, "*.*", entries) >= 1) {
    // Stays empty for "*.*", which lets every name through. The comparison is exact and in
    // capitals, as DOS gives short names, and looks at three characters without the dot:
    // "GAME.ZIP" passes for "ZIP".
    std::string filter;
    if (pattern == "*.zip") filter = "ZIP";
    if (pattern == "*.lzh") filter = "LZH";
    if (pattern == "*.arc") filter = "ARC";
    for (int i = entries.LBound(); i <= entries.UBound(); ++i) {
      const std::string& entry = entries(i);
      if (entry.empty()) continue;
      // Unsigned, so that a byte above 127 does not turn negative. Values 1 to 15 are dropped: an
      // archived file has 32 and is listed, while one with only the hidden bit has 2 and is not.
      uint8_t attribute = static_cast<uint8_t>(entry[0]);
      if (attribute == 16) {
        kept.push_back(entry);  // the attribute is the directory mark
      } else if (attribute == 0 || attribute > 16) {
        std::string name = entry.substr(1);
        if (filter.empty() || (name.size() >= 3 && name.compare(name.size() - 3, 3, filter) == 0))
          kept.push_back(name);
      }
    }
  }
  if (kept.empty()) kept.push_back("");
  // Byte order; the mark sorts directories first.
  for (bool swapped = true; swapped;) {
    swapped = false;
    // Writing i + 1 < size avoids size - 1, which would wrap for an empty list. The strict
    // comparison below leaves equal names alone, so the passes come to an end.
    for (size_t i = 0; i + 1 < kept.size(); ++i)
      if (kept[i + 1] < kept[i]) {
        std::swap(kept[i], kept[i + 1]);
        swapped = true;
      }
  }
  return MakeTextList(kept);
}

PathAnswer AskUploadPath(std::string& path) {
  // Each try builds the window anew with an empty field; a path that was not found is not offered
  // again.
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
    // OK on a blank field leaves typed empty, so the same window goes on waiting.
    while (DialogOpen() && typed.empty()) {
      if (NextDialogEvent() != kEventButton) continue;
      int pushed = PushedButton();
      if (pushed == ok) {
        typed = Trimmed(Kit.ControlText[static_cast<size_t>(field)]);
      } else if (pushed == search || pushed == cancel) {
        CloseWindow();
        return pushed == search ? PathAnswer::kSearch : PathAnswer::kCancel;
      } else if (pushed == info) {
        ShowInformationWindow(SearchPathInformationWindow());
      }
    }
    CloseWindow();
    int exists = 0;
    // The test opens the file, so a pattern such as *.* is turned down like a missing name.
    DiskFileExists(typed, exists);
    if (exists != 0) {
      path = typed;
      return PathAnswer::kTyped;
    }
    FileNotFound();
  }
}

UploadChoice ChooseUploadFiles(int16_t protocol) {
  UploadChoice choice;
  std::string path;
  switch (AskUploadPath(path)) {
    case PathAnswer::kTyped:
      choice.outcome = UploadOutcome::kTypedPath;
      choice.path = path;
      return choice;
    case PathAnswer::kCancel:
      // The outcome is still the kCancelled it started with, and filesCopied is false.
      return choice;
    case PathAnswer::kSearch:
      break;
  }
  // Lives outside the passes so that the row count and the copied flag survive each reopening of
  // the selector.
  Search s;
  s.protocol = protocol;
  s.pattern = AskFileType();
  Pass pass = Pass::kAgain;
  while (pass == Pass::kAgain) pass = SelectorPass(s);
  choice.outcome = pass == Pass::kLaunch ? UploadOutcome::kLaunch : UploadOutcome::kCancelled;
  choice.filesCopied = s.filesCopied;
  return choice;
}
