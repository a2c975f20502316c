// Internal: the display as the VGA shows it: 640x400 pixels of the 16
// colours, the characters in the 8x8 font (doubled in height for 25 rows),
// blinking as the attribute and the blink setting say and the cursor on the
// scan lines the CRT controller gives.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/console/screen_image.h"

constexpr int kPictureWidth = 640, kPictureHeight = 400;

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
};

class Picture {
 public:
  // The next Update draws every cell.
  void Invalidate() { valid_ = false; }
  // Draws the cells whose look changed since the last update and adds the
  // rectangles they cover to `changed` (one per row of cells). blinkShown:
  // blinking characters show now; cursorShown: the cursor's blink phase.
  void Update(const ScreenImage& image, bool blinkShown, bool cursorShown,
              std::vector<PixelRect>& changed);
  // Whether the picture changes with the blink phases (something blinks).
  bool Blinks() const { return blinks_; }
  // VGA colour numbers, row by row.
  const uint8_t* Pixels() const { return pixels_; }

 private:
  uint8_t pixels_[kPictureWidth * kPictureHeight] = {};
  uint32_t drawn_[kScreenRows * kScreenColumns] = {};  // the look of each cell
  int rows_ = 0, columns_ = 0;
  bool valid_ = false, blinks_ = false;
};
