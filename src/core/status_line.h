// The one-second status tick: the status line with port, speed, carrier and
// clock, the idle count and the screen saver. The timer event is only noted
// when due; the tick runs at step boundaries of the terminal's own code (the
// main loop and every dialog loop), never inside a window-kit call and
// never inside itself.
#pragma once
#include <string>

// Redraws the status line and counts one idle second; past 300 runs the
// screen saver.
void StatusTick();
// A step boundary: runs StatusTick when the timer event fell due since the
// last one, unless the tick is not attached yet or is running already.
void ServeStatusTick();
// Start-up attaches the tick once the port is set up; shutdown detaches it.
void AttachStatusTick(bool attached);
// Detached, with no saver (part of ResetTerminalState).
void ResetStatusLine();

// The screen saver, run inside the tick after 300 idle seconds; it must set
// the idle count to 0. Without one set the count is only reset.
using ScreenSaverHook = void (*)();
void SetScreenSaverHook(ScreenSaverHook hook);

// The clock text of the status line: HH:MM:SS of the time of day, the
// seconds rounded up from 50 hundredths.
std::string StatusClockText(double secondsOfDay);
