// Scroll text windows: a kit window with a list of lines in a text area, one
// highlighted (selected) line and, when the frame style is positive, a
// scroll bar in the right frame column. The kit keeps its own copy of the
// lines in a scroll-text store.
#pragma once
#include <string>
#include <vector>

#include "winkit/text_list.h"
#include "winkit/text_stores.h"

// Arguments as Blankwin's, with the lines (numbered from 1) and the text area
// relative to the window's top-left frame corner. Returns the handle, a
// Blankwin error, -10 bad text area, -11 no free store, -12 bad kind.
int OpenScrollWindow(int top, int left, int bottom, int right, int& bg, int& fg, int frameStyle,
                     int accent, const TextList& lines, int textTop, int textLeft, int textBottom,
                     int textRight, int closeBox, int kind);
// Replaces the current window's lines, shown from the top with line 1 selected.
void RefreshScrollText(const TextList& lines);
// mode 1: by n lines; 2: by a page of n lines; 3: to the first / last line.
void ScrollUp(int mode, int n);
void ScrollDown(int mode, int n);

// Shared with the event loop.
// The scroll keys of the current window; false when it has no scroll text
// or the key is not one of them.
bool ScrollWindowKey(int key);
// A left click at (row, col) on the scroll bar or a text line of the current
// window, with the press count and position the driver gave; false when the
// click is elsewhere. Sets event 2 for a line chosen by a double click.
bool ScrollWindowClick(int row, int col, int count, int x, int y, int& event);
