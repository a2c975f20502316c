#include "help/info_window.h"

#include "timed_kit_fixture.h"

namespace {
// The Exit button's face: row 2 + 44, columns 1 + 2 to 1 + 9.
constexpr int kExitRow = 46, kExitColumn = 5;

const InfoWindowText kSample{
    "Sample  Information Window",
    {{2, 2, 1, "Buttons"}, {5, 2, 4, "OK CANCEL"}, {12, 30, 14, "yellow words"}},
    {9, 30},
};

class InfoWindowTest : public TimedKitTest {
 protected:
  // The screen under the window: a different cell everywhere.
  void SetUp() override {
    TimedKitTest::SetUp();
    KitHideMouse();
    FillBackground();
    KitShowMouse();
    under_ = Screen();
    StartClock();
  }
  std::vector<uint16_t> under_;
};
}  // namespace

TEST_F(InfoWindowTest, LayoutTitleLinesDividersAndExit) {
  auto shot = SnapshotAt(0.5);
  ClickAt(1.0, kExitRow, kExitColumn);
  ShowInformationWindow(kSample);
  ASSERT_TRUE(shot->taken);
  EXPECT_NE(shot->rows[2].find("Sample  Information Window"), std::string::npos);
  EXPECT_EQ(shot->Text(2, 1, 1), "\xC9");
  EXPECT_EQ(shot->Text(48, 80, 1), "\xBC");
  EXPECT_EQ(shot->Attr(3, 2), 0x70);  // the grey background
  for (int row : {4, 9, 30, 42}) {
    EXPECT_EQ(shot->Text(2 + row, 2, 78), std::string(78, '\xCD')) << row;
    EXPECT_EQ(shot->Text(2 + row, 1, 1), "\xCC") << row;
  }
  struct Line {
    int row, column;
    const char* text;
    uint8_t attr;
  } lines[] = {{4, 3, "Buttons", 0x71}, {7, 3, "OK CANCEL", 0x74}, {14, 31, "yellow words", 0x7E}};
  for (const Line& l : lines) {
    EXPECT_EQ(shot->Text(l.row, l.column, static_cast<int>(std::string(l.text).size())), l.text);
    EXPECT_EQ(shot->Attr(l.row, l.column), l.attr) << l.text;
  }
  EXPECT_EQ(shot->Text(kExitRow, 3, 8), "  Exit  ");
  EXPECT_EQ(shot->Attr(kExitRow, 3), 0x1C);  // light red on blue
  EXPECT_EQ(shot->Text(kExitRow + 1, 4, 8), std::string(8, '\xDF'));
}

// Only Exit closes the window: Esc, Enter and clicks elsewhere do nothing,
// and the screen beneath comes back cell for cell.
TEST_F(InfoWindowTest, OnlyExitClosesItAndTheScreenBeneathComesBack) {
  KeyAt(0.2, "\x1b");
  KeyAt(0.3, "\r");
  ClickAt(0.5, 1, 40);   // outside
  ClickAt(0.8, 20, 40);  // on its text area
  ClickAt(1.1, 2, 1);    // its top-left corner: no close box
  ClickAt(1.2, 2, 1);
  ClickAt(2.0, kExitRow, kExitColumn);
  ShowInformationWindow(kSample);
  EXPECT_GE(Elapsed(), 2.0);
  EXPECT_EQ(Kit.WindowsOpen, 0);
  PointerAway();
  EXPECT_EQ(Screen(), under_) << ScreenDiff(under_);
}

TEST_F(InfoWindowTest, KeysTypedBeforeItOpensAreDiscarded) {
  // Tab and Enter would push Exit, the window's only button.
  HeadlessKey("\t");
  HeadlessKey("\r");
  KeyAt(1.0, "\t");
  KeyAt(1.1, "\r");
  ShowInformationWindow(kSample);
  EXPECT_GE(Elapsed(), 1.1);
  EXPECT_EQ(Kit.WindowsOpen, 0);
}

// Opened from a dialog, Exit returns to that dialog, which stays open and
// shows as it was.
TEST_F(InfoWindowTest, ExitReturnsToTheDialogItWasOpenedFrom) {
  int bg = -3, fg = 15;
  ASSERT_GT(Blankwin(5, 5, 30, 60, bg, fg, 2, 1, 0, 2), 0);
  WindowPrint(2, 2, 14, "the dialog below");
  NewButton(4, 2, 6, "Done", 15, 4, 1);
  std::vector<uint16_t> dialog = Screen();
  ClickAt(0.5, kExitRow, kExitColumn);
  // Events of the dialog below, which the information window must not take.
  KeyAt(1.5, "\x1b");
  KeyAt(30, "\t");
  KeyAt(30.1, "\r");
  ShowInformationWindow(kSample);
  EXPECT_LT(Elapsed(), 1.0);
  EXPECT_EQ(Kit.OpenCount, 1);
  PointerAway();
  EXPECT_EQ(Screen(), dialog) << ScreenDiff(dialog);
  CloseWindow();
}
