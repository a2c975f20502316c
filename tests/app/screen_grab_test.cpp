/*
 * With MsOn a click outside the buttons sends the character in the clicked cell to the modem, and
 * with MsOff it sends nothing. The tests switch the grab through its two buttons, click cells of
 * known content and compare the bytes sent. Grab must come before the clicks it is to affect, and
 * it runs the loop long enough for the switch to be finished.
 */
#include "app/screen_grab.h"

#include <gtest/gtest.h>

#include "terminal_fixture.h"

namespace {
constexpr int kMsOn = 24, kMsOff = 31;

class ScreenGrabTest : public RunningTerminalTest {
 protected:
  void Grab(bool on) {
    ClickAt(0, 48, on ? kMsOn : kMsOff);
    RunPasses(0.5);
  }
};
}  // namespace

TEST_F(ScreenGrabTest, MsOnShowsTheKeyboardLineAndMsOffBlanksIt) {
  EXPECT_EQ(HeadlessRowText(43), std::string(80, ' '));
  Grab(true);
  EXPECT_EQ(Terminal.GrabOn, 1);
  EXPECT_EQ(HeadlessRowText(43), kKeyboardLine);
  EXPECT_EQ(HeadlessChar(43, 75), '\\');
  EXPECT_EQ(HeadlessAttr(43, 1), 0x1F);
  EXPECT_EQ(HeadlessAttr(48, 23), 0x2F);
  EXPECT_EQ(HeadlessAttr(48, 30), 0x4F);
  Grab(false);
  EXPECT_EQ(Terminal.GrabOn, 0);
  EXPECT_EQ(HeadlessRowText(43), std::string(80, ' '));
  // Only the text goes: the blanked line keeps its colours to the last column.
  EXPECT_EQ(HeadlessAttr(43, 80), 0x1F);
  EXPECT_EQ(HeadlessAttr(48, 23), 0x4F);
  EXPECT_EQ(HeadlessAttr(48, 30), 0x2F);
  // Clicks on the two buttons must not be grabbed themselves.
  EXPECT_EQ(Sent(), "");
}

TEST_F(ScreenGrabTest, AClickSendsTheCharacterUnderThePointerFrom34To124) {
  // Puts an "m" in row 2, column 1, for the terminal window case.
  HeadlessComSend(1, "menu");
  RunPasses(0.5);
  Grab(true);
  // A pointer that is a character of its own (the kit's arrow, 24), not
  // only a colour: what is sent is the cell beneath it.
  SetMousePointer(PointerScreenMask, PointerCursorMask);
  struct Case {
    const char* where;
    int row, column;
    std::string sent;
  } cases[] = {
      {"Q on the keyboard line", 43, 17, "Q"},
      {"# (35)", 43, 48, "#"},
      {"| (124)", 43, 76, "|"},
      {"! (33)", 43, 46, ""},
      {"} (125)", 43, 65, ""},
      {"~ (126)", 43, 77, ""},
      {"a blank", 43, 27, ""},
      {"the terminal window", 2, 1, "m"},
      {"an empty cell", 20, 40, ""},
      {"the title line", 1, 27, "Z"},
      {"the status line", 50, 1, "C"},
      {"a button frame", 44, 40, ""},
      {"a caption row outside the click columns", 48, 44, ""},
  };
  // The cases on either side of the range are 33 and 125, both refused. The title starts in column
  // 27 after 26 blanks, and the status line begins with "COM1".
  for (const Case& c : cases) {
    ClickAt(0, c.row, c.column);
    RunPasses(0.5);
    EXPECT_EQ(Sent(), c.sent) << c.where;
  }
}

TEST_F(ScreenGrabTest, WithGrabOffClicksOutsideTheButtonsDoNothing) {
  HeadlessComSend(1, "menu");
  RunPasses(0.5);
  // Switched on first, so that this tests switching off and not just the state after start-up.
  Grab(true);
  Grab(false);
  // Row 2 tells the most: its first cell holds "m", which would be sent if the grab were still on.
  for (int row : {2, 43, 1}) {
    ClickAt(0, row, 1);
    RunPasses(0.5);
  }
  EXPECT_EQ(Sent(), "");
}

TEST_F(ScreenGrabTest, AHeldButtonRepeatsAboutEveryFourTicks) {
  Grab(true);
  Terminal.IdleSeconds = 100;
  // Held for one second, about 18.2 ticks, which at four ticks a repeat makes between three and
  // five characters.
  HeadlessMouse(43, 17, 1, Now());
  HeadlessMouse(43, 17, 0, Now() + 1.0);
  RunPasses(1.5);
  std::string sent = Sent();
  EXPECT_EQ(sent.find_first_not_of('Q'), std::string::npos) << sent;
  EXPECT_GE(sent.size(), 3u);
  EXPECT_LE(sent.size(), 5u);
  EXPECT_LT(Terminal.IdleSeconds, 100);
}
