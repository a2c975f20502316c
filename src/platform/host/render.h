// Internal: turns the displayed page into the bytes that bring the user's
// terminal up to date. Keeps a copy of what the terminal shows and sends only
// the cells that differ from it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host/colours.h"

constexpr int kScreenRows = 50, kScreenColumns = 80;

enum class CursorShape { kHidden, kUnderline, kBlock };
// From the CRT controller's cursor start and end scan lines (a start with
// bit 5 set hides it; so does a start below the end or the cell).
CursorShape CursorShapeFor(bool visible, uint8_t start, uint8_t end, int charHeight);

// One picture of the display: character and attribute bytes, row by row.
struct ScreenImage {
  int rows = kScreenRows, columns = kScreenColumns;
  uint8_t cells[2 * kScreenRows * kScreenColumns] = {};
  bool blink = true;  // attribute bit 7 blinks (else bright backgrounds)
  bool mono = false;  // monochrome attributes
  CursorShape cursor = CursorShape::kUnderline;
  int cursorRow = 0, cursorColumn = 0;
};
// The page that the video BIOS displays now; a graphics mode shows blank.
void ScreenFromVideo(bool monoTerminal, ScreenImage& image);

class ScreenRenderer {
 public:
  explicit ScreenRenderer(ColourLevel level = ColourLevel::kTrueColour) : level_(level) {}
  void SetLevel(ColourLevel level);
  // The terminal's screen is unknown (start, resize, back from a program):
  // the next frame clears it and draws everything.
  void Invalidate() { valid_ = false; }
  // Appends what brings the terminal to `image`; false when nothing changed.
  bool Frame(const ScreenImage& image, std::string& out);
  // What the terminal shows as UTF-8 lines ("\r\n" between them) without
  // trailing blanks or blank rows at the end. Allocates nothing, so that a
  // signal handler may call it; answers the length written.
  size_t ShownText(char* buffer, size_t capacity) const;

 private:
  void MoveTo(std::string& out, int row, int column);
  void Clear(std::string& out, const ScreenImage& image);

  ColourLevel level_;
  bool valid_ = false;
  ScreenImage last_;  // the image of the last frame
  int rows_ = 0, columns_ = 0;
  bool blink_ = true, mono_ = false;
  uint8_t shown_[2 * kScreenRows * kScreenColumns] = {};
  Pen pen_;
  int row_ = -1, column_ = -1;  // the terminal's cursor; -1 when unknown
  CursorShape cursor_ = CursorShape::kHidden;
  bool cursorKnown_ = false;
};
