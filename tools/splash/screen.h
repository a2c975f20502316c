// The user's terminal while a splash picture shows: its size, the alternate
// screen, raw key input, and giving all of it back however the program ends.
#pragma once
#include <string>

#include "canvas.h"

struct TerminalSize {
  int columns = 80, rows = 24;
};

// Size of the terminal on standard output; 80x24 when it has none.
TerminalSize QueryTerminalSize();
// 24-bit colour when COLORTERM says so, else the 256-colour palette.
bool TruecolourWanted();

// The picture as half-block cells (upper half foreground, lower half
// background), every cell addressed, at the given brightness (0..1).
std::string EncodeFrame(const Canvas& canvas, double brightness, bool truecolour);

// Alternate screen, hidden cursor, keys without echo or line editing; signals
// that end the program give the terminal back first.
void TerminalTakeOver();
// Undoes TerminalTakeOver; safe to call twice.
void TerminalGiveBack();
void WriteToTerminal(const std::string& bytes);
// True when keys can be read (standard input is a terminal in raw mode).
bool TerminalHasKeys();

enum class WaitResult { kTimeout, kKey, kResized, kStopped };
// Waits up to millis (-1: no limit) for a key, a size change or a signal that
// ends the program. A key is read with whatever follows it (escape sequences).
WaitResult WaitForInput(int millis);
// The signal that asked the program to end, 0 for none.
int StopSignal();
