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
// The descriptor that becomes readable when events come (-1: none, then
// HostWindowTimeoutMillis keeps the sleeps short).
int HostWindowInputFd();
// Milliseconds until the picture changes by itself (blinking, a notice), -1
// for never.
int HostWindowTimeoutMillis();
// Draws what changed, at most 60 frames a second unless forced.
void HostWindowRender(bool force);
// While a program runs the window is only kept drawn: events other than
// its own are dropped, and Ctrl-C in the terminal it was started from is
// the program's.
void HostWindowProgramRunning(bool running);
void HostWindowKeepAlive();
void HostWindowBell();
bool HostWindowHasMouse();
