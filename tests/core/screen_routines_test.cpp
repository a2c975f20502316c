/*
 * Checks the text helpers, which work on strings alone, and the drawing routines, which are read
 * back cell by cell from a headless 80x50 screen. Centring and number reading are driven by tables
 * of edge cases.
 */
#include "core/screen_routines.h"

#include <gtest/gtest.h>

#include "core/text_value.h"
#include "platform/headless.h"
#include "platform/textprint.h"
#include "platform/video.h"
#include "screen_fixture.h"

// A half goes to the even neighbour, not always up: 27 characters in 80 leave 53, half is 26.5 and
// gives 26, while 3.5 gives 4.
TEST(CentreTextTest, PutsHalfTheSpareWidthInFrontWithHalvesToEven) {
  struct Case {
    std::string text;
    int width;
    size_t blanks;
  } cases[] = {
      {"ZV CLICKDECK  Version 2.4  ", 80, 26},  // 26.5 -> 26
      {"abc", 10, 4},                           // 3.5 -> 4
      {"abcd", 9, 2},                           // 2.5 -> 2
      {"ab", 3, 0},                             // 0.5 -> 0
      {"a", 4, 2},                              // 1.5 -> 2
      {"ab", 6, 2},
      {"abcdef", 6, 0},
      {"abcdefgh", 6, 0},  // longer than the width: unchanged
      {"", 7, 4},          // 3.5 -> 4
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    CentreText(text, c.width);
    EXPECT_EQ(text, std::string(c.blanks, ' ') + c.text) << c.text << " in " << c.width;
  }
}

// Leading blanks and one sign are accepted and reading stops at the first other character. A blank
// after the sign leaves no digits, so "- 5" is 0.
TEST(TextValueTest, ReadsTheLeadingNumber) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"  300", 300}, {"14400", 14400},  {"-12x", -12}, {"+7", 7}, {"", 0},
               {"abc", 0},     {" 9600,N", 9600}, {"3 4", 3},    {"- 5", 0}};
  for (const Case& c : cases) EXPECT_EQ(TextValue(c.text), c.value) << c.text;
  EXPECT_EQ(TrimLeadingBlanks("  a b "), "a b ");
  EXPECT_EQ(TrimLeadingBlanks("   "), "");
}

using ScreenRoutinesTest = ScreenTest;

// Both corners belong to the box: columns 9 to 15 are seven cells. The attribute 0x2F is 2 * 16 +
// 15, and the neighbouring columns 8 and 16 must stay blank.
TEST_F(ScreenRoutinesTest, ButtonBoxIsAFilledDoubleFrame) {
  DrawButtonBox(44, 9, 46, 15, 15, 2);
  EXPECT_EQ(HeadlessRowText(44).substr(8, 7), "\xC9\xCD\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(HeadlessRowText(45).substr(8, 7), "\xBA     \xBA");
  EXPECT_EQ(HeadlessRowText(46).substr(8, 7), "\xC8\xCD\xCD\xCD\xCD\xCD\xBC");
  for (int row = 44; row <= 46; ++row)
    for (int column = 9; column <= 15; ++column) EXPECT_EQ(HeadlessAttr(row, column), 0x2F);
  EXPECT_EQ(HeadlessChar(45, 8), ' ');
  EXPECT_EQ(HeadlessChar(45, 16), ' ');
}

TEST_F(ScreenRoutinesTest, SaveAndRestoreKeepTheWholePage) {
  TextColor(14, 1);
  TextLocate(1, 1);
  TextPrint("top");
  // The text ends in the last cell of the page, 78 + 2 = 80, so a copy that stops short would lose
  // it.
  TextLocate(50, 78);
  TextPrint("end");
  SaveScreen();
  TextColor(7, 0);
  TextCls();
  EXPECT_EQ(HeadlessChar(1, 1), ' ');
  RestoreScreen();
  EXPECT_EQ(HeadlessRowText(1).substr(0, 3), "top");
  EXPECT_EQ(HeadlessRowText(50).substr(77, 3), "end");
  // 0x1E is 1 * 16 + 14, the colours set before saving, so attributes come back along with the
  // characters.
  EXPECT_EQ(HeadlessAttr(50, 80), 0x1E);
}
