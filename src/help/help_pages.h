// The help pages: one small window per command of the button bar, opened
// from the main information window over its lower part. Each page is a
// title and numbered lines; the first line is fixed here, the others come
// from the text resource help_pages.txt.
#pragma once
#include <array>
#include <string>
#include <vector>

struct HelpEntry {
  const char* Caption;      // the main information window's button
  const char* Description;  // printed beside the button
  const char* Title;        // of the help page
  int LineCount;
  const char* FirstLine;
};

// The 24 commands: the left column of the main information window from top
// to bottom, then the right column.
extern const std::array<HelpEntry, 24> HelpEntries;

// The page's lines: the first line, then its lines of the text resource.
std::vector<std::string> HelpPageLines(const HelpEntry& entry);

// Opens the page's window (rows 31 to 48, with a close box) with its title;
// answers the kit's handle or error code.
int ShowHelpWindow(const std::string& title);
// Waits for the close box (a double click) or Esc, then closes the page.
void WaitHelpClose();
// The whole page: the window, its lines and the wait.
void ShowHelpPage(const HelpEntry& entry);
