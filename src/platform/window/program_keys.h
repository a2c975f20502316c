// Internal: SDL's keys for an outside program on the window's
// pseudo-terminal, as an xterm sends them (through libvterm, which knows the
// modes the program set).
#pragma once
#include <SDL2/SDL.h>

#include "platform/window/program_screen.h"

// A key pressed: true when it was sent, false when its text input will
// give it.
bool ProgramKeyPress(ProgramScreen& screen, SDL_Keycode sym, uint16_t mod);
void ProgramTextInput(ProgramScreen& screen, const char* utf8);
