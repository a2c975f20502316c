// The Info button in a real terminal: the main information window, a help
// page and back to the terminal screen as it was.
#include <unistd.h>

#include "e2e/clickdeck_fixture.h"

namespace {
class HelpE2eTest : public ClickdeckTest {
 protected:
  // Rows 1 to 49 with their colours (the status line's clock moves on).
  std::vector<std::string> AboveStatusLine() const {
    std::vector<std::string> rows;
    std::istringstream lines(tmux_->Capture(true));
    std::string line;
    for (int r = 1; r < 50 && std::getline(lines, line); ++r) rows.push_back(line);
    return rows;
  }
  void PointerTo(int row, int column) const { tmux_->MouseMove(column - 1, row - 1); }
};
}  // namespace

TEST_F(HelpE2eTest, InfoShowsAHelpPageAndExitGivesTheScreenBack) {
  PrepareDirectory();
  Start({"CLICKDECK_COM1=none"});
  ASSERT_TRUE(WaitForMainScreen());
  PointerTo(44, 80);
  std::vector<std::string> before;
  ASSERT_TRUE(e2e::WaitUntil([&] {
    before = AboveStatusLine();
    return before.size() == 49 && before == AboveStatusLine();
  }));

  Click(48, 38);  // Info
  ASSERT_TRUE(tmux_->WaitForText("Main Information Window")) << tmux_->Capture(false);
  EXPECT_TRUE(tmux_->ScreenHas("Change the baud rate on the fly"));
  Click(7, 4);  // the window's Quit button
  ASSERT_TRUE(tmux_->WaitForText("This is the quit option on the Terminal Screen"))
      << tmux_->Capture(false);
  EXPECT_TRUE(tmux_->ScreenHas("Quit Help"));
  Click(31, 1);  // a double click on the close box
  Click(31, 1);
  ASSERT_TRUE(e2e::WaitUntil([&] { return !tmux_->ScreenHas("Quit Help"); }))
      << tmux_->Capture(false);
  EXPECT_TRUE(tmux_->ScreenHas("Main Information Window"));
  Click(46, 10);  // Exit To Terminal
  ASSERT_TRUE(e2e::WaitUntil([&] { return !tmux_->ScreenHas("Main Information Window"); }));
  PointerTo(44, 80);
  EXPECT_TRUE(e2e::WaitUntil([&] { return AboveStatusLine() == before; })) << tmux_->Capture(false);
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}
