#include "platform/console/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {
TEST(Cp437Test, ControlCodesAndDeleteShowThePcGlyphs) {
  std::string low;
  for (int code = 1; code < 32; ++code) low += Cp437Glyph(static_cast<uint8_t>(code));
  EXPECT_EQ(low, "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
  EXPECT_STREQ(Cp437Glyph(127), "⌂");
  EXPECT_STREQ(Cp437Glyph(0), " ");
  EXPECT_STREQ(Cp437Glyph(255), " ");
}

TEST(Cp437Test, UpperHalfGlyphs) {
  struct Case {
    uint8_t code;
    const char* glyph;
  } cases[] = {{0x80, "Ç"}, {0x82, "é"}, {0x9E, "₧"}, {0xA9, "⌐"}, {0xB0, "░"}, {0xB3, "│"},
               {0xC5, "┼"}, {0xC9, "╔"}, {0xCE, "╬"}, {0xDB, "█"}, {0xDF, "▀"}, {0xE1, "ß"},
               {0xE6, "µ"}, {0xF9, "∙"}, {0xFA, "·"}, {0xFE, "■"}};
  for (const Case& c : cases) EXPECT_STREQ(Cp437Glyph(c.code), c.glyph) << int(c.code);
}

// Every printable code has a glyph of its own, and typing it gives it back.
TEST(Cp437Test, TypedGlyphsComeBackAsTheirCodes) {
  for (int code = 32; code < 255; ++code) {
    if (code == 127) continue;
    EXPECT_EQ(Cp437FromTyped(Cp437CodePoint(static_cast<uint8_t>(code))), code) << code;
  }
  EXPECT_EQ(Cp437FromTyped(0x03B2), 0xE1);  // Greek beta, drawn as the sharp s
  EXPECT_EQ(Cp437FromTyped(0x20AC), -1);    // the euro sign
  EXPECT_EQ(Cp437FromTyped(0x0101), -1);    // a with macron
  EXPECT_EQ(Cp437FromTyped(0x263A), -1);    // a glyph of a control code is no letter
  EXPECT_EQ(Cp437FromTyped(7), -1);
}
}  // namespace
