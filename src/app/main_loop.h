// The main loop: typed keys to the modem, flow control both ways, received
// bytes to the interpreter and the mouse poll of the button bar.
#pragma once
#include <cstdint>
#include <string>

// One pass: a key to the modem (unless a remote XOFF holds them; a key
// also ends a tune that plays), receive flow control, the carrier, one
// received byte to the interpreter (none while a tune plays), one mouse
// poll. What the transmit buffer has no room for is dropped, not waited
// for.
void MainLoopPass();
// The interpreter's replies (cursor reports): dropped while what waits to be
// sent has piled up (the remote does not read) and while a call that has
// gone is read to its end; sent otherwise.
void SendReply(const std::string& reply);
// No hold, no carrier seen (start-up and tests).
void ResetMainLoop();
// Passes until the user confirmed Quit.
void MainLoop();
