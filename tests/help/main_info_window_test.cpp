#include "help/main_info_window.h"

#include "help/help_pages.h"
#include "timed_kit_fixture.h"

namespace {
// Screen positions: the window's frame starts at row 2, column 1.
constexpr int kExitRow = 46, kExitColumn = 10;
constexpr int kCloseBoxRow = 31, kCloseBoxColumn = 1;
constexpr int kFirstPageLineRow = 34;

struct Place {
  int row, column;  // the button's face
};
Place ButtonOf(size_t entry) {
  return {7 + 2 * static_cast<int>(entry % 12), entry < 12 ? 2 : 41};
}

class MainInfoTest : public TimedKitTest {
 protected:
  void SetUp() override {
    TimedKitTest::SetUp();
    StartClock();
  }
  void RunUntilExitAt(double inSeconds) {
    ClickAt(inSeconds, kExitRow, kExitColumn);
    MainInformationWindow();
    EXPECT_GE(Elapsed(), inSeconds) << "the window closed before Exit To Terminal";
    EXPECT_EQ(Kit.WindowsOpen, 0);
  }
};

// The main window's screen with the button shown pushed: the kit leaves the
// focus on it, its caption colours swapped.
std::vector<uint16_t> WithFocusOn(std::vector<uint16_t> cells, size_t entry) {
  Place b = ButtonOf(entry);
  for (int c = b.column; c < b.column + 6; ++c) {
    uint16_t& cell = cells[static_cast<size_t>((b.row - 1) * 80 + c - 1)];
    uint8_t attr = static_cast<uint8_t>(cell >> 8);
    cell = static_cast<uint16_t>((cell & 0xFF) | ((attr << 4 | attr >> 4) & 0xFF) << 8);
  }
  return cells;
}

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}
}  // namespace

TEST_F(MainInfoTest, ButtonsDescriptionsHintsAndExit) {
  auto shot = SnapshotAt(0.5);
  RunUntilExitAt(1.0);
  ASSERT_TRUE(shot->taken);
  EXPECT_NE(shot->rows[2].find("Main Information Window"), std::string::npos);
  EXPECT_EQ(shot->Text(4, 13, 42), "Click on Button That You Want More Info On");
  EXPECT_EQ(shot->Attr(4, 13), 0x71);
  for (int row : {6, 32, 45}) EXPECT_EQ(shot->Text(row, 1, 2), "\xCC\xCD") << row;
  for (size_t i = 0; i < HelpEntries.size(); ++i) {
    const HelpEntry& e = HelpEntries[i];
    Place b = ButtonOf(i);
    std::string caption = e.Caption;
    std::string face(6, ' ');
    face.replace((6 - caption.size()) / 2, caption.size(), caption);
    EXPECT_EQ(shot->Text(b.row, b.column, 6), face) << e.Caption;
    EXPECT_EQ(shot->Attr(b.row, b.column), 0x1E) << e.Caption;  // yellow on blue
    EXPECT_EQ(shot->Text(b.row + 1, b.column + 1, 6), std::string(6, '\xDF')) << e.Caption;
    std::string description = e.Description;
    EXPECT_EQ(shot->Text(b.row, b.column + 7, static_cast<int>(description.size())), description);
    EXPECT_EQ(shot->Attr(b.row, b.column + 7), 0x74) << e.Caption;  // red
  }
  struct Hint {
    int row, column;
    const char* text;
    uint8_t attr;
  } hints[] = {
      {33, 31, "General Infomation", 0x71},
      {34, 3, "INPUT FIELDS", 0x71},
      {35, 6, "You Must click on an input field to make it active", 0x74},
      {36, 3, "SCROLL TEXT WINDOWS (directories etc)", 0x71},
      {37, 6, "You must double click on these to select etc", 0x74},
      {38, 3, "BUTTONS", 0x71},
      {39, 6, "All buttons require a single click only ,OK buttons", 0x74},
      {40, 6, "etc will not activate unless there the input fields contain data", 0x74},
  };
  for (const Hint& h : hints) {
    EXPECT_EQ(shot->Text(h.row, h.column, static_cast<int>(std::string(h.text).size())), h.text);
    EXPECT_EQ(shot->Attr(h.row, h.column), h.attr) << h.text;
  }
  EXPECT_EQ(Trimmed(shot->Text(kExitRow, 3, 30)), "       Exit To Terminal");
  EXPECT_EQ(shot->Attr(kExitRow, 3), 0x24);  // red on green
}

