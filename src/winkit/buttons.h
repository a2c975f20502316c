// Push buttons in kit windows: a caption on a bar of its colours, with or
// without a shadow, drawn as pushed while it is clicked.
#pragma once
#include <string>

// Creates a push button at (row, col) of the current window and draws it.
// Returns its control number, or -3 caption wider than the button, -5 fg,
// -6 bg, -7 shadow not 0 or 1, -1 does not fit the frame, -4 no free slot.
int NewButton(int row, int col, int width, const std::string& caption, int fg, int bg, int shadow);

// Used inside the kit.
void DrawButton(int control);
// normal 1: the button's own colours; else reversed (the focus).
void DrawCaption(int control, int normal);
void PushButtonDown(int control);
