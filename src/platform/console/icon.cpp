/*
 * Renders a fixed 8x8 grid of text-mode cells into a square buffer holding one colour number per
 * byte. Each output pixel is mapped back through the scale to a cell and a bit of its glyph from
 * Glyph8x8, and the cell's attribute then supplies the colour. Nothing is cached, so every call
 * builds a fresh buffer.
 */
#include "platform/console/icon.h"

#include <cstddef>

#include "platform/console/font8x8.h"

namespace {
struct Cell {
  uint8_t ch, attr;
};
// Title line, a double-framed window with "CD", the button row and the
// status line, as on the main screen.
constexpr Cell kCells[kIconCells][kIconCells] = {
    {{' ', 0x9F},
     {' ', 0x9F},
     {'Z', 0x9F},
     {'V', 0x9F},
     {' ', 0x9F},
     {' ', 0x9F},
     {' ', 0x9F},
     {' ', 0x9F}},
    {{' ', 0x10},
     {0xC9, 0x1B},
     {0xCD, 0x1B},
     {0xCD, 0x1B},
     {0xCD, 0x1B},
     {0xCD, 0x1B},
     {0xBB, 0x1B},
     {' ', 0x10}},
    {{' ', 0x10},
     {0xBA, 0x1B},
     {' ', 0x1E},
     {'C', 0x1E},
     {'D', 0x1E},
     {' ', 0x1E},
     {0xBA, 0x1B},
     {' ', 0x10}},
    {{' ', 0x10},
     {0xBA, 0x1B},
     {' ', 0x1E},
     {0xB1, 0x1A},
     {0xB1, 0x1A},
     {' ', 0x1E},
     {0xBA, 0x1B},
     {' ', 0x10}},
    {{' ', 0x10},
     {0xC8, 0x1B},
     {0xCD, 0x1B},
     {0xCD, 0x1B},
     {0xCD, 0x1B},
     {0xCD, 0x1B},
     {0xBC, 0x1B},
     {' ', 0x10}},
    {{' ', 0x10},
     {' ', 0x10},
     {' ', 0x10},
     {' ', 0x10},
     {' ', 0x10},
     {' ', 0x10},
     {' ', 0x10},
     {' ', 0x10}},
    {{0xDC, 0x07},
     {0xDB, 0x07},
     {0xDC, 0x07},
     {' ', 0x00},
     {0xDC, 0x0C},
     {0xDB, 0x0C},
     {0xDC, 0x0C},
     {' ', 0x00}},
    {{0xFE, 0x4F},
     {' ', 0x4F},
     {' ', 0x4F},
     {' ', 0x4F},
     {' ', 0x4F},
     {' ', 0x4F},
     {0xFE, 0x4A},
     {' ', 0x4F}},
};
}  // namespace

std::vector<uint8_t> IconPixels(int scale) {
  int side = kIconCells * 8 * scale;
  std::vector<uint8_t> pixels(static_cast<size_t>(side) * side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      int px = x / scale, py = y / scale;
      // At scale 2, x = 37 gives px = 18: cell column 2, glyph column 2, mask 0x20.
      const Cell& cell = kCells[py / 8][px / 8];
      bool on = Glyph8x8(cell.ch)[py % 8] & (0x80 >> (px % 8));
      // The low nibble colours set bits and the high nibble clear ones. All four high bits count
      // as background, so 0x9F gives 15 on 9.
      pixels[static_cast<size_t>(y) * side + x] = on ? cell.attr & 0x0F : cell.attr >> 4;
    }
  }
  return pixels;
}
