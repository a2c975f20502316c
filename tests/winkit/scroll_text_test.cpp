#include "winkit/scroll_text.h"

#include "kit_fixture.h"

namespace {
TextList Numbered(int count, int from = 1) {
  TextList list;
  list.Redim(1, count);
  for (int i = 1; i <= count; ++i) list(i) = "Line " + std::to_string(from + i - 1);
  return list;
}

// A list window at rows 5-16, columns 10-40: text rows 6-15 (10 rows),
// columns 11-38; with a bar, the track is rows 6-15 of column 40.
class ListTest : public KitMouseTest {
 protected:
  int Open(const TextList& lines, int frame = 1) {
    int bg = -1, fg = 15;
    int handle = OpenScrollWindow(5, 10, 16, 40, bg, fg, frame, 14, lines, 1, 1, 10, 28, 1, 2);
    EXPECT_GE(handle, 1);
    return handle;
  }
  WindowAttributes& W() { return Kit.WindowTable[Kit.CurrentWindow]; }
  // The text on the rows of the text area, each cut at its first blank run.
  std::vector<std::string> Shown() {
    KitHideMouse();
    std::vector<std::string> rows;
    for (int r = 6; r <= 15; ++r) {
      std::string t = Text(r, 11, 28);
      t.erase(t.find_last_not_of(' ') + 1);
      rows.push_back(t);
    }
    KitShowMouse();
    return rows;
  }
  std::vector<std::string> Expect(int first, int count) {
    std::vector<std::string> rows;
    for (int i = 0; i < 10; ++i)
      rows.push_back(i < count ? "Line " + std::to_string(first + i) : std::string());
    return rows;
  }
  // Thumb position (0 = the cell under the up arrow), or -1; fails on two thumbs.
  int Thumb() {
    KitHideMouse();
    int found = -1;
    for (int r = 6; r <= 15; ++r)
      if (HeadlessChar(r, 40) == 254) {
        EXPECT_EQ(found, -1) << "two thumbs";
        found = r - 6;
      } else {
        EXPECT_EQ(HeadlessChar(r, 40), 177) << "track at row " << r;
      }
    KitShowMouse();
    return found;
  }
  bool IsHighlighted(int row) {
    KitHideMouse();
    bool on = HeadlessAttr(row, 11) == 14 * 16 + 1;
    KitShowMouse();
    return on;
  }
  void Click(int row, int col, double at, double hold = 0.05) {
    HeadlessMouse(row, col, 1, at);
    HeadlessMouse(row, col, 0, at + hold);
  }
};

TEST_F(ListTest, OpensWithLineOneSelectedAndTheBar) {
  Open(Numbered(20));
  const WindowAttributes& w = W();
  EXPECT_EQ(w.LineCount, 20);
  EXPECT_EQ(w.FirstLine, 1);
  EXPECT_EQ(w.SelectedLine, 1);
  EXPECT_EQ(w.SelectedRow, 6);
  EXPECT_EQ(w.FrameStyle, 1);
  EXPECT_EQ(Shown(), Expect(1, 10));
  EXPECT_TRUE(IsHighlighted(6));
  EXPECT_FALSE(IsHighlighted(7));
  KitHideMouse();
  EXPECT_EQ(HeadlessAttr(7, 11), 1 * 16 + 14);
  EXPECT_EQ(HeadlessChar(6, 17), ' ');  // a short line is not padded
  EXPECT_EQ(HeadlessAttr(6, 17), 1 * 16);
  EXPECT_EQ(HeadlessChar(5, 40), 24);
  EXPECT_EQ(HeadlessChar(16, 40), 25);
  EXPECT_EQ(HeadlessChar(5, 39), 180);
  EXPECT_EQ(HeadlessChar(16, 39), 180);
  KitShowMouse();
  EXPECT_EQ(Thumb(), 0);
  EXPECT_EQ(ScrollText(w.TextNumber, 20), "Line 20");
  EXPECT_EQ(Kit.TextOwner[w.TextNumber], Kit.CurrentWindow);
}

TEST_F(ListTest, LongListIsCutWithANote) {
  TextList lines = Numbered(600);
  Open(lines);
  // The fixture sets MaxScrollLines to 500. The note takes the last place, which leaves 499 real
  // lines.
  EXPECT_EQ(W().LineCount, 500);
  EXPECT_EQ(ScrollText(W().TextNumber, 499), "Line 499");
  EXPECT_EQ(ScrollText(W().TextNumber, 500), "(Incomplete List)");
  EXPECT_EQ(lines(500), "Line 500");  // the caller's list is not changed
}

TEST_F(ListTest, EmptyListHasOneEmptyLine) {
  TextList lines;
  lines.Redim(1, 5);
  Open(lines);
  // Trailing empty lines are dropped, but one line always remains so that there is something to
  // select.
  EXPECT_EQ(W().LineCount, 1);
  EXPECT_EQ(W().SelectedLine, 1);
  KeysLater({kEnter});
  EXPECT_EQ(Event(), 2);
  EXPECT_EQ(Thumb(), -1);
}

TEST_F(ListTest, InnerEmptyLinesStayAndTrailingOnesGo) {
  Open(MakeTextList({"a", "", "c", "", ""}));
  EXPECT_EQ(W().LineCount, 3);
  EXPECT_EQ(ScrollText(W().TextNumber, 2), "");
  EXPECT_EQ(ScrollText(W().TextNumber, 3), "c");
}

TEST_F(ListTest, EndThenPageUpWithTwentyLines) {
  Open(Numbered(20));
  // In both scroll calls the first argument picks the kind of move: 1 goes by lines, 2 shifts the
  // view by pages and 3 runs to the end of the list.
  ScrollDown(3, 1);
  EXPECT_EQ(W().SelectedLine, 20);
  EXPECT_EQ(W().FirstLine, 11);
  EXPECT_EQ(W().SelectedRow, 15);
  EXPECT_EQ(Shown(), Expect(11, 10));
  EXPECT_TRUE(IsHighlighted(15));
  EXPECT_EQ(Thumb(), 9);
  ScrollUp(2, 9);
  EXPECT_EQ(W().FirstLine, 2);
  EXPECT_EQ(W().SelectedLine, 11);
  EXPECT_EQ(W().SelectedRow, 15);
  EXPECT_EQ(Shown(), Expect(2, 10));
  EXPECT_TRUE(IsHighlighted(15));
  EXPECT_FALSE(IsHighlighted(6));
  EXPECT_EQ(Thumb(), 1);
  ScrollUp(3, 1);  // Home
  EXPECT_EQ(W().FirstLine, 1);
  EXPECT_EQ(W().SelectedLine, 1);
  EXPECT_EQ(Shown(), Expect(1, 10));
  EXPECT_EQ(Thumb(), 0);
}

TEST_F(ListTest, KeysScrollThroughGetEvent) {
  Open(Numbered(20));
  // One Event call handles all five scroll keys; only the Enter returns.
  KeysLater({Ext(79), Ext(73), Ext(72), Ext(81), Ext(80), kEnter});
  EXPECT_EQ(Event(), 2);
  // End: 20; PgUp: 11 at the bottom (view 2..11); Up: 10; PgDn by 9: view 11..20, 10 scrolled off
  // to the top line 11; Down: 12.
  EXPECT_EQ(W().FirstLine, 11);
  EXPECT_EQ(W().SelectedLine, 12);
}

struct ThumbCase {
  int first, position;
};

class ThumbTest : public ListTest, public ::testing::WithParamInterface<ThumbCase> {};

// 20 lines in 10 rows and 10 track cells: ratio 9 / 8.
TEST_P(ThumbTest, PositionFollowsTheTopLine) {
  Open(Numbered(20));
  if (GetParam().first > 1) ScrollDown(2, GetParam().first - 1);
  EXPECT_EQ(W().FirstLine, GetParam().first);
  EXPECT_EQ(Thumb(), GetParam().position);
}

INSTANTIATE_TEST_SUITE_P(Positions, ThumbTest,
                         ::testing::Values(ThumbCase{1, 0}, ThumbCase{2, 1}, ThumbCase{3, 1},
                                           ThumbCase{4, 2}, ThumbCase{6, 4}, ThumbCase{10, 8},
                                           ThumbCase{11, 9}),
                         [](const auto& info) {
                           return "first" + std::to_string(info.param.first);
                         });

TEST_F(ListTest, NoBarMeansTheViewNeverScrolls) {
  Open(Numbered(20), -1);
  for (int i = 0; i < 15; ++i) ScrollDown(1, 1);
  EXPECT_EQ(W().FirstLine, 1);
  EXPECT_EQ(W().SelectedLine, 10);
  EXPECT_EQ(W().SelectedRow, 15);
  ScrollDown(3, 1);
  EXPECT_EQ(W().SelectedLine, 10);
  ScrollUp(2, 9);
  EXPECT_EQ(W().SelectedLine, 1);
  EXPECT_EQ(Shown(), Expect(1, 10));
  KitHideMouse();
  EXPECT_EQ(HeadlessChar(8, 40), 179);  // a plain frame
  KitShowMouse();
}

TEST_F(ListTest, ShortListNeverSelectsPastItsLastLine) {
  Open(Numbered(8), -1);
  ScrollDown(1, 2);
  ScrollDown(2, 9);  // a page from line 3
  EXPECT_EQ(W().SelectedLine, 8);
  EXPECT_EQ(W().SelectedRow, 13);
  CloseWindow();
  Open(Numbered(10));  // as many lines as rows, with a bar
  ScrollDown(1, 4);
  // 5 + 9 is past the end again; as all ten lines fit, the view has nowhere to go even with a bar.
  ScrollDown(2, 9);
  EXPECT_EQ(W().SelectedLine, 10);
  EXPECT_EQ(W().SelectedRow, 15);
  EXPECT_EQ(W().FirstLine, 1);
}

TEST_F(ListTest, ArrowClicksScrollAndRepeatWhileHeld) {
  Open(Numbered(30));
  Click(16, 40, Now() + 0.1);
  KeysLater({kEnter}, 1);
  EXPECT_EQ(Event(), 2);
  EXPECT_EQ(W().SelectedLine, 2);
  HeadlessMouse(16, 40, 1, Now() + 0.1);  // held: runs to the end
  HeadlessMouse(16, 40, 0, Now() + 3);
  KeysLater({kEnter}, 4);
  EXPECT_EQ(Event(), 2);
  EXPECT_EQ(W().SelectedLine, 30);
  EXPECT_EQ(W().FirstLine, 21);
  Click(5, 40, Now() + 0.1);
  KeysLater({kEnter}, 1);
  EXPECT_EQ(Event(), 2);
  EXPECT_EQ(W().SelectedLine, 29);
}

TEST_F(ListTest, TrackClickPagesTowardsTheRow) {
  Open(Numbered(20));
  Click(10, 40, Now() + 0.1);  // k = 4: v = 3 x 1.125 + 2 + 0.000001, target 6
  KeysLater({kEnter}, 1);
  EXPECT_EQ(Event(), 2);
  EXPECT_EQ(W().FirstLine, 6);
  EXPECT_EQ(Thumb(), 4);
  Click(6, 40, Now() + 0.1);  // the top cell: line 1
  KeysLater({kEnter}, 1);
  EXPECT_EQ(Event(), 2);
  EXPECT_EQ(W().FirstLine, 1);
  Click(15, 40, Now() + 0.1);  // the bottom cell: a page of at most rows - 1
  KeysLater({kEnter}, 1);
  EXPECT_EQ(Event(), 2);
  EXPECT_EQ(W().FirstLine, 10);
}

TEST_F(ListTest, TrackClickHeldGoesAllTheWay) {
  Open(Numbered(20));
  HeadlessMouse(15, 40, 1, Now() + 0.1);
  HeadlessMouse(15, 40, 0, Now() + 2);
  KeysLater({kEnter}, 3);
  EXPECT_EQ(Event(), 2);
  // Repeated paging goes from 1 to 10 and then to 11, the last possible top line for 20 lines in
  // 10 rows.
  EXPECT_EQ(W().FirstLine, 11);
}

TEST_F(ListTest, ThumbReleasedWhereItWasDoesNothing) {
  Open(Numbered(20));
  ScrollDown(2, 5);  // FirstLine 6, thumb on row 10
  // The press lands on the thumb itself, so it starts a drag that covers no cells instead of
  // paging.
  Click(10, 40, Now() + 0.1);
  KeysLater({kEnter}, 1);
  EXPECT_EQ(Event(), 2);
  EXPECT_EQ(W().FirstLine, 6);
  EXPECT_EQ(Thumb(), 4);
}

TEST_F(ListTest, TrackClickOnTheTopLinesOwnRowMovesByOne) {
  Open(Numbered(15));  // ratio 4 / 8: rows 7 and 8 both stand for line 3
  ScrollDown(2, 2);
  ASSERT_EQ(W().FirstLine, 3);
  ASSERT_EQ(Thumb(), 3);
  Click(7, 40, Now() + 0.1);  // the thumb is below the clicked cell: up a line
  KeysLater({kEnter}, 1);
  EXPECT_EQ(Event(), 2);
  EXPECT_EQ(W().FirstLine, 2);
}

TEST_F(ListTest, ThumbDragMovesTheView) {
  Open(Numbered(20));
  double t = Now() + 0.1;
  HeadlessMouse(6, 40, 1, t);
  HeadlessMouse(8, 40, 1, t + 0.1);
  HeadlessMouse(10, 45, 1, t + 0.2);  // held to column 40 during the drag
  HeadlessMouse(10, 45, 0, t + 0.3);
  KeysLater({kEnter}, 1);
  EXPECT_EQ(Event(), 2);
  EXPECT_EQ(W().FirstLine, 6);
  EXPECT_EQ(Thumb(), 4);
  // The pointer is free again.
  Pointer(30, 70);
  int buttons = 0, x = 0, y = 0;
  GetMouseState(buttons, x, y);
  // A pointer still held to column 40 would answer 39 * 8 = 312 here.
  EXPECT_EQ(x, 69 * 8);
  EXPECT_EQ(y, 29 * 8);
}

TEST_F(ListTest, ThumbDraggedOneCellStillShows) {
  Open(Numbered(40));  // ratio 29 / 8
  double t = Now() + 0.1;
  HeadlessMouse(6, 40, 1, t);
  HeadlessMouse(7, 40, 1, t + 0.1);
  HeadlessMouse(7, 40, 0, t + 0.2);
  KeysLater({kEnter}, 1);
  EXPECT_EQ(Event(), 2);
  // Several top lines share cell 1, so the exact line is left open; what counts is that the thumb
  // is drawn where it was dropped.
  EXPECT_GT(W().FirstLine, 1);
  EXPECT_EQ(Thumb(), 1);
}

TEST_F(ListTest, SingleClickSelectsAndDoubleClickChooses) {
  Open(Numbered(20));
  Click(9, 15, Now() + 0.1);
  KeysLater({kEsc}, 1);
  EXPECT_EQ(Event(), 1);  // the single click gave no event
  EXPECT_EQ(W().SelectedLine, 4);
  EXPECT_EQ(W().SelectedRow, 9);
  EXPECT_TRUE(IsHighlighted(9));
  EXPECT_FALSE(IsHighlighted(6));
  double t = Now() + 0.1;
  Click(11, 15, t, 0.03);
  // The second press follows the first by 0.09 seconds, close enough to make a double click.
  Click(11, 15, t + 0.09, 0.03);
  EXPECT_EQ(Event(), 2);
  EXPECT_LT(Now(), t + 1);
  EXPECT_EQ(W().SelectedLine, 6);
  EXPECT_EQ(ScrollText(W().TextNumber, W().SelectedLine), "Line 6");
}

TEST_F(ListTest, ClickBelowAShortListSelectsNothing) {
  Open(Numbered(3));
  Click(10, 15, Now() + 0.1);
  // The second click comes as soon as in a double click, yet rows below the last line must neither
  // select nor choose.
  Click(10, 15, Now() + 0.19);
  KeysLater({kEsc}, 1);
  EXPECT_EQ(Event(), 1);
  EXPECT_EQ(W().SelectedLine, 1);
}

TEST_F(ListTest, ClickOnALineTakesTheFocusFromAButton) {
  Open(Numbered(5));
  int b = NewButton(11, 10, 6, "OK", 15, 4, 0);
  // Tab moves the focus to the button before the click on the second line takes it away again.
  KeysLater({kTab});
  Click(7, 15, Now() + 0.5);
  KeysLater({kEsc}, 1.5);
  EXPECT_EQ(Event(), 1);
  EXPECT_EQ(W().FocusControl, -1);
  KitHideMouse();
  // Window row 11, column 10 is screen row 16, column 20, where the button must be back in its own
  // colours, 15 on 4.
  EXPECT_EQ(HeadlessAttr(16, 20), 4 * 16 + 15);
  KitShowMouse();
  (void)b;
}

TEST_F(ListTest, EnterOnAFocusedButtonPushesIt) {
  Open(Numbered(5));
  int b = NewButton(11, 10, 6, "OK", 15, 4, 0);
  KeysLater({kTab, kEnter});
  // In a list window Enter normally gives event 2, but a focused button takes the key first.
  EXPECT_EQ(Event(), 3);
  EXPECT_EQ(W().FocusControl, b);
}

TEST_F(ListTest, RefreshShowsTheNewLinesFromTheTop) {
  Open(Numbered(20));
  ScrollDown(3, 1);
  RefreshScrollText(Numbered(4, 100));
  EXPECT_EQ(W().LineCount, 4);
  EXPECT_EQ(W().FirstLine, 1);
  EXPECT_EQ(W().SelectedLine, 1);
  EXPECT_EQ(W().SelectedRow, 6);
  EXPECT_EQ(Shown(), Expect(100, 4));
  EXPECT_TRUE(IsHighlighted(6));
  EXPECT_EQ(Thumb(), -1);
  EXPECT_EQ(ScrollText(W().TextNumber, 5), "");  // old lines emptied
  RefreshScrollText(Numbered(12));
  EXPECT_EQ(Thumb(), 0);
  EXPECT_EQ(Shown(), Expect(1, 10));
}

TEST_F(ListTest, ClosingFreesTheStore) {
  int bg = 1, fg = 15;
  TextList lines = Numbered(3);
  for (int i = 0; i < 4; ++i)
    EXPECT_GE(OpenScrollWindow(5 + i, 10, 16 + i, 40, bg, fg, 1, 14, lines, 1, 1, 5, 20, 0, 2), 1);
  EXPECT_EQ(OpenScrollWindow(5, 10, 16, 40, bg, fg, 1, 14, lines, 1, 1, 5, 20, 0, 2), -11);
  int store = W().TextNumber;
  CloseWindow();
  EXPECT_EQ(Kit.TextOwner[store], -1);
  EXPECT_EQ(ScrollText(store, 1), "");
  EXPECT_GE(OpenScrollWindow(5, 10, 16, 40, bg, fg, 1, 14, lines, 1, 1, 5, 20, 0, 2), 1);
}

// The text area counts from the window's corner at 5, 10. With bottom 16 the frame is at row 11
// and column 30, so the text may reach row 10 and column 29.
struct OpenCase {
  const char* name;
  int bottom, frame, textTop, textLeft, textBottom, textRight, kind, expected;
};

class OpenErrorTest : public KitTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenErrorTest, RefusedBeforeAnythingIsDrawn) {
  const OpenCase& c = GetParam();
  std::vector<uint16_t> before = Screen();
  int bg = 1, fg = 15;
  EXPECT_EQ(OpenScrollWindow(5, 10, c.bottom, 40, bg, fg, c.frame, 14, Numbered(3), c.textTop,
                             c.textLeft, c.textBottom, c.textRight, 0, c.kind),
            c.expected);
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(Kit.OpenCount, 0);
}

