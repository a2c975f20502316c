// Internal: the window's own thread, which alone calls SDL's video and
// events: it opens the window, takes its events, scales the picture into it
// and waits while the X server copies each frame. The program's thread only
// hands over what the screen shows and takes the input events, so that
// drawing costs it next to nothing.
#pragma once
#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console/picture.h"
#include "platform/console/screen_image.h"

// Opens the window (the thread's own); false with SDL's message.
bool WindowThreadStart(bool aspect43, std::string& error);
// Closes the window and ends the thread.
void WindowThreadStop();

// Readable while input events wait; cheaper to ask: EventsWaiting.
int WindowThreadEventFd();
bool WindowThreadEventsWaiting();
// The events for the program's thread, in the order they came (the window's
// own are the thread's): keys, text, the mouse (its positions in the
// picture's 640x400 pixels), focus lost, the window's close.
void WindowThreadTakeEvents(std::vector<SDL_Event>& events);

// What the window shows from now on: the PC's screen (drawn as the VGA
// shows it, blinking on its own clock)...
void WindowThreadShowScreen(const ScreenImage& image);
// ...or an outside program's picture (0xRRGGBB, 640x400, row by row), of
// which `changed` covers what differs from the last one handed over.
void WindowThreadShowProgram(const uint32_t* rgb, const std::vector<PixelRect>& changed);
void WindowThreadFlash();
void WindowThreadHide();
