/*
 * Turns characters and attributes into a buffer of one colour number per byte, repainting just the
 * cells that look different from last time. Update works out each cell's Look, packs it into a key
 * and compares it with the one kept in drawn_; a changed cell is painted from the 8x8 font and
 * widens its row's rectangle. Pixels, keys and the size they were drawn for carry over between
 * calls.
 */
#include "platform/console/picture.h"

#include <algorithm>
#include <cstring>

#include "platform/console/font8x8.h"

namespace {
// What a cell shows, as one number: character, colours, underline, cursor.
struct Look {
  uint8_t ch, fg, bg;
  bool underline = false, cursor = false;
  uint8_t cursorFirst = 0, cursorLast = 0;
  // Colours must stay below 16 and cursor lines below 32, or the packed fields would overlap. 'A'
  // (0x41) in colour 7 on 1 gives 0x80001741.
  uint32_t Key() const {
    return ch | fg << 8 | bg << 12 | (underline ? 1u << 16 : 0) | (cursor ? 1u << 17 : 0) |
           static_cast<uint32_t>(cursorFirst) << 18 | static_cast<uint32_t>(cursorLast) << 23 |
           1u << 31;  // never the key of a cell not drawn yet
  }
};

// Monochrome attributes as the MDA shows them, in greys.
void MonoColours(uint8_t attr, Look& look) {
  bool bright = attr & 0x08;
  // The mask drops intensity and bit 7, so 0x70 and 0xF8 both come out black on grey.
  if ((attr & 0x77) == 0x70) {
    look.fg = 0;
    look.bg = 7;
  } else if ((attr & 0x77) == 0x00) {
    look.fg = look.bg = 0;
  } else {
    look.fg = bright ? 15 : 7;
    look.bg = 0;
    look.underline = (attr & 0x07) == 0x01;
  }
}
}  // namespace

void Picture::Update(const ScreenImage& image, bool blinkShown, bool cursorShown,
                     std::vector<PixelRect>& changed) {
  int rows = std::clamp(image.rows, 1, kScreenRows);
  int columns = std::clamp(image.columns, 1, kScreenColumns);
  if (!valid_ || rows != rows_ || columns != columns_) {
    // The index into drawn_ depends on the column count, so old keys mean nothing at a new size.
    // The pixels are cleared too because cells may not fill the picture: 43 rows of 9 lines cover
    // 387 of 400.
    std::memset(pixels_, 0, sizeof pixels_);
    std::memset(drawn_, 0, sizeof drawn_);
    rows_ = rows;
    columns_ = columns;
    valid_ = true;
    changed.push_back({0, 0, kPictureWidth, kPictureHeight});
  }
  const int cellWidth = kPictureWidth / columns, cellHeight = kPictureHeight / rows;
  const int charHeight = image.charHeight > 0 ? image.charHeight : cellHeight;
  bool blinks = false;
  bool cursorVisible = image.cursor != CursorShape::kHidden;
  for (int r = 0; r < rows; ++r) {
    int first = -1, last = -1;
    for (int c = 0; c < columns; ++c) {
      int i = r * columns + c;
      uint8_t ch = image.cells[2 * i], attr = image.cells[2 * i + 1];
      Look look{ch, static_cast<uint8_t>(attr & 0x0F), static_cast<uint8_t>(attr >> 4)};
      if (image.mono) MonoColours(attr, look);
      if (image.blink && (attr & 0x80)) {
        // Here bit 7 means blinking, not a bright background: 0x9E gives background 9, masked to
        // 1.
        if (!image.mono) look.bg &= 7;
        blinks = true;
        if (!blinkShown) look.fg = look.bg;
      }
      if (cursorVisible && r == image.cursorRow && c == image.cursorColumn) {
        // Set in the cursor's dark phase too, so Blinks() does not flip with the phase.
        blinks = true;
        look.cursor = cursorShown;
        look.cursorFirst = static_cast<uint8_t>(image.cursorFirst);
        look.cursorLast = static_cast<uint8_t>(image.cursorLast);
      }
      uint32_t key = look.Key();
      if (drawn_[i] == key) continue;
      drawn_[i] = key;
      if (first < 0) first = c;
      last = c;
      const uint8_t* glyph = Glyph8x8(ch);
      for (int y = 0; y < cellHeight; ++y) {
        uint8_t bits = glyph[cellHeight == 8 ? y : y * 8 / cellHeight];
        if (look.underline && y == cellHeight - 1) bits = 0xFF;
        int line = y * charHeight / cellHeight;
        if (look.cursor && line >= look.cursorFirst && line <= look.cursorLast) bits = 0xFF;
        uint8_t* out = pixels_ + (r * cellHeight + y) * kPictureWidth + c * cellWidth;
        if (cellWidth == 8) {  // 80 columns: a pixel of the glyph each
          for (int x = 0; x < 8; ++x) out[x] = (bits & (0x80 >> x)) ? look.fg : look.bg;
        } else {
          for (int x = 0; x < cellWidth; ++x)
            out[x] = (bits & (0x80 >> (x * 8 / cellWidth))) ? look.fg : look.bg;
        }
      }
    }
    // The rectangle includes unchanged cells in between: changes in columns 3 and 10 of 80 give x
    // 24, width 64.
    if (first >= 0)
      changed.push_back(
          {first * cellWidth, r * cellHeight, (last - first + 1) * cellWidth, cellHeight});
  }
  blinks_ = blinks;
}
