// Inside the interpreter: what its two parts call of each other. ansi.cpp
// keeps the terminal window (cursor, attribute, cells), the parser and the
// ANSI sequences; avatar.cpp the AVATAR commands and their repeats.
#pragma once
#include <cstddef>
#include <cstdint>

// --- ansi.cpp ---

// One byte through the parser, as if received (a repeat gives its pattern
// on this way), and one byte as the ground state takes it.
void InterpretByte(uint8_t byte, const int16_t& capture, const int16_t& printer);
void GroundByte(uint8_t byte, const int16_t& capture, const int16_t& printer);
// The parser is inside a sequence (AVATAR's included) or back in the ground
// state.
void SetInSequence(bool inSequence);

// Cells in the terminal window.
size_t WindowCells();
// Pulls a screen position into the window.
void ClampToWindow(int16_t& col, int16_t& row);

void SetAttribute(uint8_t attr);
// The cursor to a screen position, pulled into the window; the hardware
// cursor follows when the interpreter's call ends.
void MoveCursorTo(int16_t col, int16_t row);
void PutCellAt(int col, int row, uint8_t ch, uint8_t attr);
// The character at the cursor and the cursor one on, wrapping at the right
// edge and scrolling at the bottom; no echo, no insert mode.
void PutAndAdvance(uint8_t ch);
void ClearToEndOfLine();
void DeleteCell();

enum class ScrollDirection { kUp, kDown };
// A BIOS scroll over a 1-based rectangle; 0 lines blanks it.
void ScrollArea(ScrollDirection direction, int top, int left, int bottom, int right, uint8_t lines,
                uint8_t attr);

// --- avatar.cpp ---

// ^V (22) or ^Y (25) in the ground state: an AVATAR sequence begins.
void AvatarBegin(uint8_t introducer);
// A byte of the AVATAR sequence under way (AvatarPending).
void AvatarTake(uint8_t byte, const int16_t& capture, const int16_t& printer);
bool AvatarPending();
bool AvatarInsertMode();
// No sequence, no insert mode, no repeat under way.
void AvatarReset();

// A repeat is giving its pattern on; what it does costs its budget (see
// kAnsiRepeatScreens), in cells.
bool InsideRepeat();
void ChargeRepeat(size_t cells);
