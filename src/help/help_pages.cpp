/*
 * Builds a help page from two sources and shows it in a window of its own. The first line comes
 * from the entry, the others from the compiled-in text, which is parsed once, when the first page
 * is asked for, into a map keyed by caption. ShowHelpPage runs the steps in order: open the
 * window, print the lines, wait for the close event, close. Printing and closing act on the
 * current window, so the opening has to succeed first.
 */
#include "help/help_pages.h"

#include <map>
#include <sstream>

#include "core/dialog_loop.h"
#include "core/screen_routines.h"
#include "help/help_pages_text.h"
#include "platform/video.h"
#include "winkit/windows.h"

// The caption is both the button's label and, without its trailing blanks, the key of the page's
// resource lines: "Cont " looks up [Cont]. Case counts, so a renamed caption needs the same change
// in the resource's heading.
const std::array<HelpEntry, 24> HelpEntries = {{
    {"Quit", "Exit the Program", "Quit Help", 6, "This is the quit option on the Terminal Screen"},
    {"Pause", "Pauses input from the remote", "Pause Help", 6,
     "This is the Pause option on the Terminal Screen"},
    {"Cont ", "Turns off the pause function", "CONT  Help", 5,
     "This is the Continue option on the Terminal Screen"},
    {"CapOn", "Turns on the Screen Capture", "CapOn Help", 8,
     "This is the Capture On option on the Terminal Screen"},
    {"CapOf", "Turns off the Screen Capture", "CapOff Help", 2,
     "This is the Capoff  option on the Terminal Screen"},
    {"Setup", "Change the modem setup ", "Setup   Help", 12,
     "This is the Setup    option on the Terminal Screen"},
    {"Dial ", "Enter the Dialing Directory", "Dial  Help", 4,
     "This is the Dialer    option on the Terminal Screen"},
    {"Shell", "Shell to DOS             ", "Shell Help", 4,
     "This is the Shell to Dos  option on the Terminal Screen"},
    {"AnPh ", "Answer phone (ATA) ", "AnPh  Help", 2,
     "This is the Answer Phone option on the Terminal Screen"},
    {"UP ", "Uplode files ", "UP    Help", 4,
     "This is the Upload files  option on the Terminal Screen"},
    {"Down", "Download files ", "Down Help", 7,
     "This is the Downlode  option on the Terminal Screen"},
    {"Baud", "Change the baud rate on the fly", "Baud   Help", 5,
     "This is the Baud Rate Change  option on the Terminal Screen"},
    {"Hangup", "Hang up phone (immediate)", "Hangup  Help", 5,
     "This is the Hangup option on the Terminal Screen"},
    {"PrON ", "Turns on Printer Capture    ", "PrOn      Help", 5,
     "This is the Printer On  option on the Terminal Screen"},
    {"PrOf ", "Turns off Printer Capture   ", "PrOf  Help", 2,
     "This is the Printer Off          option on the Terminal Screen"},
    {"MsOn ", "Turns on Mouse screen Capture", "MsOn     Help", 8,
     "This is the Mouse screen on   option on the Terminal Screen"},
    {"MsOff", "Turns off the Mouse  Capture", "MsOff  Help", 3,
     "This is the Mouse Screen Off option on the Terminal Screen"},
    {"Info ", "This screen            ", "Info  Help", 2,
     "This is the Main Help Info option on the Terminal Screen"},
    {"Name ", "Send your name", "Name   Help", 2,
     "This is the Name          option on the Terminal Screen"},
    {"Pasw ", "Send your password", "Pasw  Help", 3,
     "This is the Password    option on the Terminal Screen"},
    {"BaSp ", "Backspace", "BaSp  Help", 3, "This is the Backspace option on the Terminal Screen"},
    {"ESC", "Escape Key (send)  ", "ESC   Help", 3,
     "This is the EScape Key          option on the Terminal Screen"},
    {"ENTR", "Enter Key ", "ENTR   Help", 2,
     "This is the Enter Key  option on the Terminal Screen"},
    {"CLS ", "Clears Terminal Screen", "CLS    Help", 2,
     "This is the Clearscreen option on the Terminal Screen"},
}};

namespace {
// Row 1 holds the closing hint. The longest page, Setup with at most 12 lines, ends at row 14 of a
// window 18 rows high.
constexpr int kFirstLineRow = 3;

struct State {
  // The resource's lines by the caption of their page, read on first use.
  std::map<std::string, std::vector<std::string>> resourceLines;
  bool resourceRead = false;
} g;

std::string WithoutTrailingBlanks(std::string text) {
  // For a text of blanks alone the search gives npos, and npos + 1 wraps to 0, so the whole text
  // is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// help_pages.txt: a line "[caption]" starts a page's lines; blank lines and
// lines starting with '#' are left out.
void ReadResource() {
  std::istringstream in(HelpPagesText);
  std::vector<std::string>* page = nullptr;
  for (std::string line; std::getline(in, line);) {
    // A carriage return left at the end would hide the ']' of a heading and make a blank line look
    // filled.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // A heading met twice adds to the same page. Lines before the first heading belong to no page
    // and are dropped.
    if (line.front() == '[' && line.back() == ']')
      page = &g.resourceLines[line.substr(1, line.size() - 2)];
    else if (page)
      page->push_back(line);
  }
  // A second pass would append each line again to the page that already holds it.
  g.resourceRead = true;
}
}  // namespace

std::vector<std::string> HelpPageLines(const HelpEntry& entry) {
  if (!g.resourceRead) ReadResource();
  std::vector<std::string> lines{entry.FirstLine};
  // A caption without a heading gets an empty list here, which leaves the page with its first line
  // alone.
  const std::vector<std::string>& more = g.resourceLines[WithoutTrailingBlanks(entry.Caption)];
  // LineCount includes the first line: Quit, with 6, takes at most 5 lines from the resource, and
  // further ones are left out.
  for (size_t i = 0; i < more.size() && lines.size() < static_cast<size_t>(entry.LineCount); ++i)
    lines.push_back(more[i]);
  return lines;
}

int ShowHelpWindow(const std::string& title) {
  int bg = -kGrey, fg = 0;
  int handle = Blankwin(31, 1, 48, 80, bg, fg, 2, kBlue, 1, -2);
  if (handle < 0) return handle;
  WindowPrint(1, 2, kLightRed, "Double Click on close icon ( blue box left corner) to exit");
  WindowTitle(title, kRed, kWhite);
  return handle;
}

void WaitHelpClose() {
  ParkCursor();
  WaitForDialogEvent(kEventCancel);
  CloseWindow();
}

void ShowHelpPage(const HelpEntry& entry) {
  // Without its window the wait would close the window below instead.
  if (ShowHelpWindow(entry.Title) < 0) return;
  int row = kFirstLineRow;
  for (const std::string& line : HelpPageLines(entry)) WindowPrint(row++, 1, kBlue, line);
  WaitHelpClose();
}
