// The screen saver: after 300 idle seconds the status tick blanks the screen
// and a small box with the time jumps to a new place about once a second,
// until a key, a left click or a mouse movement brings the screen back.
#pragma once

// Runs until the user acts, then puts the screen back exactly as it was and
// returns with the idle count at 0. The key that ends it is consumed. The
// saver keeps a save area of its own, so a dialog's copy on page 1 survives.
void ScreenSaver();
// Erases the box at its place, draws it at a new random place with the time
// and the maker's name.
void MoveSaverBox();
// The framed, blank-filled box in that colour on black, "Screen Saver" in
// its top edge.
void SaverBox(int top, int left, int bottom, int right, int colour);
