// Internal: the 16 colours of the VGA's text modes.
#pragma once
#include <cstdint>

struct Rgb {
  uint8_t r, g, b;
};
// Levels 0x00, 0xAA, 0x55 and 0xFF, with brown (6) as 0xAA5500.
extern const Rgb kVgaPalette[16];
