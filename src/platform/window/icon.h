// Internal: the window's icon.
#pragma once
#include <SDL2/SDL.h>

void SetWindowIcon(SDL_Window* window);
