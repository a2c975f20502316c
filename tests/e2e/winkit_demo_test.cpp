// The window kit in a real terminal: the demo dialog (tools/winkit-demo)
// run in tmux, driven with keys and SGR mouse reports.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/tmux_harness.h"

namespace {
std::string DemoPath() {
  return CLICKDECK_BUILD_DIR "/tools/winkit-demo/winkit-demo";
}

class WinkitDemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmux_ = std::make_unique<e2e::TmuxSession>();
    ASSERT_TRUE(tmux_->started()) << "tmux did not start";
    tmux_->Type("cd " + e2e::ShellQuote(dir_.path()) +
                " && env XDG_CONFIG_HOME=" + e2e::ShellQuote(dir_.path()) +
                " WINKIT_DEMO_LOG=log " + DemoPath() + "; echo status=$?");
  }
  bool WaitForLog(const std::string& line) const {
    return e2e::WaitUntil([&] {
      for (const std::string& l : e2e::ReadLines(dir_ / "log"))
        if (l == line) return true;
      return false;
    });
  }
  // The pane once it has stopped changing.
  std::string Settled() const {
    std::string last = tmux_->Capture();
    e2e::WaitUntil([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      std::string now = tmux_->Capture();
      bool same = now == last;
      last = now;
      return same;
    });
    return last;
  }
  static void Pause(int millis) { std::this_thread::sleep_for(std::chrono::milliseconds(millis)); }
  // A click as a hand makes it: the button stays down for a moment.
  void Click(int column, int row) const {
    tmux_->MousePress(column, row);
    Pause(60);
    tmux_->MouseRelease(column, row);
  }
  e2e::TempDir dir_;
  std::unique_ptr<e2e::TmuxSession> tmux_;
};

TEST_F(WinkitDemoTest, DialogDrawsTakesInputAndRestoresTheBackground) {
  ASSERT_TRUE(WaitForLog("background")) << tmux_->Capture(false);
  tmux_->MouseMove(79, 49);  // the pointer in a corner the dialog never covers
  std::string before = Settled();
  e2e::Screen background = e2e::ParseCapture(before);
  ASSERT_GE(background.size(), 50u);

  tmux_->SendKeys({"o"});
  ASSERT_TRUE(WaitForLog("dialog"));
  ASSERT_TRUE(tmux_->WaitForText("Kit Demo"));
  e2e::Screen dialog = e2e::ParseCapture(Settled());
  ASSERT_GE(dialog.size(), 50u);
  // 0-based cells: the window is rows 7-29, columns 14-64.
  EXPECT_EQ(dialog[7][14].glyph, "\u25AC");  // the close box
  EXPECT_EQ(dialog[7][64].glyph, "\u2191");  // the scroll bar's up arrow
  EXPECT_EQ(dialog[29][14].glyph, "\u2514");
  EXPECT_EQ(dialog[15][14].glyph, "\u2502");
  EXPECT_EQ(dialog[12][64].glyph, "\u2592");  // the track
  EXPECT_EQ(dialog[11][14].glyph, "\u251C");  // the divider's joint
  EXPECT_EQ(dialog[13][16].glyph + dialog[13][17].glyph + dialog[13][18].glyph, "Ite");
  // Inside: the blue of background rows 1, 9, 17, ... (row r has background r % 8).
  EXPECT_EQ(dialog[10][30].bg, background[8][0].bg);
  EXPECT_NE(dialog[10][30].bg, background[10][30].bg);
  // The shadow: the character under it, on black (as background rows 8, 16, ...).
  for (auto [row, col] : std::vector<std::pair<int, int>>{{30, 20}, {30, 66}, {20, 65}, {20, 66}}) {
    EXPECT_EQ(dialog[row][col].glyph, background[row][col].glyph) << row << "," << col;
    EXPECT_EQ(dialog[row][col].bg, background[7][0].bg) << row << "," << col;
  }
  EXPECT_EQ(dialog[27][28].glyph, "\u2580");  // the OK button's shadow
  EXPECT_NE(tmux_->Capture(false).find("   OK   "), std::string::npos);

  Click(24, 9);  // into the field, on its first character
  Pause(300);
  tmux_->SendText("hello");
  tmux_->MouseMove(79, 49);  // the pointer off the field
  ASSERT_TRUE(tmux_->WaitForText("Name:  hello")) << tmux_->Capture(false);
  Click(20, 15);  // a double click on the list's third line (ends the edit)
  Pause(30);
  Click(20, 15);
  ASSERT_TRUE(WaitForLog("line=3 Item 3")) << e2e::ReadFile(dir_ / "log");
  Pause(300);
  Click(28, 26);  // OK
  ASSERT_TRUE(WaitForLog("typed=hello")) << e2e::ReadFile(dir_ / "log");
  ASSERT_TRUE(WaitForLog("closed"));
  tmux_->MouseMove(79, 49);
  EXPECT_EQ(Settled(), before);

  tmux_->SendKeys({"q"});
  EXPECT_TRUE(tmux_->WaitForText("status=0")) << tmux_->Capture(false);
}
}  // namespace
