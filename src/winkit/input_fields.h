// One-line input fields inside a kit window. The text is read from
// ControlText of the field's control number after the dialog loop.
#pragma once
#include <string>

// Creates a field at (row, col) of the current window and draws it. A
// negative width makes a masked field (shown as "*"); |width| is written
// back, and a text longer than the field is cut, in the caller's variables
// too. Returns the control number, or -5 fg, -6 bg, -1 not strictly inside
// the frame, -4 no free slot.
int NewInputField(int row, int col, int& width, std::string& text, int fg, int bg);
// Edits the field until an exit key: Enter 13, Esc 27, Tab 9, Shift-Tab -15,
// Up -72, Down -80, Ctrl-PgUp -132 (a right or middle button, or a left
// press outside the field, counts as Esc). Returns the key; the text is kept
// in ControlText without trailing blanks, whichever key ended the edit.
int EditField(int control);
