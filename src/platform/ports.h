// Port input and output: the UARTs (3F8h, 2F8h, 3E8h, 2E8h), the master
// interrupt controller (20h, 21h) and the CRT controller (3D4h/3D5h, 3B4h/3B5h).
// Unused ports read FFh and ignore writes.
#pragma once
#include <cstdint>

uint8_t InPortByte(uint16_t port);
void OutPortByte(uint16_t port, uint8_t value);
// A 16-bit output, one access: the low byte to port, the high byte to
// port + 1 (an index and its data register at once).
void OutPortWord(uint16_t port, uint16_t value);
