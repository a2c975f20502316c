/*
 * Takes a snapshot of the display from the video state and video memory into a ScreenImage.
 * ScreenFromVideo copies the cells of the displayed page and then settles the cursor:
 * CursorScanLines checks and clips its lines, and CursorShapeFor reduces them to a shape.
 */
#include "platform/console/screen_image.h"

#include <algorithm>

#include "platform/lowmem.h"
#include "platform/machine/lowmem_internal.h"
#include "platform/video.h"

// On false, first and last are left untouched, so the caller must give them values itself.
bool CursorScanLines(bool visible, uint8_t start, uint8_t end, int charHeight, int& first,
                     int& last) {
  if (!visible || (start & 0x20)) return false;
  start &= 0x1F;
  end &= 0x1F;
  if (charHeight <= 0) charHeight = 16;
  if (start > end || start >= charHeight) return false;
  first = start;
  // An end beyond the cell is clipped: 6 to 13 in a cell of 8 lines becomes 6 to 7.
  last = std::min<int>(end, charHeight - 1);
  return true;
}

CursorShape CursorShapeFor(bool visible, uint8_t start, uint8_t end, int charHeight) {
  int first = 0, last = 0;
  if (!CursorScanLines(visible, start, end, charHeight, first, last)) return CursorShape::kHidden;
  if (charHeight <= 0) charHeight = 16;
  // Half the cell or more counts as a block: in 16 lines, 8 to 15 is a block and 13 to 14 an
  // underline.
  return (last - first + 1) * 2 >= charHeight ? CursorShape::kBlock : CursorShape::kUnderline;
}

void ScreenFromVideo(bool monoTerminal, ScreenImage& image) {
  DisplayState s = VideoDisplayState();
  image.blink = s.blink;
  image.mono = monoTerminal || s.mode == 7;
  bool text = s.mode <= 3 || s.mode == 7;
  if (!text) {
    image.rows = kScreenRows;
    image.columns = kScreenColumns;
    for (int i = 0; i < kScreenRows * kScreenColumns; ++i) {
      image.cells[2 * i] = ' ';
      image.cells[2 * i + 1] = 0x07;
    }
    image.cursor = CursorShape::kHidden;
    return;
  }
  image.rows = std::clamp(s.rows, 1, kScreenRows);
  image.columns = std::clamp(s.columns, 1, kScreenColumns);
  const uint8_t* memory = VideoMemory();
  for (int r = 0; r < image.rows; ++r) {
    // Steps by the mode's real width, not the clamped one, so a wider screen is cut at the right
    // instead of skewed.
    size_t from = s.pageStart + static_cast<size_t>(r) * s.columns * 2;
    for (int c = 0; c < image.columns; ++c) {
      // A page that runs past the end of video memory continues at its start.
      size_t at = (from + 2 * c) % kVideoMemorySize;
      image.cells[2 * (r * image.columns + c)] = memory[at];
      image.cells[2 * (r * image.columns + c) + 1] = memory[at + 1];
    }
  }
  image.charHeight = BiosWord(bios::kCharHeight);
  image.cursor = CursorShapeFor(s.cursorVisible, s.cursorStart, s.cursorEnd, image.charHeight);
  if (!CursorScanLines(s.cursorVisible, s.cursorStart, s.cursorEnd, image.charHeight,
                       image.cursorFirst, image.cursorLast))
    image.cursorFirst = image.cursorLast = 0;
  if (s.cursorRow >= image.rows || s.cursorColumn >= image.columns)
    image.cursor = CursorShape::kHidden;
  image.cursorRow = s.cursorRow;
  image.cursorColumn = s.cursorColumn;
}
