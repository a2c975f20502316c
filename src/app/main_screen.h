// The main screen: title line, button bar, terminal window and keyboard line.
#pragma once
#include <cstdint>

// The title line, the button bar in the colours of the flags and the empty
// terminal window; the status line follows with the first tick.
void DrawMainScreen(int16_t captureOn, int16_t grabOn, int16_t printerOn, int16_t pauseOn);