// Every button opens its page over the lower part of the window; a double
// click on the close box or Esc closes it and leaves the main window as it
// was, but for the focus on the button that opened it.
TEST_F(MainInfoTest, EveryHelpPageOpensAndClosesLeavingTheWindowAsItWas) {
  auto main = SnapshotAt(0.5);
  std::vector<std::shared_ptr<Snapshot>> pages, after;
  double t = 1.0;
  for (size_t i = 0; i < HelpEntries.size(); ++i) {
    Place b = ButtonOf(i);
    ClickAt(t, b.row, b.column + 2);
    pages.push_back(SnapshotAt(t + 0.5));
    if (i % 2 == 0)
      DoubleClickAt(t + 0.7, kCloseBoxRow, kCloseBoxColumn);
    else
      KeyAt(t + 0.7, "\x1b");
    after.push_back(SnapshotAt(t + 1.3));
    t += 1.5;
  }
  RunUntilExitAt(t);
  ASSERT_TRUE(main->taken);
  for (size_t i = 0; i < HelpEntries.size(); ++i) {
    const HelpEntry& e = HelpEntries[i];
    const Snapshot& page = *pages[i];
    ASSERT_TRUE(page.taken && after[i]->taken) << e.Title;
    EXPECT_NE(page.rows[31].find(e.Title), std::string::npos) << e.Title;
    EXPECT_EQ(page.Text(kCloseBoxRow, kCloseBoxColumn, 1), "\x16") << e.Title;
    EXPECT_EQ(page.Text(32, 3, 58), "Double Click on close icon ( blue box left corner) to exit");
    EXPECT_EQ(page.Attr(32, 3), 0x7C);
    std::vector<std::string> lines = HelpPageLines(e);
    for (size_t l = 0; l < lines.size(); ++l) {
      int row = kFirstPageLineRow + static_cast<int>(l);
      EXPECT_EQ(Trimmed(page.Text(row, 2, 78)), lines[l]) << e.Title << " line " << l + 1;
      EXPECT_EQ(page.Attr(row, 2), 0x71) << e.Title;
    }
    int below = kFirstPageLineRow + e.LineCount;
    EXPECT_EQ(page.Text(below, 2, 78), std::string(78, ' ')) << e.Title << ": more lines";
    EXPECT_EQ(page.rows[30], main->rows[30]) << e.Title << ": the upper part is covered";
    std::vector<uint16_t> expected = WithFocusOn(main->cells, i);
    EXPECT_TRUE(after[i]->cells == expected)
        << e.Title << " changed the window: " << Differences(after[i]->cells, expected);
  }
}

// A single click on the close box or inside the page leaves it open; Esc
// and clicks beside the buttons leave the main window open.
TEST_F(MainInfoTest, OnlyTheirOwnWayClosesPageAndWindow) {
  auto main = SnapshotAt(0.5);
  ClickAt(1.0, ButtonOf(0).row, ButtonOf(0).column);
  ClickAt(1.5, kCloseBoxRow, kCloseBoxColumn);
  ClickAt(2.2, 40, 40);
  auto page = SnapshotAt(2.8);
  KeyAt(3.0, "\x1b");    // closes the page
  KeyAt(3.5, "\x1b");    // does nothing to the main window
  ClickAt(3.8, 1, 40);   // above it
  ClickAt(4.1, 20, 60);  // on a description
  ClickAt(4.4, 2, 1);    // its corner: no close box
  ClickAt(4.5, 2, 1);
  auto still = SnapshotAt(5.0);
  RunUntilExitAt(5.5);
  ASSERT_TRUE(page->taken && still->taken);
  EXPECT_NE(page->rows[31].find("Quit Help"), std::string::npos);
  std::vector<uint16_t> expected = WithFocusOn(main->cells, 0);
  EXPECT_TRUE(still->cells == expected) << Differences(still->cells, expected);
}

// The pages' fixed texts and the resource's lines: every page has its count
// of lines, and each fits the window.
TEST(HelpPages, EveryPageHasItsLinesAndTheyFit) {
  for (const HelpEntry& e : HelpEntries) {
    std::vector<std::string> lines = HelpPageLines(e);
    ASSERT_EQ(static_cast<int>(lines.size()), e.LineCount) << e.Title;
    EXPECT_EQ(lines[0], e.FirstLine);
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), 78u) << e.Title << ": " << line;
      EXPECT_FALSE(line.empty()) << e.Title;
    }
    EXPECT_LE(e.LineCount, 14) << e.Title;  // rows 3 to 16 of the page
  }
}
