// Internal: SDL's key events as the BIOS keys (through the table both hosts
// share). Plain characters come as text input, the rest as key presses.
#pragma once
#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

enum class KeyPress {
  kKeys,       // the BIOS keys appended (maybe none)
  kCharacter,  // a character: its text input follows and gives it
};
// A key pressed: appends its BIOS keys, or tells that its text input will.
KeyPress DecodeKeyPress(SDL_Keycode sym, uint16_t mod, std::vector<std::string>& out);
// Alt-Enter: the window's own key (full screen), whoever has the keys.
bool IsFullScreenKey(SDL_Keycode sym, uint16_t mod);
// The characters of UTF-8 text.
std::vector<uint32_t> CodePointsOf(const char* utf8);
// Text input (UTF-8) as typed characters.
void DecodeTextInput(const char* utf8, std::vector<std::string>& out);
