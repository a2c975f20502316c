// Most glyphs come from Debian's VGA console fonts (font8x8_consolefonts.inc,
// public domain). The box lines and blocks are drawn by rule, so that every
// line meets its neighbour's at the cell edge, and the glyphs that the
// fonts lack or draw as other characters are drawn here.
#include "platform/console/font8x8.h"

#include <array>

namespace {
using Glyph = std::array<uint8_t, 8>;

struct Taken {
  uint8_t code;
  Glyph rows;
};
constexpr Taken kFromConsoleFonts[] = {
#include "platform/console/font8x8_consolefonts.inc"
};

struct Drawn {
  uint8_t code;
  const char* rows[8];
};
constexpr Drawn kDrawn[] = {
    {0x9E,
     {"####....", "##.##...", "####.#..", "##..###.", "##...#..", "##...#.#", "##....#.",
      "........"}},  // Pts
    {0xA9,
     {"........", "........", "........", "#######.", "##......", "##......", "........",
      "........"}},  // reversed not
    {0xE0,
     {"........", "........", ".###.##.", "##.###..", "##..#...", "##.###..", ".###.##.",
      "........"}},  // alpha
    {0xE2,
     {"#######.", ".##...#.", ".##.....", ".##.....", ".##.....", ".##.....", "####....",
      "........"}},  // Gamma
    {0xE3,
     {"........", "#######.", ".##.##..", ".##.##..", ".##.##..", ".##.##..", ".##.##..",
      "........"}},  // pi
    {0xE4,
     {"#######.", "##...##.", ".##.....", "..##....", ".##.....", "##...##.", "#######.",
      "........"}},  // Sigma
    {0xE5,
     {"........", "........", ".######.", "##.##...", "##.##...", "##.##...", ".###....",
      "........"}},  // sigma
    {0xE7,
     {"........", "........", ".######.", "##.##...", "...##...", "...##...", "...###..",
      "........"}},  // tau
    {0xE8,
     {"######..", "..##....", ".####...", "##..##..", "##..##..", ".####...", "..##....",
      "######.."}},  // Phi
    {0xE9,
     {"..###...", ".##.##..", "##...##.", "#######.", "##...##.", ".##.##..", "..###...",
      "........"}},  // Theta
    {0xEA,
     {"..###...", ".##.##..", "##...##.", "##...##.", ".##.##..", ".##.##..", "###.###.",
      "........"}},  // Omega
    {0xEB,
     {"..####..", ".##.....", "..##....", ".#####..", "##..##..", "##..##..", ".####...",
      "........"}},  // delta
    {0xEC,
     {"........", "........", ".##.##..", "#..#..#.", "#..#..#.", ".##.##..", "........",
      "........"}},  // infinity
    {0xED,
     {"......##", ".....##.", ".######.", "##.##.##", "##.##.##", ".######.", ".##.....",
      "##......"}},  // phi
    {0xEE,
     {"..###...", ".##.....", "##......", "#####...", "##......", ".##.....", "..###...",
      "........"}},  // epsilon
    {0xEF,
     {"........", ".####...", "##..##..", "##..##..", "##..##..", "##..##..", "##..##..",
      "........"}},  // intersection
    {0xF0,
     {"........", "#######.", "........", "#######.", "........", "#######.", "........",
      "........"}},  // identical to
};

// Box lines: the arms a glyph has towards each edge, 0 none, 1 single, 2
// double. Verticals run in columns 3-4 (single) or 2-3 and 5-6 (double),
// horizontals in row 4 (single) or rows 2 and 4 (double).
enum Arm { kUp, kDown, kLeft, kRight };
struct Box {
  uint8_t code;
  uint8_t arms[4];  // up, down, left, right
};
constexpr Box kBoxes[] = {
    {0xB3, {1, 1, 0, 0}}, {0xB4, {1, 1, 1, 0}}, {0xB5, {1, 1, 2, 0}}, {0xB6, {2, 2, 1, 0}},
    {0xB7, {0, 2, 1, 0}}, {0xB8, {0, 1, 2, 0}}, {0xB9, {2, 2, 2, 0}}, {0xBA, {2, 2, 0, 0}},
    {0xBB, {0, 2, 2, 0}}, {0xBC, {2, 0, 2, 0}}, {0xBD, {2, 0, 1, 0}}, {0xBE, {1, 0, 2, 0}},
    {0xBF, {0, 1, 1, 0}}, {0xC0, {1, 0, 0, 1}}, {0xC1, {1, 0, 1, 1}}, {0xC2, {0, 1, 1, 1}},
    {0xC3, {1, 1, 0, 1}}, {0xC4, {0, 0, 1, 1}}, {0xC5, {1, 1, 1, 1}}, {0xC6, {1, 1, 0, 2}},
    {0xC7, {2, 2, 0, 1}}, {0xC8, {2, 0, 0, 2}}, {0xC9, {0, 2, 0, 2}}, {0xCA, {2, 0, 2, 2}},
    {0xCB, {0, 2, 2, 2}}, {0xCC, {2, 2, 0, 2}}, {0xCD, {0, 0, 2, 2}}, {0xCE, {2, 2, 2, 2}},
    {0xCF, {1, 0, 2, 2}}, {0xD0, {2, 0, 1, 1}}, {0xD1, {0, 1, 2, 2}}, {0xD2, {0, 2, 1, 1}},
    {0xD3, {2, 0, 0, 1}}, {0xD4, {1, 0, 0, 2}}, {0xD5, {0, 1, 0, 2}}, {0xD6, {0, 2, 0, 1}},
    {0xD7, {2, 2, 1, 1}}, {0xD8, {1, 1, 2, 2}}, {0xD9, {1, 0, 1, 0}}, {0xDA, {0, 1, 0, 1}},
};

struct Band {
  int first, last;
};
// The bands of an arm of this weight across its direction (columns for up
// and down, rows for left and right), the one towards the lower coordinate
// first.
constexpr int Bands(int arm, int weight, Band out[2]) {
  bool vertical = arm == kUp || arm == kDown;
  if (weight == 1) {
    out[0] = vertical ? Band{3, 4} : Band{4, 4};
    return 1;
  }
  out[0] = vertical ? Band{2, 3} : Band{2, 2};
  out[1] = vertical ? Band{5, 6} : Band{4, 4};
  return 2;
}

constexpr int Opposite(int arm) {
  return arm ^ 1;
}

// Whether an arm's edge is at the high end (down, right) of the axis.
constexpr bool FromHighEnd(int arm) {
  return arm == kDown || arm == kRight;
}

constexpr Glyph DrawBox(const uint8_t arms[4]) {
  Glyph g{};
  auto set = [&g](int row, int column) { g[row] |= static_cast<uint8_t>(0x80 >> column); };
  for (int arm = 0; arm < 4; ++arm) {
    if (arms[arm] == 0) continue;
    bool vertical = arm == kUp || arm == kDown;
    // The arms across this one and their bands along this one's axis.
    int across[2] = {vertical ? kLeft : kUp, vertical ? kRight : kDown};
    Band acrossBands[4] = {};
    int acrossCount = 0, acrossArms = 0;
    for (int a : across) {
      if (arms[a] == 0) continue;
      ++acrossArms;
      acrossCount += Bands(a, arms[a], acrossBands + acrossCount);
    }
    // Of the bands across, the nearest to this arm's edge and the farthest.
    Band nearest{}, farthest{};
    for (int i = 0; i < acrossCount; ++i) {
      const Band& b = acrossBands[i];
      bool nearer = FromHighEnd(arm) ? b.last > nearest.last : b.first < nearest.first;
      bool farther = FromHighEnd(arm) ? b.first < farthest.first : b.last > farthest.last;
      if (i == 0 || nearer) nearest = b;
      if (i == 0 || farther) farthest = b;
    }
    Band rails[2] = {};
    int railCount = Bands(arm, arms[arm], rails);
    for (int r = 0; r < railCount; ++r) {
      // How far the rail runs in from its edge: to the near band of a double
      // line across on its own side, through to the other edge, to the line
      // across that it joins (a tee), or round the corner.
      Band reach{};
      int side = across[railCount == 2 ? r : 0];
      Band own[2] = {};
      if (railCount == 2 && arms[side] == 2) {
        Bands(side, 2, own);
        reach = FromHighEnd(arm) ? own[1] : own[0];
      } else if (arms[Opposite(arm)] != 0 || acrossArms == 0) {
        reach = FromHighEnd(arm) ? Band{0, 0} : Band{7, 7};
      } else {
        reach = acrossArms == 2 ? nearest : farthest;
      }
      int from = FromHighEnd(arm) ? reach.first : 0, to = FromHighEnd(arm) ? 7 : reach.last;
      for (int along = from; along <= to; ++along)
        for (int at = rails[r].first; at <= rails[r].last; ++at)
          vertical ? set(along, at) : set(at, along);
    }
  }
  return g;
}

constexpr Glyph FromRows(const char* const rows[8]) {
  Glyph g{};
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      if (rows[r][c] == '#') g[r] |= static_cast<uint8_t>(0x80 >> c);
  return g;
}

constexpr std::array<Glyph, 256> kFont = [] {
  std::array<Glyph, 256> font{};
  for (const Taken& t : kFromConsoleFonts) font[t.code] = t.rows;
  for (const Drawn& d : kDrawn) font[d.code] = FromRows(d.rows);
  for (const Box& b : kBoxes) font[b.code] = DrawBox(b.arms);
  font[0xDB] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // full block
  font[0xDC] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};              // lower half
  font[0xDD] = {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0};  // left half
  font[0xDE] = {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F};  // right half
  font[0xDF] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};              // upper half
  return font;
}();
}  // namespace

const uint8_t* Glyph8x8(uint8_t code) {
  return kFont[code].data();
}
