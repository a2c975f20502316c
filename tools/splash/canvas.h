// A picture in memory: RGB pixels, two per character cell (upper and lower
// half), with the few drawing primitives the splash pictures need.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

Rgb Mix(Rgb a, Rgb b, double t);  // t = 0 gives a, 1 gives b
Rgb Scale(Rgb c, double k);       // brightness, k in 0..1

struct Canvas {
  int width = 0, height = 0;  // pixels; height = 2 x terminal rows
  std::vector<Rgb> pixels;

  Canvas(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h) {}
  Rgb At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  void Set(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<size_t>(y) * width + x] = c;
  }
};

void VerticalGradient(Canvas& c, int top, int bottom, Rgb from, Rgb to);
void FillRect(Canvas& c, int x, int y, int w, int h, Rgb colour);
void FillRoundRect(Canvas& c, int x, int y, int w, int h, int radius, Rgb colour);
void FillCircle(Canvas& c, double cx, double cy, double radius, Rgb colour);
void DrawLine(Canvas& c, double x0, double y0, double x1, double y1, Rgb colour);

// Text in the built-in 5x7 font (A-Z, 0-9, space and . - : ! ?), each font
// dot drawn as a block of scale x (scale x tall) pixels, one dot of space
// between letters.
int TextWidth(const std::string& text, int scale);
constexpr int kFontHeight = 7;
// Colour of each dot from its row in the font (0..6), for gradient letters.
using DotColour = Rgb (*)(int row);
void DrawText(Canvas& c, const std::string& text, int x, int y, int scale, Rgb colour,
              int tall = 1);
void DrawText(Canvas& c, const std::string& text, int x, int y, int scale, DotColour colour,
              int tall = 1);
