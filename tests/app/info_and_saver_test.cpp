#include <gtest/gtest.h>

#include "app/main_loop.h"
#include "app/main_screen.h"
#include "platform/headless.h"
#include "terminal_fixture.h"

namespace {
class InfoAndSaverTest : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    PrepareFiles();
    ASSERT_EQ(RunStartUp(), -1);
    HeadlessComSend(1, "Welcome to the board");
    RunPasses(1.5);
    Sent();
  }
  // Everything but the status line, whose clock moves on.
  static std::string AboveStatusLine(const std::string& screen) {
    return screen.substr(0, 81 * 49);
  }
};
}  // namespace

TEST_F(InfoAndSaverTest, InfoShowsTheMainInformationWindowAndAHelpPage) {
  std::string before = HeadlessScreenText();
  StartProbing();
  ClickAt(0, 48, 38);  // Info
  ClickAt(1.0, 7, 4);  // Quit's button in the window
  HeadlessKey("\x1B", Now() + 2.0);
  ClickAt(3.0, 46, 10);  // Exit To Terminal
  RunPasses(4.0);
  EXPECT_TRUE(SomeSnapshotHas("Main Information Window"));
  EXPECT_TRUE(SomeSnapshotHas("This is the quit option on the Terminal Screen"));
  EXPECT_EQ(AboveStatusLine(HeadlessScreenText()), AboveStatusLine(before));
  EXPECT_EQ(Sent(), "");
}

// With no activity the 301st status tick starts the saver; a key ends it,
// the screen comes back and the key goes nowhere else.
TEST_F(InfoAndSaverTest, SaverStartsOnThe301stIdleTickAndAKeyBringsTheScreenBack) {
  uint64_t limit = HeadlessNow() + 400'000'000;
  while (Terminal.IdleSeconds < 300 && HeadlessNow() < limit) MainLoopPass();
  ASSERT_EQ(Terminal.IdleSeconds, 300);
  std::string before = HeadlessScreenText();
  std::string at300, black, withBox;
  double t = Now();
  HeadlessAt(t + 0.5, [&] { at300 = HeadlessScreenText(); });
  HeadlessAt(t + 1.5, [&] { black = HeadlessScreenText(); });
  HeadlessAt(t + 2.8, [&] { withBox = HeadlessScreenText(); });
  HeadlessKey("x", t + 3.5);
  RunPasses(4.5);
  EXPECT_EQ(AboveStatusLine(at300), AboveStatusLine(before));
  EXPECT_EQ(black.find_first_not_of(" \n"), std::string::npos) << black;
  EXPECT_NE(withBox.find("Screen Saver"), std::string::npos);
  EXPECT_NE(withBox.find("Ondrel Software"), std::string::npos);
  EXPECT_EQ(AboveStatusLine(HeadlessScreenText()), AboveStatusLine(before));
  EXPECT_EQ(Sent(), "");
  EXPECT_LE(Terminal.IdleSeconds, 2);
}
