// The red window in which the printer and the capture file report trouble:
// lines from row 4 at column 3 in bright white, then a key closes it.
#pragma once
#include <string>
#include <vector>

// Lines for rows 4, 5, 6 ... (an empty one leaves its row blank). A toggle
// code other than 0 recolours the captions of its pair while the window
// shows. Keys typed before it opened are dropped; the key that closes it is
// consumed.
void ShowErrorWindow(const std::vector<std::string>& lines, int toggleCode = 0);
