#include "winkit/windows.h"

#include <algorithm>

#include "kit_fixture.h"
#include "winkit/input_fields.h"

namespace {
struct BlankwinCase {
  const char* name;
  // In frame, 1 is a single and 2 a double line. The sign of kind decides the shadow: 2 draws one,
  // -2 does not. The shadow counts towards the size, so bottom 50 reaches row 51 and right 79
  // reaches column 81; both are refused although the frame itself would fit.
  int top, left, bottom, right, bg, fg, frame, accent, kind;
  int expected;
};

// Each case breaks one or more rules; the first check in order decides.
const BlankwinCase kBlankwinErrors[] = {
    {"background above 15", 5, 5, 10, 20, 16, 15, 1, 4, 2, -4},
    {"background -16", 5, 5, 10, 20, -16, 15, 1, 4, 2, -4},
    {"background before foreground", 5, 5, 10, 20, 16, 16, 1, 4, 2, -4},
    {"foreground above 15", 5, 5, 10, 20, 1, 16, 1, 4, 2, -5},
    {"foreground before accent", 5, 5, 10, 20, 1, -16, 1, 16, 2, -5},
    {"accent below 0", 5, 5, 10, 20, 1, 15, 1, -1, 2, -7},
    {"accent before height", 5, 5, 6, 20, 1, 15, 1, 16, 2, -7},
    {"two rows", 5, 5, 6, 20, 1, 15, 1, 4, 2, -8},
    {"height before width", 5, 5, 6, 6, 1, 15, 1, 4, 2, -8},
    {"two columns", 5, 5, 10, 6, 1, 15, 1, 4, 2, -9},
    {"width before kind", 5, 5, 10, 6, 1, 15, 1, 4, 0, -9},
    {"kind 0", 5, 5, 10, 20, 1, 15, 1, 4, 0, -12},
    {"kind 5", 5, 5, 10, 20, 1, 15, 1, 4, 5, -12},
    {"kind -5", 5, 5, 10, 20, 1, 15, 1, 4, -5, -12},
    {"kind before frame", 5, 5, 10, 20, 1, 15, 3, 4, 5, -12},
    {"frame 3", 5, 5, 10, 20, 1, 15, 3, 4, 2, -6},
    {"frame 0", 5, 5, 10, 20, 1, 15, 0, 4, 2, -6},
    {"frame before screen", 5, 5, 60, 20, 1, 15, 0, 4, 2, -6},
    {"shadow below row 50", 40, 5, 50, 20, 1, 15, 1, 4, 2, -2},
    {"bottom below row 50", 40, 5, 51, 20, 1, 15, 1, 4, -2, -2},
    {"shadow beyond column 80", 5, 60, 10, 79, 1, 15, 1, 4, 2, -3},
    {"rows before columns", 40, 60, 50, 79, 1, 15, 1, 4, 2, -2},
    {"top above row 1", 0, 5, 10, 20, 1, 15, 1, 4, 2, -2},
    {"left before column 1", 5, 0, 10, 20, 1, 15, 1, 4, 2, -3},
};

class BlankwinErrorTest : public KitTest, public ::testing::WithParamInterface<BlankwinCase> {};

TEST_P(BlankwinErrorTest, ReturnsCodeAndChangesNothing) {
  const BlankwinCase& c = GetParam();
  int keepBg = 3, keepFg = 4;
  ASSERT_EQ(Blankwin(20, 20, 25, 40, keepBg, keepFg, 1, 2, 1, 2), 1);
  FillBackground();
  std::vector<uint16_t> before = Screen();
  int bg = c.bg, fg = c.fg;
  EXPECT_EQ(Blankwin(c.top, c.left, c.bottom, c.right, bg, fg, c.frame, c.accent, 1, c.kind),
            c.expected);
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(bg, c.bg);
  EXPECT_EQ(fg, c.fg);
  EXPECT_EQ(Kit.OpenCount, 1);
  EXPECT_EQ(Kit.HandleCounter, 1);
  EXPECT_EQ(Kit.CurrentWindow, 1);
}

INSTANTIATE_TEST_SUITE_P(Checks, BlankwinErrorTest, ::testing::ValuesIn(kBlankwinErrors),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, and must
                           // differ. "kind 5" becomes kind_5 and "kind -5" becomes kind__5, so a
                           // new row needs a name that stays unique after this step.
                           std::string n = info.param.name;
                           // The cast below matters because isalnum is undefined for negative char
                           // values.
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST_F(KitTest, SixthWindowIsRefused) {
  for (int i = 1; i <= 5; ++i) {
    int bg = 1, fg = 15;
    EXPECT_EQ(Blankwin(i, i, i + 5, i + 10, bg, fg, 1, 4, 0, 2), i);
  }
  std::vector<uint16_t> before = Screen();
  int bg = 1, fg = 15;
  EXPECT_EQ(Blankwin(30, 30, 35, 40, bg, fg, 1, 4, 0, 2), -1);
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(Kit.OpenCount, 5);
}

TEST_F(KitTest, SingleFrameWithShadowAndCloseBox) {
  FillBackground();
  std::vector<uint16_t> under = Screen();
  int bg = -14, fg = -1;
  ASSERT_EQ(Blankwin(10, 20, 15, 30, bg, fg, 1, 12, 1, 2), 1);
  EXPECT_EQ(bg, 14);  // absolute values written back
  EXPECT_EQ(fg, 1);
  const uint8_t frameAttr = 14 * 16 + 1;
  auto expectCell = [](int r, int c, uint8_t ch, uint8_t attr) {
    EXPECT_EQ(HeadlessChar(r, c), ch) << r << "," << c;
    EXPECT_EQ(HeadlessAttr(r, c), attr) << r << "," << c;
  };
  expectCell(10, 20, 22, 14 * 16 + 12);  // close box in the accent colour
  expectCell(10, 21, 195, frameAttr);    // title tee right of it
  expectCell(11, 20, 194, frameAttr);    // joint below it
  for (int c = 22; c <= 29; ++c) expectCell(10, c, 196, frameAttr);
  expectCell(10, 30, 191, frameAttr);
  expectCell(15, 20, 192, frameAttr);
  for (int c = 21; c <= 29; ++c) expectCell(15, c, 196, frameAttr);
  expectCell(15, 30, 217, frameAttr);
  for (int r = 12; r <= 14; ++r) expectCell(r, 20, 179, frameAttr);
  for (int r = 11; r <= 14; ++r) expectCell(r, 30, 179, frameAttr);
  for (int r = 11; r <= 14; ++r)
    for (int c = 21; c <= 29; ++c) expectCell(r, c, ' ', 14 * 16);
  // The shadow keeps character and foreground, clears background and blink.
  auto underAt = [&](int r, int c) { return under[(r - 1) * 80 + (c - 1)]; };
  for (int c = 22; c <= 32; ++c)
    expectCell(16, c, underAt(16, c) & 0xFF, (underAt(16, c) >> 8) & 0x0F);
  for (int r = 11; r <= 16; ++r)
    for (int c = 31; c <= 32; ++c)
      expectCell(r, c, underAt(r, c) & 0xFF, (underAt(r, c) >> 8) & 0x0F);
  for (uint16_t cell : {Cell(16, 20), Cell(16, 21), Cell(10, 31), Cell(10, 32)})
    EXPECT_NE(std::find(under.begin(), under.end(), cell), under.end());
  EXPECT_EQ(Cell(16, 20), underAt(16, 20));
  EXPECT_EQ(Cell(10, 31), underAt(10, 31));
  EXPECT_EQ(Cell(17, 22), underAt(17, 22));
  EXPECT_EQ(Cell(11, 33), underAt(11, 33));

  EXPECT_EQ(CloseWindow(), 0);
  EXPECT_EQ(Screen(), under);
  EXPECT_EQ(Kit.WindowsOpen, 0);
  EXPECT_EQ(Kit.CurrentWindow, 0);
}

TEST_F(KitTest, DoubleFrameWithoutShadowOrCloseBox) {
  FillBackground();
  std::vector<uint16_t> under = Screen();
  int bg = 4, fg = 15;
  ASSERT_EQ(Blankwin(1, 1, 3, 3, bg, fg, 2, 0, 0, -2), 1);  // the smallest window
  const uint8_t a = 4 * 16 + 15;
  EXPECT_EQ(HeadlessRowText(1).substr(0, 3), "\xC9\xCD\xBB");
  EXPECT_EQ(HeadlessRowText(2).substr(0, 3), "\xBA \xBA");
  EXPECT_EQ(HeadlessRowText(3).substr(0, 3), "\xC8\xCD\xBC");
  EXPECT_EQ(HeadlessAttr(1, 1), a);
  EXPECT_EQ(HeadlessAttr(2, 2), 4 * 16);
  EXPECT_EQ(Cell(4, 3), under[3 * 80 + 2]);  // no shadow
  EXPECT_EQ(Cell(2, 4), under[80 + 3]);
  EXPECT_EQ(Kit.TitleTeeLeft, 181);
  EXPECT_EQ(Kit.TitleTeeRight, 198);
  CloseWindow();
  EXPECT_EQ(Screen(), under);
}

TEST_F(KitTest, ShadowlessWindowMayTouchTheLastRow) {
  int bg = 1, fg = 15;
  // Bottom 50 and right 80 are the last row and column. Without a shadow only the frame has to
  // fit, while kind 2 would be refused here.
  EXPECT_EQ(Blankwin(45, 60, 50, 80, bg, fg, 1, 4, 0, -2), 1);
}

TEST_F(KitTest, HandlesCountUpAndRestartAfterTheLastClose) {
  EXPECT_EQ(CloseWindow(), 1);  // nothing open: nothing happens
  int bg = 1, fg = 15;
  EXPECT_EQ(Blankwin(5, 5, 10, 20, bg, fg, 1, 4, 0, 2), 1);
  EXPECT_EQ(Kit.WindowsOpen, -1);
  EXPECT_EQ(Blankwin(6, 6, 11, 21, bg, fg, 1, 4, 0, 2), 2);
  CloseWindow();
  EXPECT_EQ(Blankwin(7, 7, 12, 22, bg, fg, 1, 4, 0, 2), 3);  // never shared while open
  CloseWindow();
  CloseWindow();
  EXPECT_EQ(Kit.WindowsOpen, 0);
  EXPECT_EQ(Blankwin(5, 5, 10, 20, bg, fg, 1, 4, 0, 2), 1);
}

// Three overlapping windows with shadows, each with a title and a label.
struct Spec {
  int top, left, bottom, right, bg, fg, frame;
  const char* label;
};
// The rectangles share rows 15 to 20 and columns 30 to 40, so each raise has to redraw cells that
// both other windows also cover.
const Spec kStack[3] = {{5, 5, 20, 40, 1, 15, 1, "bottom window"},
                        {10, 20, 28, 55, 2, 14, 2, "middle window"},
                        {15, 30, 35, 70, 3, 0, 1, "top window"}};

class RaiseTest : public KitTest, public ::testing::WithParamInterface<bool> {
  // The test parameter reaches the fixture through this override, so the same body runs with and
  // without a mouse.
  bool WithMouse() override { return GetParam(); }

 protected:
  int Open(int which) {
    const Spec& s = kStack[which];
    int bg = -s.bg, fg = s.fg;
    int handle = Blankwin(s.top, s.left, s.bottom, s.right, bg, fg, s.frame, 12, 1, 2);
    EXPECT_GE(handle, 1);
    WindowTitle("Title", 15, 4);
    WindowPrint(2, 2, 14, s.label);
    WindowPrint(s.bottom - s.top - 1, 1, 15, std::string(s.right - s.left - 1, '#'));
    return handle;
  }
  // The screen with the windows opened in this order, drawn from scratch.
  std::vector<uint16_t> Reference(const std::vector<int>& order) {
    for (int which : order) Open(which);
    std::vector<uint16_t> screen = Screen();
    for (size_t i = 0; i < order.size(); ++i) CloseWindow();
    return screen;
  }
  // Raises and closes the three windows over the background that fill
  // draws; every screen must match the windows drawn from scratch.
  void RaiseAndCloseOver(void (*fill)()) {
    if (Kit.MouseActive) Pointer(18, 35);  // over all three windows
    KitHideMouse();
    fill();
    KitShowMouse();
    std::vector<uint16_t> background = Screen();
    auto afterA = Reference({1, 2, 0});
    auto afterB = Reference({2, 0, 1});
    auto onlyCA = Reference({2, 0});
    auto onlyA = Reference({0});
    auto afterC = Reference({0, 2});
    ASSERT_EQ(Screen(), background);

    int a = Open(0), b = Open(1), c = Open(2);
    NewFocusWindow(a);
    EXPECT_EQ(ScreenDiff(afterA), "");
    EXPECT_EQ(Kit.SlotHandle[Kit.CurrentWindow], a);
    // ZOrder is now b, c, a.
    NewFocusWindow(b);
    EXPECT_EQ(ScreenDiff(afterB), "");
    CloseWindow();
    EXPECT_EQ(ScreenDiff(onlyCA), "");
    NewFocusWindow(c);
    EXPECT_EQ(ScreenDiff(afterC), "");
    CloseWindow();
    EXPECT_EQ(ScreenDiff(onlyA), "");
    NewFocusWindow(a);  // already on top: nothing changes
    EXPECT_EQ(ScreenDiff(onlyA), "");
    CloseWindow();
    EXPECT_EQ(ScreenDiff(background), "");
    EXPECT_EQ(Kit.WindowsOpen, 0);
  }
};

TEST_P(RaiseTest, RaisingAndClosingMatchesDrawingInThatOrder) {
  RaiseAndCloseOver(FillBackground);
}

// Character 255 on attribute FFh (all bits set) is a cell like any other,
// not the mark of a cell that a raise has taken.
TEST_P(RaiseTest, CellsWithAllBitsSetAreKeptLikeAnyOther) {
  RaiseAndCloseOver([] { std::fill_n(VideoMemory(), 80 * 50 * 2, uint8_t{0xFF}); });
}

INSTANTIATE_TEST_SUITE_P(MouseOrNot, RaiseTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Mouse" : "NoMouse"; });

TEST_F(KitTest, TitleIsCutAndCentred) {
  int bg = 1, fg = 15;
  Blankwin(5, 10, 10, 21, bg, fg, 1, 4, 0, 2);  // 12 wide
  EXPECT_EQ(WindowTitle("ABCDEFGHIJKLMNOP", 14, 4), 0);
  // Corner, line and tee on each side take six of the 12 columns, so six letters remain. The
  // literal is split because the A after \xB4 would be read as another hex digit of the escape.
  EXPECT_EQ(Text(5, 10, 12),
            "\xDA\xC4\xB4"
            "ABCDEF"
            "\xC3\xC4\xBF");  // width - 6 characters
  EXPECT_EQ(HeadlessAttr(5, 12), 1 * 16 + 15);
  // Only the letters take the title colours, 4 * 16 + 14 = 78; the tees on both sides keep the
  // frame's 31.
  EXPECT_EQ(HeadlessAttr(5, 13), 4 * 16 + 14);
  EXPECT_EQ(HeadlessAttr(5, 19), 1 * 16 + 15);
  CloseWindow();
  bg = 1;
  Blankwin(5, 10, 10, 40, bg, fg, 2, 4, 0, 2);
  // The division drops a half, so the left tee stands at column 10 + 13 = 23 and the spare column
  // falls on the right.
  WindowTitle("Hi", 14, 4);
  // field 4, x = (31 - 4) / 2 = 13
  EXPECT_EQ(Text(5, 23, 4), "\xB5Hi\xC6");
}

TEST_F(KitTest, TitleNeedsSevenColumns) {
  int bg = 1, fg = 15;
  Blankwin(5, 10, 10, 15, bg, fg, 1, 4, 0, 2);  // 6 wide
  std::vector<uint16_t> before = Screen();
  EXPECT_EQ(WindowTitle("Title", 14, 4), 0);
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(Kit.ControlText[1], "Title");  // recorded all the same
  CloseWindow();
  Blankwin(5, 10, 10, 16, bg, fg, 1, 4, 0, 2);  // 7 wide: one character
  WindowTitle("Title", 14, 4);
  EXPECT_EQ(Text(5, 12, 3), "\xB4T\xC3");
}

TEST_F(KitTest, TitleErrorsDrawNothing) {
  int bg = 1, fg = 15;
  Blankwin(5, 10, 10, 40, bg, fg, 1, 4, 0, 2);
  std::vector<uint16_t> before = Screen();
  EXPECT_EQ(WindowTitle("T", 14, 16), 2);
  EXPECT_EQ(WindowTitle("T", 14, -1), 2);
  EXPECT_EQ(WindowTitle("T", 16, 16), 2);
  EXPECT_EQ(WindowTitle("T", 16, 4), 3);
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(Kit.ControlTable[1].Owner, 0);
}

struct PrintCase {
  int row, col, fg;
  std::string text;
  int expected;
};

class WindowPrintTest : public KitTest, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(WindowPrintTest, FitsTheFrameRectangle) {
  const PrintCase& c = GetParam();
  int bg = 2, fg = 15;
  Blankwin(10, 10, 15, 20, bg, fg, 1, 4, 0, 2);  // 6 rows, 11 columns
  std::vector<uint16_t> before = Screen();
  EXPECT_EQ(WindowPrint(c.row, c.col, c.fg, c.text), c.expected);
  if (c.expected != 0) {
    EXPECT_EQ(Screen(), before);
    EXPECT_EQ(Kit.ControlTable[1].Owner, 0);
    return;
  }
  EXPECT_EQ(Text(10 + c.row, 10 + c.col, static_cast<int>(c.text.size())), c.text);
  EXPECT_EQ(HeadlessAttr(10 + c.row, 10 + c.col), 2 * 16 + c.fg);
  const ControlAttributes& label = Kit.ControlTable[1];
  EXPECT_EQ(label.ControlKind, kStaticText);
  EXPECT_EQ(label.Row, 10 + c.row);
  EXPECT_EQ(label.Width, static_cast<int>(c.text.size()));
  EXPECT_EQ(Kit.ControlText[1], c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowPrintTest,
    ::testing::Values(PrintCase{1, 1, 14, "inside", 0}, PrintCase{0, 0, 14, "on frame", 0},
                      PrintCase{5, 0, 14, "bottom line", 0}, PrintCase{1, 1, 14, "ten chars!", 0},
                      PrintCase{1, 1, 14, "eleven char", -1}, PrintCase{6, 1, 14, "x", -1},
                      PrintCase{-1, 1, 14, "x", -1}, PrintCase{1, -1, 14, "x", -1},
                      PrintCase{1, 1, 16, "x", -3}, PrintCase{1, 1, -1, "x", -3},
                      PrintCase{6, 1, 16, "x", -1}));

TEST_F(KitTest, ControlSlotsRunOutUntilWindowsClose) {
  Kit.MaxControls = 3;
  InitWindows();
  int bg = 1, fg = 15;
  Blankwin(10, 10, 20, 40, bg, fg, 1, 4, 0, 2);
  EXPECT_EQ(WindowPrint(1, 1, 15, "one"), 0);
  EXPECT_EQ(WindowPrint(1, 1, 15, "two"), 0);  // a reprint takes a new slot
  EXPECT_EQ(WindowPrint(1, 1, 15, "six"), 0);
  std::vector<uint16_t> before = Screen();
  EXPECT_EQ(WindowPrint(2, 1, 15, "four"), -4);
  EXPECT_EQ(WindowTitle("Title", 15, 1), 4);
  EXPECT_EQ(NewButton(5, 5, 6, "OK", 15, 4, 1), -4);
  int width = 8;
  std::string text = "x";
  EXPECT_EQ(NewInputField(7, 5, width, text, 15, 0), -4);
  EXPECT_EQ(Screen(), before);
  CloseWindow();
  Blankwin(10, 10, 20, 40, bg, fg, 1, 4, 0, 2);
  EXPECT_EQ(WindowPrint(2, 1, 15, "four"), 0);
  EXPECT_EQ(Kit.ControlTable[1].Owner, Kit.CurrentWindow);
}

struct LineCase {
  int frame, style;
  uint8_t left, line, right;
};

class HLineTest : public KitTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(HLineTest, JointsFollowFrameAndLineStyle) {
  const LineCase& c = GetParam();
  int bg = 1, fg = 14;
  Blankwin(10, 10, 16, 20, bg, fg, c.frame, 4, 0, 2);
  EXPECT_EQ(WindowHLine(3, c.style), 0);
  std::string expected(1, static_cast<char>(c.left));
  // Between the frame columns 10 and 20 lie nine cells; the joints replace the frame characters at
  // both ends.
  expected += std::string(9, static_cast<char>(c.line));
  expected += static_cast<char>(c.right);
  EXPECT_EQ(Text(13, 10, 11), expected);
  EXPECT_EQ(HeadlessAttr(13, 15), 1 * 16 + 14);
}

INSTANTIATE_TEST_SUITE_P(Joints, HLineTest,
                         ::testing::Values(LineCase{1, 1, 195, 196, 180},
                                           LineCase{1, 2, 198, 205, 181},
                                           LineCase{2, 1, 199, 196, 182},
                                           LineCase{2, 2, 204, 205, 185}),
                         [](const auto& info) {
                           return "frame" + std::to_string(info.param.frame) + "_line" +
                                  std::to_string(info.param.style);
                         });

class VLineTest : public KitTest, public ::testing::WithParamInterface<LineCase> {};

// Here left, line, right stand for the top joint, the vertical, the bottom joint.
TEST_P(VLineTest, JointsFollowFrameAndLineStyle) {
  const LineCase& c = GetParam();
  int bg = 1, fg = 14;
  // Window column 4 is screen column 14, and rows 11 to 13 lie between the two joints.
  Blankwin(10, 10, 14, 20, bg, fg, c.frame, 4, 0, 2);
  EXPECT_EQ(WindowVLine(4, c.style), 0);
  EXPECT_EQ(HeadlessChar(10, 14), c.left);
  for (int r = 11; r <= 13; ++r) EXPECT_EQ(HeadlessChar(r, 14), c.line);
  EXPECT_EQ(HeadlessChar(14, 14), c.right);
}

INSTANTIATE_TEST_SUITE_P(Joints, VLineTest,
                         ::testing::Values(LineCase{1, 1, 194, 179, 193},
                                           LineCase{1, 2, 210, 186, 208},
                                           LineCase{2, 1, 209, 179, 207},
                                           LineCase{2, 2, 203, 186, 202}),
                         [](const auto& info) {
                           return "frame" + std::to_string(info.param.frame) + "_line" +
                                  std::to_string(info.param.style);
                         });

TEST_F(KitTest, VerticalLineKeepsTheTitle) {
  int bg = 1, fg = 14;
  Blankwin(10, 10, 14, 30, bg, fg, 1, 4, 0, 2);
  WindowTitle("Title", 15, 1);  // field 7 at column 10 + 7
  ASSERT_EQ(HeadlessChar(10, 19), 'i');
  // Column 9 is screen column 19, where the title has its second letter. The top joint gives way
  // to it, while the line and the bottom joint are drawn as usual.
  EXPECT_EQ(WindowVLine(9, 1), 0);
  EXPECT_EQ(HeadlessChar(10, 19), 'i');
  EXPECT_EQ(HeadlessChar(12, 19), 179);
  EXPECT_EQ(HeadlessChar(14, 19), 193);
}

TEST_F(KitTest, ScrollBarWindowHasNoRightJoint) {
  int bg = 1, fg = 14;
  Blankwin(10, 10, 16, 20, bg, fg, 1, 4, 0, 2);
  Kit.WindowTable[Kit.CurrentWindow].FrameStyle = 1;  // as a scroll window with a bar stores it
  WindowHLine(2, 1);
  EXPECT_EQ(HeadlessChar(12, 19), 196);
  EXPECT_EQ(HeadlessChar(12, 20), 179);
}

TEST_F(KitTest, DividerErrorsDrawNothing) {
  int bg = 1, fg = 14;
  Blankwin(10, 10, 16, 20, bg, fg, 1, 4, 0, 2);
  std::vector<uint16_t> before = Screen();
  EXPECT_EQ(WindowHLine(3, 0), 1);
  EXPECT_EQ(WindowHLine(3, 3), 1);
  // Row 0 and row 6 are the frame's own lines, so a horizontal line may use rows 1 to 5 and a
  // vertical one columns 1 to 9.
  EXPECT_EQ(WindowHLine(0, 1), 2);
  EXPECT_EQ(WindowHLine(6, 1), 2);
  EXPECT_EQ(WindowHLine(0, 3), 1);  // style first
  EXPECT_EQ(WindowVLine(3, 0), 1);
  EXPECT_EQ(WindowVLine(0, 2), 2);
  EXPECT_EQ(WindowVLine(10, 2), 2);
  EXPECT_EQ(WindowHLine(5, 1), 0);
  EXPECT_EQ(WindowVLine(9, 1), 0);
  std::vector<uint16_t> after = Screen();
  EXPECT_NE(after, before);
}

TEST_F(KitTest, TooManyTextStoresEndTheProgram) {
  Kit.MaxTextWins = 6;
  int code = RunToEnd([] { InitWindows(); });
  EXPECT_NE(code, 0);
  EXPECT_TRUE(BellSounded());
  std::string screen = HeadlessScreenText();
  EXPECT_NE(screen.find("******* ERROR ********"), std::string::npos);
  EXPECT_NE(screen.find(" MaxTextWins ( 6 ) must be <= MaxWindows ( 5 )"), std::string::npos);
}

TEST_F(KitTest, UnknownHandleEndsTheProgramAfterAKey) {
  int bg = 1, fg = 14;
  Blankwin(10, 10, 16, 20, bg, fg, 1, 4, 0, 2);
  // The key is due one second ahead, so a clock of at least 1 afterwards shows that the program
  // waited for it before ending.
  HeadlessKey("x", Now() + 1);
  // Only handle 1 has been given out, so 7 matches no open window.
  int code = RunToEnd([] { NewFocusWindow(7); });
  EXPECT_NE(code, 0);
  EXPECT_GE(Now(), 1.0);  // waited for the key
  EXPECT_TRUE(BellSounded());
  EXPECT_EQ(HeadlessRowText(1).substr(0, 37), "*** FATAL ERROR in NewFocusWindow ***");
  EXPECT_EQ(HeadlessRowText(2).substr(0, 50), "Window handle passed as parameter was invalid:  7 ");
  EXPECT_EQ(HeadlessRowText(3).substr(0, 12), "Hit any key.");
  EXPECT_EQ(Text(10, 10, 1), " ");  // the screen was cleared
}

TEST_F(KitTest, MissingSlotEndsTheProgramAfterAKey) {
  for (int s = 1; s <= Kit.MaxWindows; ++s) Kit.SlotHandle[s] = 99;  // table out of step
  HeadlessKey("x", Now() + 1);
  int code = RunToEnd([] {
    int bg = 1, fg = 14;
    Blankwin(10, 10, 16, 20, bg, fg, 1, 4, 0, 2);
  });
  EXPECT_NE(code, 0);
  EXPECT_GE(Now(), 1.0);
  EXPECT_NE(HeadlessScreenText().find("cannot find a slot for window in Blankwin"),
            std::string::npos);
}
}  // namespace
