#include "pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {
// Deterministic scatter for stars, so a picture looks the same every run.
uint32_t NextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

void Stars(Canvas& c, int bottom, int count, uint32_t seed) {
  for (int i = 0; i < count && bottom > 0; ++i) {
    int x = int(NextRandom(seed) % uint32_t(c.width));
    int y = int(NextRandom(seed) % uint32_t(bottom));
    int glow = 120 + int(NextRandom(seed) % 136u);
    c.Set(x, y, {uint8_t(glow), uint8_t(glow), uint8_t(std::min(255, glow + 40))});
  }
}

// Largest font scale at which the text fits into width x height pixels.
int FitScale(const std::string& text, double width, double height) {
  int s = int(std::min(width / TextWidth(text, 1), height / kFontHeight));
  return std::max(s, 1);
}

void CentredText(Canvas& c, const std::string& text, int y, int scale, Rgb colour) {
  DrawText(c, text, (c.width - TextWidth(text, scale)) / 2, y, scale, colour);
}

Rgb SunsetLetters(int row) {
  return Mix({255, 250, 190}, {255, 110, 40}, row / 6.0);
}
}  // namespace

void DrawTitlePicture(Canvas& c) {
  const int w = c.width, h = c.height;
  const int horizon = int(h * 0.64);
  VerticalGradient(c, 0, horizon, {8, 6, 38}, {130, 32, 110});
  Stars(c, horizon / 2, w * h / 60, 0xC11Cu);

  // The sun sits on the horizon, its lower half cut by widening stripes.
  double radius = std::min(w, h) * 0.30;
  double cy = horizon;
  for (int y = int(cy - radius); y < horizon; ++y) {
    double t = (y - (cy - radius)) / radius;  // 0 at the top, 1 at the horizon
    if (t > 0.5) {
      int band = std::max(2, int(radius / 6));
      int gap = int((t - 0.5) * band * 1.2) + 1;
      if ((horizon - y) % band < gap) continue;
    }
    double half = std::sqrt(std::max(0.0, radius * radius - (y + 0.5 - cy) * (y + 0.5 - cy)));
    Rgb colour = Mix({255, 225, 90}, {255, 60, 140}, t);
    for (int x = int(w / 2.0 - half); x < int(w / 2.0 + half); ++x) c.Set(x, y, colour);
  }

  // Floor with a perspective grid running to a point on the horizon.
  VerticalGradient(c, horizon, h, {40, 6, 56}, {6, 0, 18});
  // Lines fade into the floor towards the horizon, where they would crowd.
  const Rgb grid{0, 200, 230}, far{120, 30, 150};
  for (int i = 2; i < 10; ++i) {
    double t = i / 10.0, y = horizon + (h - horizon) * t * t;
    DrawLine(c, 0, y, w, y, Mix(far, grid, t));
  }
  const double start = horizon + (h - horizon) * 0.05;
  for (int i = -6; i <= 6; ++i) {
    double spread = i * w / 5.0;
    double x0 = w / 2.0 + spread * 0.05;
    DrawLine(c, x0, start, w / 2.0 + spread, h, Mix(far, grid, 0.7));
  }
  FillRect(c, 0, horizon, w, 1, {255, 120, 200});

  // The title with a drop shadow, and a line under it when there is room.
  const std::string title = "CLICKDECK";
  int scale = FitScale(title, w * 0.88, h * 0.26);
  // On a tall, narrow screen the letters grow upwards instead.
  int tall = std::max(1, std::min(3, int(h * 0.20 / (kFontHeight * scale))));
  int x = (w - TextWidth(title, scale)) / 2;
  int y = std::max(1, int(h * 0.12));
  int shadow = std::max(1, scale / 2);
  DrawText(c, title, x + shadow, y + shadow, scale, Rgb{30, 0, 40}, tall);
  DrawText(c, title, x, y, scale, SunsetLetters, tall);
  const std::string subtitle = "DIAL-UP TERMINAL 2.4";
  int small = std::max(1, scale / 3);
  int subY = y + scale * tall * kFontHeight + shadow + std::max(2, scale);
  if (TextWidth(subtitle, small) <= w - 2 && subY + small * kFontHeight < horizon - 1)
    CentredText(c, subtitle, subY, small, {130, 235, 255});
}

