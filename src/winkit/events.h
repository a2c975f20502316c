// The kit's event loop, push buttons, the keyboard focus and the tick delay.
//
// Event codes: 1 cancel, 2 line chosen (SelectedLine of the current window),
// 3 button pushed (FocusControl of the current window). Key codes: a
// character's code, or minus the scan code of an extended key.
#pragma once
#include <string>

// Creates a push button at (row, col) of the current window and draws it.
// Returns its control number, or -3 caption wider than the button, -5 fg,
// -6 bg, -7 shadow not 0 or 1, -1 does not fit the frame, -4 no free slot.
int NewButton(int row, int col, int width, const std::string& caption, int fg, int bg, int shadow);
// Polls the mouse and the keyboard for the current window until something
// happens that the dialog must act on; returns the current window's handle.
int GetEvent(int& event);
// Waits for the next change of the BIOS tick counter, then ticks more.
void TickDelay(int ticks);

// Used inside the kit.
void DrawButton(int control);
void DrawCaption(int control, int normal);
void PushButtonDown(int control);
// Moves the focus to the next (+1) or previous (-1) control of the current
// window; answers the exit key of the field edit it starts, else 0.
int MoveFocus(int direction);
// The kit's keyboard flush: reads and drops waiting keys, pausing after
// every 14 so that a held-down key is drained until it is released.
void DrainKeyboard();
// The key code of a key as InKey gives it (0 for none).
int KeyCode(const std::string& key);
