// Internal: the window host. The displayed page drawn in a window of its own
// (SDL2) as the VGA shows it, 640x400 scaled by whole numbers; SDL's keys
// and mouse turned into the BIOS keys and the mouse driver's state.
#pragma once
#include <string>

#include "platform/settings.h"

// Whether a window can be opened here (a display to open it on).
bool HostWindowAvailable();
// Opens the window. False with a message when SDL cannot open one.
bool HostWindowStart(const Settings& settings, std::string& error);
// Closes it. exitCode: how the program ends; after a failed start the
// window stays until a key, a click or its close button, so that the
// message on it can be read.
void HostWindowStop(int exitCode);
// Takes the events that are waiting (never blocks): keys, the mouse, the
// window's own (resize, close, exposed).
void HostWindowPoll();
// The descriptor that becomes readable when events come (the window's
// thread hands them over).
int HostWindowInputFd();
// Milliseconds until the screen changes by itself (a notice ends; the
// window's thread blinks on its own), -1 for never.
int HostWindowTimeoutMillis();
// Hands the screen to the window's thread when it changed, at most 60 times
// a second unless forced; the thread draws at most 60 frames a second.
void HostWindowRender(bool force);
// While an outside program runs the window is its terminal: a
// pseudo-terminal of 80x50 whose screen the window shows from the
// program's first output on, and whose keys and mouse are the window's.
// Begin answers the terminal for the program (-1 when none can be had:
// the program then runs on the terminal the window was started from, whose
// Ctrl-C is the program's, and KeepAlive keeps the window drawn).
int HostWindowProgramBegin();
// One wait of the window beside the program: ends when something came
// (events, the program's output, doneFd readable) or a frame is due. A
// close of the window or an end signal hangs the program up.
void HostWindowProgramServe(int doneFd);
void HostWindowProgramEnd();
// Whether an end signal came (thread-safe: the program's wait asks).
bool HostWindowEnding();
void HostWindowKeepAlive();
void HostWindowBell();
bool HostWindowHasMouse();
