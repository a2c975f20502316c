#include "saver/screen_saver.h"

#include <regex>
#include <set>

#include "core/screen_routines.h"
#include "core/terminal_state.h"
#include "help/timed_kit_fixture.h"
#include "platform/keyboard.h"

namespace {
constexpr uint16_t kCleared = 0x0720;  // a blank in grey on black

// Where a visible box's frame is: its top-left corner, drawn in a colour.
struct Box {
  int top = 0, left = 0, count = 0;
};

class SaverTest : public TimedKitTest {
 protected:
  void SetUp() override {
    TimedKitTest::SetUp();
    MouseReset();  // the mouse library finds the mouse, as start-up does
    Pointer(50, 80);
    ResetTerminalState();
    KitHideMouse();
    FillBackground();
    StartClock();
  }
  // As the status tick runs it: the pointer hidden around it.
  void RunSaver() {
    Terminal.IdleSeconds = 301;
    ScreenSaver();
    MouseShow();
  }
  static Box VisibleBox(const Snapshot& shot) {
    Box box;
    for (int r = 1; r <= 50; ++r)
      for (int c = 1; c <= 80; ++c)
        if (shot.Text(r, c, 1) == "\xC9" && (shot.Attr(r, c) & 0x0F) != 0) {
          box = {r, c, box.count + 1};
        }
    return box;
  }
  // Cells that hold something: a character other than a blank, or a
  // background other than black (a frame left black on black still counts).
  static bool Shows(const Snapshot& shot, int row, int column) {
    uint16_t cell = shot.cells[static_cast<size_t>((row - 1) * 80 + column - 1)];
    return (cell & 0xFF) != ' ' || (cell >> 12) != 0;
  }
};
}  // namespace

TEST_F(SaverTest, ScreenComesBackExactlyAndTheKeyIsConsumed) {
  std::vector<uint16_t> before = Screen();
  TextColor(14, 2);
  TextLocate(20, 30);
  KeyAt(5.0, "x");
  RunSaver();
  EXPECT_GE(Elapsed(), 5.0);
  EXPECT_LT(Elapsed(), 6.2);
  MouseHide();
  EXPECT_TRUE(Screen() == before) << Differences(Screen(), before);
  EXPECT_EQ(InKey(), "");
  EXPECT_EQ(Terminal.IdleSeconds, 0);
  EXPECT_EQ(TextAttribute(), 0x2E);
  EXPECT_EQ(TextRow(), 20);
  EXPECT_EQ(TextColumn(), 30);
}

// The screen goes black; about a second later the first box appears, at a
// new place, with its title, the time and the name.
TEST_F(SaverTest, FirstBoxAppearsAboutASecondLaterAwayFromTheStartPlace) {
  auto black = SnapshotAt(0.5, false);
  auto first = SnapshotAt(1.5, false);
  KeyAt(1.8, " ");
  RunSaver();
  ASSERT_TRUE(black->taken && first->taken);
  EXPECT_TRUE(std::all_of(black->cells.begin(), black->cells.end(),
                          [](uint16_t cell) { return cell == kCleared; }));
  Box box = VisibleBox(*first);
  ASSERT_EQ(box.count, 1);
  int r = box.top + 1, c = box.left + 1;
  EXPECT_FALSE(r == 3 && c == 2);
  EXPECT_EQ(first->Text(r - 1, c - 1, 18), "\xC9\xCD\xCDScreen Saver\xCD\xCD\xBB");
  for (int row : {r, r + 1}) {
    EXPECT_EQ(first->Text(row, c - 1, 1), "\xBA");
    EXPECT_EQ(first->Text(row, c + 16, 1), "\xBA");
  }
  EXPECT_EQ(first->Text(r + 2, c - 1, 18), "\xC8" + std::string(16, '\xCD') + "\xBC");
  EXPECT_TRUE(std::regex_match(first->Text(r, c, 16), std::regex("    \\d\\d:\\d\\d:\\d\\d    ")))
      << first->Text(r, c, 16);
  EXPECT_EQ(first->Text(r + 1, c, 16), "Ondrel Software ");
  for (int column = c; column < c + 16; ++column) EXPECT_EQ(first->Attr(r + 1, column) >> 4, 0);
}

