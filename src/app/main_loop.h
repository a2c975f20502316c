// The main loop: typed keys to the modem, flow control both ways, received
// bytes to the interpreter and the mouse poll of the button bar.
#pragma once

// One pass: a key to the modem (unless a remote XOFF holds them), receive
// flow control, one received byte to the interpreter, one mouse poll.
void MainLoopPass();
// No hold, no carrier seen (start-up and tests).
void ResetMainLoop();
// Passes until the user confirmed Quit.
void MainLoop();
