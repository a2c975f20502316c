// Every subsystem's module state back to a fresh start: what the start-up
// does first and the tests do around each case. What is open (the serial
// port, the capture file) is closed and every hook detached.
#pragma once

void ResetSystemState();
