// Internal: the UART's speed and line format in termios terms.
#pragma once
#include <termios.h>

#include <cstdint>

// The standard speed nearest to bitsPerSecond (divisor 6 is 19200).
speed_t NearestSpeed(double bitsPerSecond);
int SpeedValue(speed_t speed);  // B9600 -> 9600
// Raw mode with the word length, parity and stop bits of an LCR value.
void SetRawLine(termios& t, double bitsPerSecond, uint8_t lcr);
