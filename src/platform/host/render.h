// Internal: turns the displayed page into the bytes that bring the user's
// terminal up to date. Keeps a copy of what the terminal shows and sends only
// the cells that differ from it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/console/screen_image.h"
#include "platform/host/colours.h"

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
