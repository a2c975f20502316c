// The 256 glyphs of the 8x8 font: each code has one of its own, and the box
// lines meet their neighbours' at the cell's edges.
#include "platform/console/font8x8.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {
std::string Rows(uint8_t code) {
  const uint8_t* g = Glyph8x8(code);
  return std::string(g, g + 8);
}

bool Empty(uint8_t code) {
  return Rows(code) == std::string(8, '\0');
}

TEST(Font8x8Test, EveryCodeHasAGlyphOfItsOwnAndOnlyTheBlanksAreEmpty) {
  std::map<std::string, int> seen;
  for (int code = 0; code < 256; ++code) {
    bool blank = code == 0 || code == ' ' || code == 0xFF;
    EXPECT_EQ(Empty(static_cast<uint8_t>(code)), blank) << code;
    if (blank) continue;
    auto [it, fresh] = seen.emplace(Rows(static_cast<uint8_t>(code)), code);
    EXPECT_TRUE(fresh) << code << " looks like " << it->second;
  }
}

TEST(Font8x8Test, BlocksAndShadesCoverWhatTheirNamesSay) {
  auto lit = [](uint8_t code) {
    int n = 0;
    for (char row : Rows(code)) n += __builtin_popcount(static_cast<uint8_t>(row));
    return n;
  };
  EXPECT_EQ(Rows(0xDB), std::string(8, '\xFF'));
  EXPECT_EQ(Rows(0xDF), std::string(4, '\xFF') + std::string(4, '\0'));
  EXPECT_EQ(Rows(0xDC), std::string(4, '\0') + std::string(4, '\xFF'));
  EXPECT_EQ(Rows(0xDD), std::string(8, '\xF0'));
  EXPECT_EQ(Rows(0xDE), std::string(8, '\x0F'));
  EXPECT_LT(lit(0xB0), lit(0xB1));  // light, medium and dark shade
  EXPECT_LT(lit(0xB1), lit(0xB2));
  EXPECT_EQ(lit(0xB1), 32);
}

// The arms of each box glyph (up, down, left, right: 0 none, 1 single, 2
// double) show at its edges exactly as the straight lines have them.
TEST(Font8x8Test, BoxLinesMeetAtTheEdges) {
  struct Case {
    uint8_t code;
    int up, down, left, right;
  } cases[] = {
      {0xB3, 1, 1, 0, 0}, {0xB4, 1, 1, 1, 0}, {0xB5, 1, 1, 2, 0}, {0xB6, 2, 2, 1, 0},
      {0xB7, 0, 2, 1, 0}, {0xB8, 0, 1, 2, 0}, {0xB9, 2, 2, 2, 0}, {0xBA, 2, 2, 0, 0},
      {0xBB, 0, 2, 2, 0}, {0xBC, 2, 0, 2, 0}, {0xBD, 2, 0, 1, 0}, {0xBE, 1, 0, 2, 0},
      {0xBF, 0, 1, 1, 0}, {0xC0, 1, 0, 0, 1}, {0xC1, 1, 0, 1, 1}, {0xC2, 0, 1, 1, 1},
      {0xC3, 1, 1, 0, 1}, {0xC4, 0, 0, 1, 1}, {0xC5, 1, 1, 1, 1}, {0xC6, 1, 1, 0, 2},
      {0xC7, 2, 2, 0, 1}, {0xC8, 2, 0, 0, 2}, {0xC9, 0, 2, 0, 2}, {0xCA, 2, 0, 2, 2},
      {0xCB, 0, 2, 2, 2}, {0xCC, 2, 2, 0, 2}, {0xCD, 0, 0, 2, 2}, {0xCE, 2, 2, 2, 2},
      {0xCF, 1, 0, 2, 2}, {0xD0, 2, 0, 1, 1}, {0xD1, 0, 1, 2, 2}, {0xD2, 0, 2, 1, 1},
      {0xD3, 2, 0, 0, 1}, {0xD4, 1, 0, 0, 2}, {0xD5, 0, 1, 0, 2}, {0xD6, 0, 2, 0, 1},
      {0xD7, 2, 2, 1, 1}, {0xD8, 1, 1, 2, 2}, {0xD9, 1, 0, 1, 0}, {0xDA, 0, 1, 0, 1},
  };
  // The edges' pixels of the straight lines: 0xB3/0xBA across the top row,
  // 0xC4/0xCD down the left column.
  auto topRow = [](uint8_t code) { return Glyph8x8(code)[0]; };
  auto bottomRow = [](uint8_t code) { return Glyph8x8(code)[7]; };
  auto column = [](uint8_t code, int x) {
    uint8_t bits = 0;
    for (int r = 0; r < 8; ++r)
      if (Glyph8x8(code)[r] & (0x80 >> x)) bits |= static_cast<uint8_t>(0x80 >> r);
    return bits;
  };
  const uint8_t vertical[3] = {0, topRow(0xB3), topRow(0xBA)};
  const uint8_t horizontal[3] = {0, column(0xC4, 0), column(0xCD, 0)};
  ASSERT_NE(vertical[1], vertical[2]);
  ASSERT_NE(horizontal[1], horizontal[2]);
  for (const Case& c : cases) {
    EXPECT_EQ(topRow(c.code), vertical[c.up]) << int(c.code);
    EXPECT_EQ(bottomRow(c.code), vertical[c.down]) << int(c.code);
    EXPECT_EQ(column(c.code, 0), horizontal[c.left]) << int(c.code);
    EXPECT_EQ(column(c.code, 7), horizontal[c.right]) << int(c.code);
  }
}
}  // namespace