// Over many moves one box shows at a time, in rows 1 to 42 and columns 1 to
// 76, and it does move about.
TEST_F(SaverTest, BoxStaysWithinItsAreaOverManyMoves) {
  std::vector<std::shared_ptr<Snapshot>> shots;
  for (int i = 0; i < 300; ++i) shots.push_back(SnapshotAt(1.5 + i, false));
  KeyAt(301.0, "q");
  RunSaver();
  std::set<std::pair<int, int>> places;
  for (const auto& shot : shots) {
    ASSERT_TRUE(shot->taken);
    Box box = VisibleBox(*shot);
    ASSERT_EQ(box.count, 1);
    places.insert({box.top, box.left});
    for (int r = 1; r <= 50; ++r)
      for (int c = 1; c <= 80; ++c)
        if (Shows(*shot, r, c)) {
          ASSERT_LE(r, 42);
          ASSERT_LE(c, 76);
          // Nothing is left of the boxes before.
          ASSERT_TRUE(r >= box.top && r <= box.top + 3 && c >= box.left && c <= box.left + 17)
              << "(" << r << "," << c << ") outside the box at (" << box.top << "," << box.left
              << ")";
        }
  }
  EXPECT_GT(places.size(), 250u);
}

struct EndCase {
  const char* name;
  std::function<void(double)> act;  // at that virtual time
  bool ends;
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

class SaverEndTest : public SaverTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SaverEndTest, EndsOnAKeyALeftClickOrAMoveButNotTheRightButton) {
  const EndCase& c = GetParam();
  c.act(start_ + 3.0);
  KeyAt(8.0, "z");  // ends it in any case
  RunSaver();
  if (c.ends) {
    EXPECT_GE(Elapsed(), 3.0);
    EXPECT_LT(Elapsed(), 4.2) << c.name;
  } else {
    EXPECT_GE(Elapsed(), 8.0) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Saver, SaverEndTest,
    ::testing::Values(
        EndCase{"key", [](double t) { HeadlessKey("a", t); }, true},
        EndCase{"left click",
                [](double t) {
                  HeadlessMouse(50, 80, 1, t);
                  HeadlessMouse(50, 80, 0, t + 0.03);
                },
                true},
        EndCase{"left button held", [](double t) { HeadlessMouse(50, 80, 1, t); }, true},
        EndCase{"one column", [](double t) { HeadlessMouse(50, 79, 0, t); }, true},
        EndCase{"one row", [](double t) { HeadlessMouse(49, 80, 0, t); }, true},
        EndCase{"right click",
                [](double t) {
                  HeadlessMouse(50, 80, 2, t);
                  HeadlessMouse(50, 80, 0, t + 0.03);
                },
                false},
        EndCase{"right button held", [](double t) { HeadlessMouse(50, 80, 2, t); }, false},
        EndCase{"middle click",
                [](double t) {
                  HeadlessMouse(50, 80, 4, t);
                  HeadlessMouse(50, 80, 0, t + 0.03);
                },
                false}),
    [](const ::testing::TestParamInfo<EndCase>& info) {
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

// A dialog that saved the screen on page 1 (a transfer) gets that copy back
// after a saver ran meanwhile.
TEST_F(SaverTest, ADialogsCopyOnPageOneSurvivesTheSaver) {
  std::vector<uint16_t> beforeDialog = Screen();
  SaveScreen();
  TextColor(15, 1);
  TextCls();  // the dialog's own screen
  std::vector<uint16_t> dialog = Screen();
  KeyAt(2.5, "k");
  RunSaver();
  MouseHide();
  EXPECT_TRUE(Screen() == dialog) << Differences(Screen(), dialog);
  RestoreScreen();
  EXPECT_TRUE(Screen() == beforeDialog) << Differences(Screen(), beforeDialog);
}
