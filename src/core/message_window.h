// A small window that tells the user something went wrong and waits for OK.
#pragma once
#include <string>
#include <vector>

// White on red over rows 8 and down, columns 6 to 46: the title, the lines
// (up to 38 characters each) and OK under them. Only OK closes it; the
// window below is current again.
void ShowMessageWindow(const std::string& title, const std::vector<std::string>& lines);
