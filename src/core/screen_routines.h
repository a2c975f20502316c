// Small screen and keyboard routines that every part of the terminal uses.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Moves the text cursor out of the way and hides it; the terminal cursor
// shows again the next time the interpreter places it.
void ParkCursor();
// Reads and discards every key waiting in the keyboard buffer; returns when
// none is left.
void FlushKeyboard();
// Puts (width - length) / 2 blanks in front of the text, rounded to the
// nearest integer with halves to the even neighbour; nothing when that is 0
// or less.
void CentreText(std::string& text, int width);
// A filled double-line box in fg/bg.
void DrawButtonBox(int top, int left, int bottom, int right, int foreground, int background);
// Page 0 of video memory to page 1 and back: the save area for dialogs that
// cover the whole screen. Neither touches the cursor or the mouse pointer.
void SaveScreen();
void RestoreScreen();
// The same into a save area of the caller's, for a routine that may run while
// a dialog keeps its own copy on page 1.
void SaveScreenTo(std::vector<uint8_t>& area);
void RestoreScreenFrom(const std::vector<uint8_t>& area);
