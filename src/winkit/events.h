// The kit's event loop and the keyboard focus. Push buttons (buttons.h)
// and the tick delay (kit_input.h) come with it, as dialogs use them all.
//
// Event codes: 1 cancel, 2 line chosen (SelectedLine of the current window),
// 3 button pushed (FocusControl of the current window). Key codes: a
// character's code, or minus the scan code of an extended key.
#pragma once
#include "winkit/buttons.h"
#include "winkit/kit_input.h"

// Polls the mouse and the keyboard for the current window until something
// happens that the dialog must act on; returns the current window's handle.
int GetEvent(int& event);

// Used inside the kit.
// Moves the focus to the next (+1) or previous (-1) control of the current
// window; answers the exit key of the field edit it starts, else 0.
int MoveFocus(int direction);
