/*
 * Checks the window kit's buttons, focus cycle, event loop and field editing on the headless
 * screen. A test queues keys and mouse states in virtual time and then asks for an event: 1 is a
 * cancel, by Esc or a double-click on the close box, and 3 a pushed button. Input that must be
 * ignored is followed by a late Esc, so the event or the clock tells whether something ended the
 * wait too early. The shared Kit tables show the focus, -1 when no control has it, and the fields'
 * text.
 */
#include "winkit/events.h"

#include "kit_fixture.h"
#include "platform/timer.h"
#include "winkit/input_fields.h"

namespace {
// A plain window at rows 10-20, columns 10-50 with a close box, a label and
// two buttons with shadows (controls 2 and 3).
class DialogTest : public KitMouseTest {
 protected:
  // The label becomes control 1, so the buttons are 2 and 3. Positions count from the window's
  // corner: row 6, column 5 is screen row 16, column 15. bg goes in as -1, and the colour checks
  // below expect background 1.
  void SetUp() override {
    KitMouseTest::SetUp();
    int bg = -1, fg = 15;
    handle_ = Blankwin(10, 10, 20, 50, bg, fg, 1, 12, 1, 2);
    WindowPrint(2, 2, 14, "A label");
    ok_ = NewButton(6, 5, 8, "OK", 15, 4, 1);
    cancel_ = NewButton(6, 20, 8, "Cancel", 0, 7, 1);
  }
  int Focus() { return Kit.WindowTable[Kit.CurrentWindow].FocusControl; }
  // The button face shows its caption colours swapped (the focus highlight).
  bool Highlighted(int button) {
    // OK has colours 15 on 4: its attribute is 4 * 16 + 15 = 79 normally and 15 * 16 + 4 = 244
    // with the focus. The first cell of the face stands for the whole button.
    const ControlAttributes& b = Kit.ControlTable[button];
    return HeadlessAttr(b.Row, b.Col) == (b.Fg * 16 + b.Bg);
  }
  int handle_ = 0, ok_ = 0, cancel_ = 0;
};

TEST_F(DialogTest, ButtonsAreDrawnWithShadows) {
  EXPECT_EQ(ok_, 2);
  EXPECT_EQ(cancel_, 3);
  EXPECT_EQ(Text(16, 15, 8), "   OK   ");  // (8 - 2) \ 2 = 3 blanks before
  EXPECT_EQ(HeadlessAttr(16, 15), 4 * 16 + 15);
  // The face covers columns 15 to 22. Its shadow lies one row down and one column right, in 16 to
  // 23, with a separate half block beside the face at column 23.
  EXPECT_EQ(Text(17, 16, 8), std::string(8, '\xDF'));
  EXPECT_EQ(HeadlessAttr(17, 16), 1 * 16 + 0);
  EXPECT_EQ(HeadlessChar(16, 23), 0xDC);
  EXPECT_EQ(HeadlessAttr(16, 23), 1 * 16 + 0);
  EXPECT_EQ(Text(16, 30, 8), " Cancel ");
}

TEST_F(DialogTest, PushedButtonMovesRightAndLosesItsShadow) {
  KitHideMouse();
  PushButtonDown(ok_);
  EXPECT_EQ(HeadlessChar(16, 15), ' ');
  EXPECT_EQ(HeadlessAttr(16, 15), 1 * 16 + 15);  // window background
  EXPECT_EQ(Text(16, 16, 8), "   OK   ");
  EXPECT_EQ(HeadlessAttr(16, 16), 15 * 16 + 4);  // swapped colours
  EXPECT_EQ(HeadlessAttr(16, 23), 15 * 16 + 4);  // over the old right-hand shadow
  EXPECT_EQ(Text(17, 16, 8), std::string(8, ' '));
  EXPECT_EQ(HeadlessAttr(17, 16), 1 * 16 + 15);
  DrawButton(ok_);
  EXPECT_EQ(HeadlessAttr(16, 15), 4 * 16 + 15);
  EXPECT_EQ(Text(17, 16, 8), std::string(8, '\xDF'));
  EXPECT_EQ(HeadlessChar(16, 23), 0xDC);
  KitShowMouse();
}

TEST_F(KitTest, ButtonWithoutShadowIsPushedInPlace) {
  int bg = 1, fg = 15;
  Blankwin(10, 10, 20, 50, bg, fg, 1, 12, 0, 2);
  int b = NewButton(3, 3, 6, "Go", 14, 2, 0);
  EXPECT_EQ(Text(13, 13, 6), "  Go  ");
  EXPECT_EQ(HeadlessAttr(13, 13), 2 * 16 + 14);
  PushButtonDown(b);
  EXPECT_EQ(Text(13, 13, 6), "  Go  ");
  EXPECT_EQ(HeadlessAttr(13, 13), 14 * 16 + 2);
  EXPECT_EQ(HeadlessChar(14, 14), ' ');
}

struct ButtonCase {
  const char* name;
  int row, col, width;
  const char* caption;
  int fg, bg, shadow, expected;
};

// The codes show the order of the checks: caption -3, fg -5, bg -6, shadow -7 and last the fit,
// -1. The "_before_" cases carry two faults and expect the earlier one's code. At the right frame,
// column 33 puts the face on screen columns 43 to 50, so the shadow would need 51, outside the
// window.
const ButtonCase kButtonErrors[] = {
    {"caption_wider", 2, 2, 8, "123456789", 15, 4, 0, -3},
    {"caption_before_fg", 2, 2, 8, "123456789", 16, 4, 0, -3},
    {"fg", 2, 2, 8, "OK", 16, 4, 0, -5},
    {"fg_before_bg", 2, 2, 8, "OK", -1, 16, 0, -5},
    {"bg", 2, 2, 8, "OK", 15, 16, 0, -6},
    {"shadow_2", 2, 2, 8, "OK", 15, 4, 2, -7},
    {"shadow_before_fit", 20, 2, 8, "OK", 15, 4, -1, -7},
    {"shadow_crosses_right_frame", 2, 33, 8, "OK", 15, 4, 1, -1},
    {"shadow_crosses_bottom_frame", 10, 2, 8, "OK", 15, 4, 1, -1},
    {"below_bottom", 11, 2, 8, "OK", 15, 4, 0, -1},
    {"left_of_frame", 2, -1, 8, "OK", 15, 4, 0, -1},
};

class NewButtonErrorTest : public KitTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(NewButtonErrorTest, RefusedAndNothingDrawn) {
  const ButtonCase& c = GetParam();
  int bg = 1, fg = 15;
  Blankwin(10, 10, 20, 50, bg, fg, 1, 12, 0, 2);  // 11 rows, 41 columns
  std::vector<uint16_t> before = Screen();
  EXPECT_EQ(NewButton(c.row, c.col, c.width, c.caption, c.fg, c.bg, c.shadow), c.expected);
  EXPECT_EQ(Screen(), before);
  // Owner 0 in the first control's slot shows that the refused button took no table entry.
  EXPECT_EQ(Kit.ControlTable[1].Owner, 0);
}

INSTANTIATE_TEST_SUITE_P(Checks, NewButtonErrorTest, ::testing::ValuesIn(kButtonErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// Row 10 is the bottom frame line. A flat button may lie on it, while the case above with a shadow
// on the same row is refused.
TEST_F(KitTest, ButtonFitsTheFrameEdges) {
  int bg = 1, fg = 15;
  Blankwin(10, 10, 20, 50, bg, fg, 1, 12, 0, 2);
  EXPECT_GE(NewButton(9, 31, 9, "Edge", 15, 4, 1), 1);   // shadow on the last interior cells
  EXPECT_GE(NewButton(10, 0, 8, "Frame", 15, 4, 0), 1);  // on the bottom frame line
}

struct FocusCase {
  const char* name;
  std::vector<std::string> keys;
  int event, focus;  // focus: 0 nothing, 1 OK, 2 Cancel
};

class FocusCycleTest : public DialogTest, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(FocusCycleTest, EndsWhereExpected) {
  const FocusCase& c = GetParam();
  KeysLater(c.keys);
  EXPECT_EQ(Event(), c.event);
  int expected = c.focus == 0 ? -1 : (c.focus == 1 ? ok_ : cancel_);
  EXPECT_EQ(Focus(), expected);
  if (c.focus) {
    EXPECT_TRUE(Highlighted(expected));
  }
  if (c.focus != 1) {
    EXPECT_FALSE(Highlighted(ok_));
  }
  if (c.focus != 2) {
    EXPECT_FALSE(Highlighted(cancel_));
  }
}

// The cycle is nothing, OK, Cancel, nothing. In past_the_last the third Tab leaves nothing
// focused, so Enter has no effect and Esc gives event 1; in starts_again the fourth Tab is on OK
// and Enter gives 3.
INSTANTIATE_TEST_SUITE_P(
    Keys, FocusCycleTest,
    ::testing::Values(
        FocusCase{"tab_from_nothing", {kTab, kEnter}, 3, 1},
        FocusCase{"tab_tab", {kTab, kTab, kEnter}, 3, 2},
        FocusCase{"past_the_last", {kTab, kTab, kTab, kEnter, kEsc}, 1, 0},
        FocusCase{"starts_again", {kTab, kTab, kTab, kTab, kEnter}, 3, 1},
        FocusCase{"shift_tab_from_nothing", {Ext(15), kEnter}, 3, 2},
        FocusCase{"shift_tab_past_the_first", {Ext(15), Ext(15), Ext(15), kEsc}, 1, 0},
        FocusCase{"right_and_left", {Ext(77), Ext(77), Ext(75), kEnter}, 3, 1},
        FocusCase{"down_and_up_without_scroll_text", {Ext(80), Ext(80), Ext(72), kEnter}, 3, 1},
        FocusCase{"enter_without_focus_does_nothing", {kEnter, kEsc}, 1, 0},
        FocusCase{"other_keys_ignored", {"x", Ext(59), kEsc}, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, EventReturnsTheHandle) {
  KeysLater({kEsc});
  int event = 0;
  EXPECT_EQ(GetEvent(event), handle_);
  EXPECT_EQ(event, 1);
}

TEST_F(DialogTest, KeysTypedBeforeTheCallAreLost) {
  // The focus cycle has three states, so these 31 Tabs would end on OK (31 = 10 * 3 + 1) and Enter
  // would push it. They are dropped instead, Enter finds no focus, and the answer comes from the
  // Esc.
  for (int i = 0; i < 30; ++i) HeadlessKey(kTab);  // a held-down key
  HeadlessKey(kTab, Now() + 0.2);                  // still draining
  HeadlessKey(kEnter, Now() + 2);
  HeadlessKey(kEsc, Now() + 2.5);
  EXPECT_EQ(Event(), 1);
  EXPECT_GE(Now(), 2.5);
  EXPECT_EQ(Focus(), -1);
}

TEST_F(DialogTest, ClickOnButtonReleasedElsewhereStillPushesIt) {
  double t = Now() + 0.1;
  HeadlessMouse(16, 17, 1, t);
  HeadlessMouse(30, 70, 1, t + 0.1);  // dragged away, still down
  HeadlessMouse(30, 70, 0, t + 0.3);
  EXPECT_EQ(Event(), 3);
  EXPECT_GE(Now(), t + 0.3);  // only once the button came up
  EXPECT_EQ(Focus(), ok_);
  EXPECT_TRUE(Highlighted(ok_));
  EXPECT_EQ(Text(17, 16, 8), std::string(8, '\xDF'));  // raised again
}

TEST_F(DialogTest, ClickMovesTheFocusFromAnotherButton) {
  KeysLater({kTab});
  double t = Now() + 0.5;
  HeadlessMouse(16, 32, 1, t);
  HeadlessMouse(16, 32, 0, t + 0.05);
  EXPECT_EQ(Event(), 3);
  EXPECT_EQ(Focus(), cancel_);
  EXPECT_FALSE(Highlighted(ok_));
}

TEST_F(DialogTest, ClicksOutsideTheWindowOrOnNothingAreIgnored) {
  double t = Now() + 0.1;
  HeadlessMouse(5, 5, 1, t);  // outside
  HeadlessMouse(5, 5, 0, t + 0.05);
  HeadlessMouse(12, 40, 1, t + 0.2);  // inside, on no control
  HeadlessMouse(12, 40, 0, t + 0.25);
  HeadlessMouse(12, 13, 1, t + 0.4);  // on the label
  HeadlessMouse(12, 13, 0, t + 0.45);
  HeadlessKey(kEsc, t + 1);
  EXPECT_EQ(Event(), 1);
  EXPECT_GE(Now(), t + 1);
}

TEST_F(DialogTest, RightButtonHeldMakesAClickCountForNothing) {
  double t = Now() + 0.1;
  // The value is a bit mask: 2 is the right button and 3 both, so the left one goes down while the
  // right is held.
  HeadlessMouse(16, 17, 2, t);
  HeadlessMouse(16, 17, 3, t + 0.05);
  HeadlessMouse(16, 17, 0, t + 0.1);
  HeadlessKey(kEsc, t + 1);
  EXPECT_EQ(Event(), 1);
  EXPECT_GE(Now(), t + 1);
}

TEST_F(DialogTest, SingleClickOnTheCloseBoxDoesNothing) {
  double t = Now() + 0.1;
  HeadlessMouse(10, 10, 1, t);
  HeadlessMouse(10, 10, 0, t + 0.05);
  HeadlessKey(kEsc, t + 2);
  EXPECT_EQ(Event(), 1);
  EXPECT_GE(Now(), t + 2);
}

// A BIOS tick is about 55 ms, so four are about 0.22 seconds and the second press, 0.09 after the
// first, is in time. No Esc is queued, so the event must come from the double-click.
TEST_F(DialogTest, DoubleClickOnTheCloseBoxCancels) {
  double t = Now() + 0.1;
  HeadlessMouse(10, 10, 1, t);
  HeadlessMouse(10, 10, 0, t + 0.03);
  HeadlessMouse(10, 10, 1, t + 0.09);  // within four ticks
  HeadlessMouse(10, 10, 0, t + 0.12);
  EXPECT_EQ(Event(), 1);
  EXPECT_LT(Now(), t + 1);
}

TEST_F(DialogTest, TwoPressesSeenAtOnceOnTheCloseBoxCancel) {
  double t = Now() + 0.1;
  // The four states share one moment and end with the button up. A check of just the current state
  // would miss both presses.
  for (uint16_t buttons : {1, 0, 1, 0}) HeadlessMouse(10, 10, buttons, t);
  EXPECT_EQ(Event(), 1);
  EXPECT_LT(Now(), t + 0.01);
}

TEST_F(DialogTest, SecondClickTooLateOrElsewhereIsNoDoubleClick) {
  double t = Now() + 0.1;
  HeadlessMouse(10, 10, 1, t);
  HeadlessMouse(10, 10, 0, t + 0.03);
  HeadlessMouse(10, 10, 1, t + 0.6);  // after the four ticks: a new single click
  HeadlessMouse(10, 10, 0, t + 0.63);
  HeadlessKey(kEsc, t + 3);
  EXPECT_EQ(Event(), 1);
  EXPECT_GE(Now(), t + 3);
}

TEST_F(KitMouseTest, DoubleClickOnACornerWithoutCloseBoxDoesNothing) {
  int bg = 1, fg = 15;
  Blankwin(10, 10, 20, 50, bg, fg, 1, 12, 0, 2);
  double t = Now() + 0.1;
  HeadlessMouse(10, 10, 1, t);
  HeadlessMouse(10, 10, 0, t + 0.03);
  HeadlessMouse(10, 10, 1, t + 0.09);
  HeadlessMouse(10, 10, 0, t + 0.12);
  HeadlessKey(kEsc, t + 2);
  EXPECT_EQ(Event(), 1);
  EXPECT_GE(Now(), t + 2);
}

// The press on OK and its release are over before Event is called. Closing the other window makes
// the dialog current again, and the old press must neither push OK nor give it the focus.
TEST_F(DialogTest, PressWhileAWindowIsDrawnIsNotAClickLater) {
  HeadlessMouse(16, 17, 1);  // on OK, while the next window is being drawn
  HeadlessAdvance(1000);
  HeadlessMouse(16, 17, 0);
  HeadlessAdvance(1000);
  int bg = 2, fg = 15;
  Blankwin(30, 10, 35, 50, bg, fg, 1, 12, 0, 2);
  CloseWindow();
  HeadlessKey(kEsc, Now() + 1);
  EXPECT_EQ(Event(), 1);
  EXPECT_EQ(Focus(), -1);
}

TEST_F(DialogTest, AboutBoxOpensOnceAndCloses) {
  KitHideMouse();
  std::vector<uint16_t> before = Screen();
  KitShowMouse();
  double t = Now() + 0.1;
  HeadlessKey("\x01", t);
  HeadlessKey("\x01", t + 0.5);  // while it is open: nothing
  HeadlessKey(kEsc, t + 1);      // closes the about box
  HeadlessKey(kEsc, t + 1.5);    // the dialog's own event
  EXPECT_EQ(Event(), 1);
  EXPECT_LT(Now(), t + 2);
  EXPECT_EQ(Kit.OpenCount, 1);
  EXPECT_EQ(Kit.SlotHandle[Kit.CurrentWindow], handle_);
  KitHideMouse();
  EXPECT_EQ(ScreenDiff(before), "");
  KitShowMouse();
}

TEST_F(DialogTest, TickDelayWaitsForTheTicks) {
  uint32_t start = BiosTickCount();
  TickDelay(4);
  uint32_t end = BiosTickCount();
  EXPECT_GE(end - start, 4u);
  EXPECT_LE(end - start, 5u);
}

// Fields in the cycle: control 4 is a field, after the buttons.
class FieldCycleTest : public DialogTest {
 protected:
  // Made after the buttons, the field comes last: the cycle is nothing, OK, Cancel, field,
  // nothing.
  void SetUp() override {
    DialogTest::SetUp();
    int width = 10;
    std::string text = "abc";
    field_ = NewInputField(3, 5, width, text, 0, 7);
  }
  int field_ = 0;
};

// Three Tabs reach the field and x overwrites the a of abc; the edit must still be in ControlText
// once the focus has moved on.
TEST_F(FieldCycleTest, TabEditsTheFieldOnTheWay) {
  // Past the field the focus goes to nothing, and the next Tab starts again.
  KeysLater({kTab, kTab, kTab, "x", kTab, kTab, kEnter});
  EXPECT_EQ(Event(), 3);
  EXPECT_EQ(Focus(), ok_);
  EXPECT_EQ(Kit.ControlText[field_], "xbc");
}

TEST_F(FieldCycleTest, ShiftTabFromNothingEditsTheLastControl) {
  KeysLater({Ext(15), "y", Ext(15), kEnter});
  EXPECT_EQ(Event(), 3);
  EXPECT_EQ(Focus(), cancel_);
  EXPECT_EQ(Kit.ControlText[field_], "ybc");
}

// The first Esc just ends the editing and keeps the z. Enter then finds no focus, and it takes the
// second Esc to cancel the dialog.
TEST_F(FieldCycleTest, EscInAFieldTakesTheFocusAway) {
  KeysLater({Ext(15), "z", kEsc, kEnter, kEsc});
  EXPECT_EQ(Event(), 1);
  EXPECT_EQ(Focus(), -1);
  EXPECT_EQ(Kit.ControlText[field_], "zbc");
}

TEST_F(FieldCycleTest, CtrlPgUpInAFieldTakesTheFocusAway) {
  KeysLater({Ext(15), Ext(132), kEnter, kEsc});
  EXPECT_EQ(Event(), 1);
  EXPECT_EQ(Focus(), -1);
}

// Built on KitTest instead of KitMouseTest. The one Esc queued must cancel the window straight
// from the field, where the test above with a mouse needs two; the q typed before it is kept.
TEST_F(KitTest, EscInAFieldWithoutAMouseCancels) {
  int bg = 1, fg = 15;
  Blankwin(10, 10, 20, 50, bg, fg, 1, 12, 1, 2);
  int width = 10;
  std::string text;
  int field = NewInputField(3, 5, width, text, 0, 7);
  KeysLater({kTab, "q", kEsc});
  EXPECT_EQ(Event(), 1);
  EXPECT_EQ(Kit.ControlText[field], "q");
}
}  // namespace
