// The resident mouse driver (INT 33h), reached through CallInterrupt(0x33) or
// MouseInterrupt. Functions: 0 reset, 1 show, 2 hide, 3 state, 4 set
// position, 5 press data, 6 release data, 7 column range, 8 row range, 0Ah
// text pointer, 0Bh motion counters, 1Bh sensitivity, 24h version.
//
// Positions are in driver units, 8 per text cell. The software text pointer
// is drawn into video memory as (cell AND screen mask) XOR cursor mask while
// the pointer is shown (show/hide nest: the pointer shows at level 0, reset
// leaves it at -1), and the cell is put back when it is hidden or moves.
//
// Without a driver (setting mouse=none, or a user terminal that reports no
// mouse) the INT 33h vector is 0000:0000 and the calls change nothing.
#pragma once
#include <cstdint>

#include "platform/interrupts.h"

void MouseInterrupt(Registers& regs);
bool MouseDriverLoaded();

// Input side: the pointer is over the 0-based cell (column, row) and the
// buttons are down as in the status word (bit 0 left, 1 right, 2 middle).
void MouseFeed(int column, int row, uint16_t buttons);

// (Re)loads or unloads the driver; version as "8.20".
void MouseDriverReset(bool present, int major = 8, int minor = 0x20);
