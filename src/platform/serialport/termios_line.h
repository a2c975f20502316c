// Internal: the UART's speed and line format in termios terms.
#pragma once
#include <termios.h>

#include <cstdint>

// The standard speed nearest to bitsPerSecond by ratio (divisor 6 is 19200,
// divisor 8, 14400, goes up to 19200 too).
speed_t NearestSpeed(double bitsPerSecond);
// Raw mode with the word length, parity and stop bits of an LCR value.
void SetRawLine(termios& t, double bitsPerSecond, uint8_t lcr);
