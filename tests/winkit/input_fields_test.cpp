#include "winkit/input_fields.h"

#include "kit_fixture.h"

namespace {
const std::string kIns = ExtendedKey(82), kDel = ExtendedKey(83), kHome = ExtendedKey(71),
                  kEnd = ExtendedKey(79), kLeft = ExtendedKey(75), kRight = ExtendedKey(77),
                  kCtrlEnd = ExtendedKey(117), kBs = "\b";

// A field at row 12, columns 15 onwards, in a window at rows 10-20, columns 10-50.
class FieldTest : public KitTest {
 protected:
  // The text comes by value because NewInputField may cut the string it is handed. Row 2 and
  // column 5 count from the window's corner at 10, 10, which gives screen row 12, column 15.
  int Field(std::string text, int width = 10) {
    int bg = 1, fg = 15;
    Blankwin(10, 10, 20, 50, bg, fg, 1, 12, 0, 2);
    return NewInputField(2, 5, width, text, 0, 7);
  }
  // Edits with the keys and an Enter; answers the exit key.
  int Edit(int field, std::vector<std::string> keys, const std::string& exit = kEnter) {
    // The exit key goes last in the queue; without it EditField would have nothing to end on.
    keys.push_back(exit);
    KeysLater(keys);
    return EditField(field);
  }
};

// The text before the edit, the keys pressed and the text expected after a closing Enter. result
// must not be longer than width, because the test pads it with an unsigned subtraction.
struct EditCase {
  const char* name;
  std::string text;
  int width;
  std::vector<std::string> keys;
  std::string result;
};

class EditKeyTest : public FieldTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditKeyTest, GivesTheText) {
  const EditCase& c = GetParam();
  int field = Field(c.text, c.width);
  EXPECT_EQ(Edit(field, c.keys), 13);
  EXPECT_EQ(Kit.ControlText[field], c.result);
  std::string shown = c.result + std::string(static_cast<size_t>(c.width) - c.result.size(), ' ');
  EXPECT_EQ(Text(12, 15, c.width), shown);
}

