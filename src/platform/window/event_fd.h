// Internal: the descriptor on which the window's events arrive (the X
// server's connection), apart from everything else: X11's headers define
// names of their own.
#pragma once
#include <SDL2/SDL.h>

// -1 when the video driver has none to offer.
int EventDescriptor(SDL_Window* window);
// Whether events came in that the X library has read but SDL not yet taken
// (they do not show on the descriptor). Costs no round trip to the server.
bool EventsReadAlready(SDL_Window* window);