void DrawDeskPicture(Canvas& c) {
  const int w = c.width, h = c.height;
  const int desk = int(h * 0.78);
  VerticalGradient(c, 0, desk, {6, 26, 40}, {2, 8, 16});
  Stars(c, desk, w * h / 120, 0xB8Bu);
  VerticalGradient(c, desk, h, {120, 72, 40}, {60, 32, 16});
  FillRect(c, 0, desk, w, 1, {170, 110, 64});

  // The scene keeps a landscape shape; on other screens sky and desk widen.
  const int bw = std::min(w, int(h * 1.7)), bh = std::min(h, int(bw * 0.6));
  const int bx = (w - bw) / 2;

  // Monitor: beige case, dark glass, a stand on the desk.
  int mw = int(bw * 0.52), mh = int(bh * 0.56);
  int mx = bx + int(bw * 0.06), my = desk - mh - std::max(2, bh / 14);
  FillRect(c, mx + mw / 2 - mw / 8, my + mh, mw / 4, desk - my - mh, {150, 140, 112});
  FillRect(c, mx + mw / 2 - mw / 5, desk - std::max(1, bh / 40), mw * 2 / 5, std::max(1, bh / 40),
           {170, 160, 130});
  FillRoundRect(c, mx, my, mw, mh, std::max(2, mw / 14), {206, 196, 166});
  int bezel = std::max(2, mw / 14);
  int sx = mx + bezel, sy = my + bezel, sw = mw - 2 * bezel, sh = mh - 2 * bezel - bezel / 2;
  FillRoundRect(c, sx, sy, sw, sh, std::max(1, bezel / 2), {8, 14, 12});
  FillCircle(c, mx + mw - bezel, my + mh - bezel / 2.0 - 1, std::max(1.0, bezel / 4.0),
             {60, 220, 90});

  // On the glass: a board's welcome screen, as text when it fits, else bars.
  struct Line {
    const char* text;
    Rgb colour;
  };
  const Line lines[] = {{"CONNECT 9600", {90, 255, 120}},
                        {"WELCOME!", {255, 220, 80}},
                        {"1 FILES", {90, 200, 255}},
                        {"2 MUSIC", {255, 120, 200}},
                        {"3 GOODBYE", {200, 200, 200}}};
  const bool asText = TextWidth(lines[0].text, 1) <= sw - 4;
  const int pitch = asText ? kFontHeight + 2 : 3;
  int line = 0;
  for (int ty = sy + 2; line < 5 && ty + pitch <= sy + sh - 1; ty += pitch, ++line) {
    if (asText)
      DrawText(c, lines[line].text, sx + 2, ty, 1, lines[line].colour);
    else
      FillRect(c, sx + 2, ty, std::max(1, (sw - 4) * (6 - line) / 7), 2, lines[line].colour);
  }
  int cursorY = sy + 2 + line * pitch;
  if (cursorY + pitch <= sy + sh - 1)
    FillRect(c, sx + 2, cursorY, std::max(1, pitch / 2), pitch - 1, {220, 220, 220});

  // Modem on the desk with its row of lamps.
  int dw = int(bw * 0.30), dh = std::max(3, int(bh * 0.10));
  int dx = bx + int(bw * 0.64), dy = desk - dh;
  FillRoundRect(c, dx, dy, dw, dh, std::max(1, dh / 4), {54, 58, 66});
  FillRect(c, dx + 1, dy + dh / 2, dw - 2, 1, {30, 32, 38});
  const Rgb lamps[] = {{255, 60, 50}, {255, 60, 50}, {60, 255, 90}, {255, 190, 40},
                       {60, 255, 90}, {60, 255, 90}, {255, 60, 50}, {255, 190, 40}};
  for (int i = 0; i < 8; ++i)
    FillCircle(c, dx + dw * (i + 1) / 9.0, dy + dh / 4.0 + 0.5, std::max(0.7, dh / 8.0), lamps[i]);

  // Telephone above the modem: base, handset, and a coiled cord to the modem.
  int pw = int(bw * 0.22), ph = std::max(3, int(bh * 0.12));
  int px = dx + (dw - pw) / 2, py = dy - ph - std::max(2, bh / 12);
  FillRoundRect(c, px, py, pw, ph, std::max(1, ph / 3), {170, 30, 36});
  double hr = std::max(1.5, std::min(ph / 2.5, pw / 7.0));
  FillRect(c, px + int(hr), py - int(hr), pw - 2 * int(hr), std::max(1, int(hr / 1.5)),
           {200, 40, 46});
  FillCircle(c, px + hr, py - hr / 2, hr, {200, 40, 46});
  FillCircle(c, px + pw - hr, py - hr / 2, hr, {200, 40, 46});
  for (int i = 0; i < 10; ++i) {
    double y = py + ph + (dy - py - ph) * (i + 0.5) / 10.0;
    double x = px + pw * 0.2 + std::sin(i * 1.6) * std::max(1.0, pw / 16.0);
    c.Set(int(x), int(y), {230, 60, 70});
  }

  // Caption across the top.
  // Caption in the sky above the monitor, on two lines when one is too wide.
  std::vector<std::string> caption = {"CALL THE BOARDS"};
  if (TextWidth(caption[0], 1) > w * 0.9) caption = {"CALL THE", "BOARDS"};
  const int rows = int(caption.size());
  const double room = my - 2.0;  // pixels above the monitor
  int scale = FitScale(caption[0], w * 0.9, room / rows);
  int lineHeight = scale * kFontHeight;
  int tall = std::max(1, std::min(3, int(room * 0.6 / (rows * lineHeight + (rows - 1) * scale))));
  int block = rows * lineHeight * tall + (rows - 1) * scale * 2;
  if (block <= room && TextWidth(caption[0], scale) <= w)
    for (int i = 0; i < rows; ++i)
      DrawText(c, caption[i], (w - TextWidth(caption[i], scale)) / 2,
               int((room - block) / 2) + 1 + i * (lineHeight * tall + scale * 2), scale,
               Rgb{255, 200, 90}, tall);
}