// Cases with two faults fix the order of the checks: the kind comes before the window's size, and
// the size before the text area.
INSTANTIATE_TEST_SUITE_P(
    Checks, OpenErrorTest,
    ::testing::Values(OpenCase{"kind_4", 16, 1, 1, 1, 5, 20, 4, -12},
                      OpenCase{"kind_before_blankwin", 6, 1, 1, 1, 5, 20, 0, -12},
                      OpenCase{"blankwin_first", 6, 1, 0, 1, 5, 20, 2, -8},
                      OpenCase{"frame", 16, 3, 1, 1, 5, 20, 2, -6},
                      OpenCase{"text_top_0", 16, 1, 0, 1, 5, 20, 2, -10},
                      OpenCase{"text_left_0", 16, 1, 1, 0, 5, 20, 2, -10},
                      OpenCase{"text_on_bottom_frame", 16, 1, 1, 1, 11, 20, 2, -10},
                      OpenCase{"text_on_right_frame", 16, 1, 1, 1, 5, 30, 2, -10},
                      OpenCase{"text_rows_reversed", 16, 1, 5, 1, 4, 20, 2, -10},
                      OpenCase{"text_columns_reversed", 16, 1, 1, 20, 5, 19, 2, -10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KitTest, ListNotFromOneEndsTheProgram) {
  TextList lines;
  lines.Redim(0, 3);
  int code = RunToEnd([&] {
    int bg = 1, fg = 15;
    OpenScrollWindow(5, 10, 16, 40, bg, fg, 1, 14, lines, 1, 1, 5, 20, 0, 2);
  });
  EXPECT_NE(code, 0);
  EXPECT_TRUE(BellSounded());
  // The message starts on row 2, below a blank first row.
  EXPECT_EQ(HeadlessRowText(1), std::string(80, ' '));
  EXPECT_EQ(Text(2, 1, 20), "***** ERROR ********");
  EXPECT_EQ(Text(3, 1, 58), "LBOUND of text array passed to OpenScrollWindow MUST be 1.");
  EXPECT_EQ(Text(4, 1, 22), "Actual LBOUND was:  0 ");
  EXPECT_EQ(Text(5, 1, 48), "Change the DIM statement where array is defined.");
  EXPECT_EQ(HeadlessAttr(2, 1), 0x1F);  // white on blue
  // A cell far from the message shows that the colour change reached beyond its lines.
  EXPECT_EQ(HeadlessAttr(40, 40), 0x1F);
}

TEST_F(KitTest, RefreshWithAListNotFromOneEndsTheProgram) {
  int bg = 1, fg = 15;
  // A valid list window is opened first, so that the bounds are what ends the program and not a
  // lack of scrollable text.
  OpenScrollWindow(5, 10, 16, 40, bg, fg, 1, 14, Numbered(3), 1, 1, 5, 20, 0, 2);
  TextList lines;
  lines.Redim(2, 3);
  EXPECT_NE(RunToEnd([&] { RefreshScrollText(lines); }), 0);
  EXPECT_EQ(Text(3, 1, 59), "LBOUND of text array passed to RefreshScrollText MUST be 1.");
  EXPECT_EQ(Text(4, 1, 22), "Actual LBOUND was:  2 ");
}

TEST_F(KitTest, RefreshOfAPlainWindowEndsTheProgram) {
  int bg = 1, fg = 15;
  Blankwin(5, 10, 16, 40, bg, fg, 1, 14, 0, 2);
  // The window on top exists but holds no list, which is reported differently from a bad first
  // index.
  EXPECT_NE(RunToEnd([] { RefreshScrollText(MakeTextList({"a"})); }), 0);
  EXPECT_TRUE(BellSounded());
  EXPECT_EQ(Text(2, 1, 20), "***** ERROR ********");
  EXPECT_EQ(Text(3, 1, 28), "RefreshScrollText was called");
  EXPECT_EQ(Text(4, 1, 57), "and the current window with focus had no scrollable text.");
  EXPECT_EQ(Text(5, 1, 31), "Logic error in calling program.");
}
}  // namespace
