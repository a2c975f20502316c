/*
 * Frame compares an image cell by cell with shown_, a copy of what the terminal displays, and
 * appends escape sequences and glyphs for the differences. Cells are normalised first, so changes
 * that cannot be seen cost no output. The terminal's cursor and pen are tracked to keep the
 * sequences short; Clear brings them and shown_ to a known state when valid_ is false or the image
 * changes its size or mode. ShownText reads shown_ back as text.
 */
#include "platform/host/render.h"

#include <algorithm>
#include <cstring>

#include "platform/console/cp437.h"

namespace {
bool IsBlank(uint8_t ch) {
  return ch == ' ' || ch == 0 || ch == 0xFF;
}

// Cells that look alike compare alike: a blank shows only its background
// (and, in monochrome, an underline or reverse video).
void Normalise(uint8_t& ch, uint8_t& attr, bool blink, bool mono) {
  if (mono) {
    // Invisible text turns into a space first, so the blank test below covers it. A blank then
    // keeps one of three attributes: 0x01 underlined, 0x70 reversed, 0x07 plain.
    Pen pen = PenFor(attr, blink, true);
    if (pen.invisible) ch = ' ';
    if (IsBlank(ch)) attr = pen.underline ? 0x01 : pen.reverse ? 0x70 : 0x07;
  } else if (IsBlank(ch)) {
    // Bit 7 blinks the character when blink is on and belongs to the background otherwise: a
    // blank's 0x9E becomes 0x17 with blink and 0x97 without.
    attr = static_cast<uint8_t>((attr & (blink ? 0x70 : 0xF0)) | 0x07);
  }
  if (IsBlank(ch)) ch = ' ';
}

bool SameImage(const ScreenImage& a, const ScreenImage& b) {
  return a.rows == b.rows && a.columns == b.columns && a.blink == b.blink && a.mono == b.mono &&
         a.cursor == b.cursor && a.cursorRow == b.cursorRow && a.cursorColumn == b.cursorColumn &&
         std::memcmp(a.cells, b.cells, 2 * a.rows * a.columns) == 0;
}
}  // namespace

void ScreenRenderer::SetLevel(ColourLevel level) {
  level_ = level;
  valid_ = false;
}

void ScreenRenderer::MoveTo(std::string& out, int row, int column) {
  if (row == row_ && column == column_) return;
  // A step right on the same row is a relative move: column 10 to 13 gives ESC [3C. An unknown
  // column (-1) fails this test and takes the absolute form, which counts from 1.
  if (row == row_ && column_ >= 0 && column > column_) {
    out += "\x1b[";
    if (column - column_ > 1) AppendNumber(out, column - column_);
    out.push_back('C');
  } else {
    out += "\x1b[";
    AppendNumber(out, row + 1);
    if (column > 0) {
      out.push_back(';');
      AppendNumber(out, column + 1);
    }
    out.push_back('H');
  }
  row_ = row;
  column_ = column;
}

void ScreenRenderer::Clear(std::string& out, const ScreenImage& image) {
  rows_ = image.rows;
  columns_ = image.columns;
  blink_ = image.blink;
  mono_ = image.mono;
  pen_ = PenFor(0x07, blink_, mono_);
  // The erase takes the background of the pen, so the whole screen is black.
  AppendPen(out, level_, pen_);
  out += "\x1b[H\x1b[2J";
  row_ = column_ = 0;
  // Blanks on black in normalised form, so empty cells of the image match and are not sent after
  // the erase.
  for (int i = 0; i < rows_ * columns_; ++i) {
    shown_[2 * i] = ' ';
    shown_[2 * i + 1] = 0x07;
  }
  valid_ = true;
}

bool ScreenRenderer::Frame(const ScreenImage& image, std::string& out) {
  // Most frames (one before every sleep) find nothing new.
  if (valid_ && SameImage(image, last_)) return false;
  last_ = image;
  size_t start = out.size();
  if (!valid_ || image.rows != rows_ || image.columns != columns_ || image.blink != blink_ ||
      image.mono != mono_) {
    Clear(out, image);
    cursorKnown_ = false;
  }
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < columns_; ++c) {
      int i = 2 * (r * columns_ + c);
      uint8_t ch = image.cells[i], attr = image.cells[i + 1];
      Normalise(ch, attr, blink_, mono_);
      if (shown_[i] == ch && shown_[i + 1] == attr) continue;
      MoveTo(out, r, c);
      Pen pen = PenFor(attr, blink_, mono_);
      AppendPenChange(out, level_, pen_, pen);
      pen_ = pen;
      out += Cp437Glyph(ch);
      shown_[i] = ch;
      shown_[i + 1] = attr;
      // At the last column the terminal waits to wrap: its position is unsure.
      column_ = c + 1 < kScreenColumns ? c + 1 : -1;
    }
  }
  bool visible = image.cursor != CursorShape::kHidden;
  if (!cursorKnown_ || image.cursor != cursor_) {
    if (!visible) {
      out += "\x1b[?25l";
    } else {
      // Blinking, as the PC's cursor is.
      out += image.cursor == CursorShape::kBlock ? "\x1b[1 q" : "\x1b[3 q";
      out += "\x1b[?25h";
    }
    cursor_ = image.cursor;
    cursorKnown_ = true;
  }
  if (visible) MoveTo(out, image.cursorRow, image.cursorColumn);
  return out.size() != start;
}

size_t ScreenRenderer::ShownText(char* buffer, size_t capacity) const {
  if (!valid_) return 0;
  size_t length = 0, kept = 0;  // kept: the length up to the last text row
  for (int r = 0; r < rows_; ++r) {
    int last = columns_ - 1;
    while (last >= 0 && shown_[2 * (r * columns_ + last)] == ' ') --last;
    if (r > 0 && length + 2 <= capacity) {
      buffer[length++] = '\r';
      buffer[length++] = '\n';
    }
    for (int c = 0; c <= last; ++c) {
      const char* glyph = Cp437Glyph(shown_[2 * (r * columns_ + c)]);
      size_t n = std::strlen(glyph);
      // A glyph is not split: when one does not fit, the answer ends with the last whole text row.
      if (length + n > capacity) return kept;
      std::memcpy(buffer + length, glyph, n);
      length += n;
    }
    // Line breaks of blank rows count once a later row has text: A, a blank row and B give 6
    // bytes, and blank rows after B add nothing.
    if (last >= 0) kept = length;
  }
  return kept;
}
