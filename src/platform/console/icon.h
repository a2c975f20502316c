// Internal: Clickdeck's icon, a little 80x50 screen of 8x8 cells drawn in
// the PC's font and colours: the window's icon and the package's.
#pragma once
#include <cstdint>
#include <vector>

constexpr int kIconCells = 8;  // cells across and down; 64x64 pixels
// VGA colour numbers, row by row, each pixel `scale` times.
std::vector<uint8_t> IconPixels(int scale);
