// Screen grab: while MsOn is in force, holding the left button over a
// character sends it to the remote system, and row 43 offers a keyboard
// line of letters, digits and punctuation to click.
#pragma once
#include <cstdint>

inline constexpr int kKeyboardLineRow = 43;
// The keyboard line, exactly 80 characters.
inline constexpr const char* kKeyboardLine =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ     1234567890    !@#$%^&*()_    -+={}[]:;'<>?/\\|~`  ";

// With the left button down (the state of MouseGetState): resets the idle
// count, waits 4 ticks and sends the character of the cell under the
// pointer if its code is 34 to 124. The cell is read with the pointer
// hidden, so it is what the terminal wrote there.
void GrabCharacter(int left, int row, int column, int32_t& idleSeconds);
// Row 43 in 15/1: the keyboard line, or 80 blanks.
void KeyboardLineOn();
void KeyboardLineOff();