// An edit starts on the first character in overwrite mode. Two Rights reach the first l of hello,
// so X and Y give heXYo, or heXYllo after Ins. At width 3 the cursor stays on the last cell, so d
// replaces c and e replaces d, leaving abe. In ctrl_y_clears the d must land in column 1: leading
// blanks are kept, so a cursor left in column 2 would show.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditKeyTest,
    ::testing::Values(
        EditCase{"type_into_empty", "", 10, {"a", "b", "c"}, "abc"},
        EditCase{"overwrite_in_the_middle", "hello", 10, {kRight, kRight, "X", "Y"}, "heXYo"},
        EditCase{"insert_in_the_middle", "hello", 10, {kIns, kRight, kRight, "X", "Y"}, "heXYllo"},
        EditCase{"insert_into_a_full_field", "abcde", 5, {kIns, "X"}, "abcde"},
        EditCase{"overwrite_keeps_replacing_the_last", "", 3, {"a", "b", "c", "d", "e"}, "abe"},
        EditCase{"backspace_at_the_start", "abc", 10, {kBs}, "abc"},
        EditCase{"backspace_overwrite_blanks", "abc", 10, {kRight, kRight, kBs}, "a c"},
        EditCase{"backspace_insert_removes", "abc", 10, {kIns, kRight, kRight, kBs}, "ac"},
        EditCase{"backspace_at_the_end", "abc", 10, {kEnd, kBs}, "ab"},
        EditCase{"delete_in_overwrite", "abc", 10, {kDel}, "bc"},
        EditCase{"delete_in_insert", "abc", 10, {kIns, kRight, kDel}, "ac"},
        EditCase{"home", "abc", 10, {kEnd, kHome, "X"}, "Xbc"},
        EditCase{"end_appends", "abc", 10, {kEnd, "d"}, "abcd"},
        EditCase{"end_of_a_full_field", "abc", 3, {kEnd, "X"}, "abX"},
        EditCase{"left_stops_at_the_start", "abc", 10, {kLeft, kLeft, "X"}, "Xbc"},
        EditCase{"right_stops_at_the_end", "ab", 3, {kRight, kRight, kRight, kRight, "X"}, "abX"},
        EditCase{"ctrl_y_clears", "abc", 10, {kRight, "\x19", "d"}, "d"},
        EditCase{"ctrl_c_clears", "abc", 10, {"\x03"}, ""},
        EditCase{"ctrl_end_clears_to_the_end", "abcdef", 10, {kRight, kRight, kCtrlEnd}, "ab"},
        EditCase{"leading_blanks_kept", "", 10, {" ", " ", "x"}, "  x"},
        EditCase{"trailing_blanks_dropped", "", 10, {"x", " ", " "}, "x"},
        EditCase{"other_keys_ignored", "ab", 10, {ExtendedKey(59), "\x01", kEnd, "c"}, "abc"},
        EditCase{"insert_toggles_back", "abc", 10, {kIns, kIns, "X"}, "Xbc"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FieldTest, ExitKeysEndTheEditAndKeepTheText) {
  for (auto [key, code] : std::vector<std::pair<std::string, int>>{{kEnter, 13},
                                                                   {kEsc, 27},
                                                                   {kTab, 9},
                                                                   {ExtendedKey(15), -15},
                                                                   {ExtendedKey(72), -72},
                                                                   {ExtendedKey(80), -80},
                                                                   {ExtendedKey(132), -132}}) {
    int field = Field("");
    EXPECT_EQ(Edit(field, {"h", "i"}, key), code);
    EXPECT_EQ(Kit.ControlText[field], "hi");
    CloseWindow();
  }
}

TEST_F(FieldTest, CursorShowsTheModeAndHidesAfterwards) {
  int field = Field("abc");
  Edit(field, {kIns});
  DisplayState s = VideoDisplayState();
  EXPECT_FALSE(s.cursorVisible);
  // The mask keeps the start scan line and drops bit 5, which on VGA switches the cursor off.
  EXPECT_EQ(s.cursorStart & 0x1F, 0);  // the block of insert mode was the last shape
  Edit(field, {kRight});
  s = VideoDisplayState();
  EXPECT_EQ(s.cursorStart & 0x1F, 6);  // every edit starts in overwrite mode
  EXPECT_EQ(s.cursorEnd, 7);
  // The display state counts from 0, so 11 is screen row 12.
  EXPECT_EQ(s.cursorRow, 11);
  EXPECT_EQ(s.cursorColumn, 15);  // column 16: the second character
}

TEST_F(FieldTest, TextLongerThanTheFieldIsCut) {
  int bg = 1, fg = 15;
  Blankwin(10, 10, 20, 50, bg, fg, 1, 12, 0, 2);
  std::string text = "abcdefgh";
  int width = 5;
  int field = NewInputField(2, 5, width, text, 0, 7);
  EXPECT_EQ(text, "abcde");
  EXPECT_EQ(Kit.ControlText[field], "abcde");
  EXPECT_EQ(Text(12, 15, 6), "abcde ");
  EXPECT_EQ(HeadlessAttr(12, 15), 7 * 16 + 0);
  EXPECT_EQ(HeadlessAttr(12, 20), 1 * 16 + 0);  // the window beyond the field
}

TEST_F(FieldTest, MaskedFieldShowsStars) {
  int bg = 1, fg = 15;
  Blankwin(10, 10, 20, 50, bg, fg, 1, 12, 0, 2);
  std::string text = "ab";
  int width = -6;
  int field = NewInputField(2, 5, width, text, 0, 7);
  EXPECT_EQ(width, 6);
  EXPECT_EQ(Kit.ControlTable[field].Style, 1);
  EXPECT_EQ(Text(12, 15, 6), "**    ");
  EXPECT_EQ(Edit(field, {kEnd, "c", kIns, kHome, "z"}), 13);
  EXPECT_EQ(Kit.ControlText[field], "zabc");
  EXPECT_EQ(Text(12, 15, 6), "****  ");
}

// row and col count from the window's corner, where 0 is the frame; expected is the negative code
// returned.
struct FieldErrorCase {
  const char* name;
  int row, col, width, fg, bg, expected;
};

class NewFieldErrorTest : public KitTest, public ::testing::WithParamInterface<FieldErrorCase> {};

TEST_P(NewFieldErrorTest, RefusedAndNothingDrawn) {
  const FieldErrorCase& c = GetParam();
  int bg = 1, fg = 15;
  Blankwin(10, 10, 20, 50, bg, fg, 1, 12, 0, 2);  // interior rows 11-19, columns 11-49
  std::vector<uint16_t> before = Screen();
  int width = c.width;
  std::string text = "text";
  EXPECT_EQ(NewInputField(c.row, c.col, width, text, c.fg, c.bg), c.expected);
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(Kit.ControlTable[1].Owner, 0);
  EXPECT_EQ(text, "text");
}

// Cases with two faults fix the order of the checks: foreground, then background, then fit. A
// start at column 33 with width 8 ends at column 40, which is the frame at screen column 50, so 32
// would be the last start that fits.
INSTANTIATE_TEST_SUITE_P(
    Checks, NewFieldErrorTest,
    ::testing::Values(FieldErrorCase{"fg", 2, 2, 8, 16, 7, -5},
                      FieldErrorCase{"fg_before_bg", 2, 2, 8, -1, 16, -5},
                      FieldErrorCase{"bg", 2, 2, 8, 0, 16, -6},
                      FieldErrorCase{"bg_before_fit", 0, 2, 8, 0, 16, -6},
                      FieldErrorCase{"on_the_top_frame", 0, 2, 8, 0, 7, -1},
                      FieldErrorCase{"on_the_bottom_frame", 10, 2, 8, 0, 7, -1},
                      FieldErrorCase{"on_the_left_frame", 2, 0, 8, 0, 7, -1},
                      FieldErrorCase{"onto_the_right_frame", 2, 33, 8, 0, 7, -1},
                      FieldErrorCase{"no_width", 2, 2, 0, 0, 7, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Columns 11 to 49 are 39 cells, so a field from column 1 may be exactly this wide.
TEST_F(KitTest, FieldFillsTheInteriorExactly) {
  int bg = 1, fg = 15;
  Blankwin(10, 10, 20, 50, bg, fg, 1, 12, 0, 2);
  int width = 39;
  std::string text;
  EXPECT_GE(NewInputField(1, 1, width, text, 0, 7), 1);
}

// With a mouse: buttons end the edit.
class MouseFieldTest : public KitMouseTest {
 protected:
  // The base SetUp must run first, since it prepares the window kit that Blankwin needs. The field
  // covers row 12, columns 15 to 24, and the button starts at row 16, column 15; the click
  // positions below rely on this.
  void SetUp() override {
    KitMouseTest::SetUp();
    int bg = 1, fg = 15;
    Blankwin(10, 10, 20, 50, bg, fg, 1, 12, 0, 2);
    int width = 10;
    std::string text = "abc";
    field_ = NewInputField(2, 5, width, text, 0, 7);
    button_ = NewButton(6, 5, 8, "OK", 15, 4, 1);
  }
  int field_ = 0, button_ = 0;
};

TEST_F(MouseFieldTest, RightButtonEndsTheEditLikeEsc) {
  KeysLater({"x"});
  HeadlessMouse(30, 70, 2, Now() + 0.5);
  HeadlessMouse(30, 70, 0, Now() + 0.6);
  EXPECT_EQ(EditField(field_), 27);
  EXPECT_EQ(Kit.ControlText[field_], "xbc");
}

TEST_F(MouseFieldTest, PressOnTheFieldMovesTheCursor) {
  HeadlessMouse(12, 18, 1, Now() + 0.1);  // column 4 of the field
  HeadlessMouse(12, 18, 0, Now() + 0.15);
  KeysLater({"Z", kEnter}, 0.5);
  EXPECT_EQ(EditField(field_), 13);
  EXPECT_EQ(Kit.ControlText[field_], "abcZ");
}

TEST_F(MouseFieldTest, ClickElsewhereEndsTheEditAndActsAsAClick) {
  double t = Now() + 0.1;
  HeadlessMouse(12, 16, 1, t);  // into the field
  HeadlessMouse(12, 16, 0, t + 0.05);
  KeysLater({"Q"}, 0.5);
  HeadlessMouse(16, 17, 1, t + 1);  // on OK
  HeadlessMouse(16, 17, 0, t + 1.05);
  EXPECT_EQ(Event(), 3);
  EXPECT_EQ(Kit.WindowTable[Kit.CurrentWindow].FocusControl, button_);
  EXPECT_EQ(Kit.ControlText[field_], "aQc");
}

TEST_F(MouseFieldTest, EscAfterAClickInTheFieldLeavesTheEdit) {
  double t = Now() + 0.1;
  HeadlessMouse(12, 16, 1, t);  // into the field
  HeadlessMouse(12, 16, 0, t + 0.05);
  HeadlessMouse(12, 18, 1, t + 0.3);  // again, to move the cursor
  HeadlessMouse(12, 18, 0, t + 0.35);
  HeadlessKey(kEsc, t + 0.6);  // leaves the field, no event
  HeadlessKey("x", t + 1);     // not typed into the field any more
  HeadlessKey(kEsc, t + 1.5);
  EXPECT_EQ(Event(), 1);
  EXPECT_GE(Now(), t + 1.5);
  EXPECT_EQ(Kit.WindowTable[Kit.CurrentWindow].FocusControl, -1);
  EXPECT_EQ(Kit.ControlText[field_], "abc");
}
}  // namespace
