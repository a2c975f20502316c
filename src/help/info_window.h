// The layout that every information window of a dialog shares: a window
// over rows 2 to 48 with a title, the text lines, dividers and one "Exit"
// button. It returns when Exit is pushed; keys typed before it opened are
// discarded.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct InfoLine {
  int16_t Row = 0, Column = 0;  // relative to the window's top-left corner
  int16_t Colour = 0;
  std::string Text;
};

struct InfoWindowText {
  std::string Title;
  std::vector<InfoLine> Lines;
  std::vector<int16_t> Dividers;  // double dividers besides rows 4 and 42
};

void ShowInformationWindow(const InfoWindowText& window);
// Prints the lines into the current window, each in its colour.
void PrintInfoLines(const std::vector<InfoLine>& lines);
