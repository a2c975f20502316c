/*
 * Paints gradients, filled shapes, lines and text into a Canvas, in pixels with y growing
 * downwards. Each primitive ends in Canvas::Set, which drops pixels outside the picture, so a
 * shape may hang over an edge; gradients and rectangles also clip their loops beforehand. Text
 * looks up a glyph for each character and paints one rectangle per dot, and both DrawText forms
 * share that path. Colours computed by Mix and Scale are rounded and clamped per channel.
 */
#include "canvas.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {
// Clamping comes first because converting an out-of-range double to uint8_t is undefined. Adding
// 0.5 makes the cast round to nearest: 127.5 becomes 128, while 255 becomes 255.5 and is cut back
// to 255.
uint8_t Channel(double v) {
  return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0) + 0.5);
}

struct Glyph {
  char ch;
  // Each row needs at least five characters, since Text reads columns 0 to 4 without checking the
  // length.
  const char* rows[kFontHeight];
};

// Our own 5x7 letters; '#' is a dot.
const Glyph kGlyphs[] = {
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ####", "#    ", "#    ", "#    ", "#    ", "#    ", " ####"}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ####", "#    ", "#    ", "#  ##", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "#####"}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", " # # ", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "## ##", "#   #"}},
    {'X', {"#   #", " # # ", "  #  ", "  #  ", "  #  ", " # # ", "#   #"}},
    {'Y', {"#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#### ", "    #", "    #", " ### ", "    #", "    #", "#### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {" ### ", "#    ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "    #", " ### "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {'-', {"     ", "     ", "     ", " ### ", "     ", "     ", "     "}},
    {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
    {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
    {'?', {" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "}},
    {' ', {"     ", "     ", "     ", "     ", "     ", "     ", "     "}},
};

// Lower case is folded to the capitals in the table; a character without a glyph gives nullptr.
const Glyph* Find(char ch) {
  ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  for (const Glyph& g : kGlyphs)
    if (g.ch == ch) return &g;
  return nullptr;
}

// The point x, y is the top left of the first letter. With scale 2 and tall 3 a dot is 2 x 6
// pixels, a letter 10 x 42, and the next letter starts 12 pixels further right. colourOf gets the
// font row, not the pixel row, so a stretched dot keeps one colour.
template <typename ColourOf>
void Text(Canvas& c, const std::string& text, int x, int y, int scale, int tall,
          ColourOf colourOf) {
  for (char ch : text) {
    if (const Glyph* g = Find(ch)) {
      for (int row = 0; row < kFontHeight; ++row)
        for (int col = 0; col < 5; ++col)
          if (g->rows[row][col] == '#')
            FillRect(c, x + col * scale, y + row * scale * tall, scale, scale * tall,
                     colourOf(row));
    }
    // Characters without a glyph advance too, which keeps the drawn width in step with TextWidth.
    x += 6 * scale;
  }
}
}  // namespace

// The differences are taken as int, so a falling channel works: 200 to 100 at t = 0.25 gives 175.
Rgb Mix(Rgb a, Rgb b, double t) {
  return {Channel(a.r + (b.r - a.r) * t), Channel(a.g + (b.g - a.g) * t),
          Channel(a.b + (b.b - a.b) * t)};
}

Rgb Scale(Rgb c, double k) {
  return {Channel(c.r * k), Channel(c.g * k), Channel(c.b * k)};
}

void VerticalGradient(Canvas& c, int top, int bottom, Rgb from, Rgb to) {
  for (int y = std::max(top, 0); y < std::min(bottom, c.height); ++y) {
    // Dividing by one less than the height lets the last row reach the end colour: for rows 0 to
    // 4, row 4 gives 4 / 4. A single row takes the first colour instead of dividing by zero. The
    // unclipped top is used, so a gradient that starts above the picture keeps its slope.
    Rgb row = Mix(from, to, bottom - top > 1 ? double(y - top) / (bottom - top - 1) : 0.0);
    for (int x = 0; x < c.width; ++x) c.Set(x, y, row);
  }
}

void FillRect(Canvas& c, int x, int y, int w, int h, Rgb colour) {
  for (int yy = std::max(y, 0); yy < std::min(y + h, c.height); ++yy)
    for (int xx = std::max(x, 0); xx < std::min(x + w, c.width); ++xx) c.Set(xx, yy, colour);
}

void FillRoundRect(Canvas& c, int x, int y, int w, int h, int radius, Rgb colour) {
  // Half the shorter side is the limit, or opposite corners would overlap.
  radius = std::min({radius, w / 2, h / 2});
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx) {
      // How far the pixel reaches into a corner zone, 0 along the straight part. With w = 10 and
      // radius 3, columns 3 to 6 give 0 and columns 0 and 9 give 3. The outermost corner pixel
      // then has 9 + 9 > 9 and stays unpainted.
      int dx = std::max({radius - xx, xx - (w - 1 - radius), 0});
      int dy = std::max({radius - yy, yy - (h - 1 - radius), 0});
      if (dx * dx + dy * dy <= radius * radius) c.Set(x + xx, y + yy, colour);
    }
}

// Tests pixel centres, hence the 0.5. Around centre 5, 5 with radius 1, pixels 4 and 5 on each
// axis are half a pixel away, 0.25 + 0.25 <= 1, which paints a 2 x 2 block.
void FillCircle(Canvas& c, double cx, double cy, double radius, Rgb colour) {
  for (int y = int(cy - radius); y <= int(cy + radius) + 1; ++y)
    for (int x = int(cx - radius); x <= int(cx + radius) + 1; ++x) {
      double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      if (dx * dx + dy * dy <= radius * radius) c.Set(x, y, colour);
    }
}

void DrawLine(Canvas& c, double x0, double y0, double x1, double y1, Rgb colour) {
  // At least as many steps as the longer extent, so no step moves more than a pixel on either axis
  // and the line has no gaps. The added 1 also avoids dividing by zero when both ends coincide.
  int steps = int(std::max(std::abs(x1 - x0), std::abs(y1 - y0))) + 1;
  for (int i = 0; i <= steps; ++i) {
    double t = double(i) / steps;
    // floor, not a plain cast, sends -0.5 to pixel -1, which is dropped, instead of drawing it in
    // column or row 0.
    c.Set(int(std::floor(x0 + (x1 - x0) * t)), int(std::floor(y0 + (y1 - y0) * t)), colour);
  }
}

int TextWidth(const std::string& text, int scale) {
  // The gap after the last letter is taken off: two letters at scale 2 give 24 - 2 = 22. Empty
  // text needs its own case, or the width would be negative.
  return text.empty() ? 0 : int(text.size()) * 6 * scale - scale;
}

void DrawText(Canvas& c, const std::string& text, int x, int y, int scale, Rgb colour, int tall) {
  Text(c, text, x, y, scale, tall, [colour](int) { return colour; });
}

void DrawText(Canvas& c, const std::string& text, int x, int y, int scale, DotColour colour,
              int tall) {
  Text(c, text, x, y, scale, tall, colour);
}
