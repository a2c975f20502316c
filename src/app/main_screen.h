// The main screen and the main loop.
#pragma once
#include <cstdint>

// The title line, the button bar in the colours of the flags and the empty
// terminal window; the status line follows with the first tick.
void DrawMainScreen(int16_t captureOn, int16_t grabOn, int16_t printerOn, int16_t pauseOn);
// One pass: a key to the modem, receive flow control, one received byte to
// the interpreter, one mouse poll.
void MainLoopPass();
// Passes until the user confirmed Quit.
void MainLoop();
