// Inside the interpreter: what its two parts call of each other. ansi.cpp
// keeps the terminal window (cursor, attribute, cells), runs the parser's
// table (parser_table.h) and does the ANSI sequences; avatar.cpp the AVATAR
// commands and their repeats.
#pragma once
#include <cstddef>
#include <cstdint>

#include "emulation/parser_table.h"

// --- ansi.cpp ---

// One byte through the parser's table, as if received (a repeat gives its
// pattern on this way), and one byte as the ground state takes it.
void InterpretByte(uint8_t byte, const int16_t& capture, const int16_t& printer);
void GroundByte(uint8_t byte, const int16_t& capture, const int16_t& printer);
// The state the parser is in.
parser::State ParserState();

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

// ^Y (25) in the ground state: the character and its count follow as
// arguments.
void AvatarBeginRepeat();
// The code after ^V. True when argument bytes follow; otherwise the command
// has run, or the code was unknown and has been taken as in the ground state.
bool AvatarCode(uint8_t code, const int16_t& capture, const int16_t& printer);
// An argument byte. True while more are wanted (the next stage of a pattern
// repeat included); otherwise the command has run and left the parser in
// the state that its bytes, a repeat's pattern, led to.
bool AvatarArgument(uint8_t byte);
bool AvatarInsertMode();
// No sequence, no insert mode, no repeat under way.
void AvatarReset();

// A repeat is giving its pattern on; what it does costs its budget (see
// kAnsiRepeatScreens), in cells.
bool InsideRepeat();
void ChargeRepeat(size_t cells);
