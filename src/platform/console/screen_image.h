// Internal: what the display shows, as both hosts (the user's terminal and
// the window) take it from video memory: the cells of the displayed page and
// the hardware cursor.
#pragma once
#include <cstdint>

constexpr int kScreenRows = 50, kScreenColumns = 80;
// Both hosts draw at most 60 frames a second.
constexpr uint64_t kFrameMicros = 1000000 / 60;

enum class CursorShape { kHidden, kUnderline, kBlock };
// The scan lines the cursor covers in a cell of charHeight lines, from the CRT
// controller's start and end (a start with bit 5 set hides it; so does a
// start below the end or the cell). False when it does not show.
bool CursorScanLines(bool visible, uint8_t start, uint8_t end, int charHeight, int& first,
                     int& last);
// The same as a terminal's cursor shapes.
CursorShape CursorShapeFor(bool visible, uint8_t start, uint8_t end, int charHeight);

// One picture of the display: character and attribute bytes, row by row.
struct ScreenImage {
  int rows = kScreenRows, columns = kScreenColumns;
  uint8_t cells[2 * kScreenRows * kScreenColumns] = {};
  bool blink = true;  // attribute bit 7 blinks (else bright backgrounds)
  bool mono = false;  // monochrome attributes
  CursorShape cursor = CursorShape::kUnderline;
  int cursorRow = 0, cursorColumn = 0;
  // The cursor's scan lines in a character of charHeight lines (when shown).
  int charHeight = 8, cursorFirst = 6, cursorLast = 7;
  bool operator==(const ScreenImage&) const = default;
};
// The page that the video BIOS displays now; a graphics mode shows blank.
void ScreenFromVideo(bool monoTerminal, ScreenImage& image);
