// Internal: the PC's 8x8 text font, all 256 glyphs of code page 437.
#pragma once
#include <cstdint>

// Eight rows, top first; bit 7 of a row is its leftmost pixel.
const uint8_t* Glyph8x8(uint8_t code);
