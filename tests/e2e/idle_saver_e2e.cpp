// The screen saver in a real terminal after five real idle minutes (a test
// binary of its own, for its longer time-out): a key brings the screen back
// cell for cell and goes nowhere else.
#include "e2e/clickdeck_fixture.h"

namespace {
// Rows 1 to 49 and the status line without its clock, with their colours.
std::vector<std::string> ScreenWithoutClock(const e2e::TmuxSession& tmux) {
  std::vector<std::string> rows;
  std::istringstream lines(tmux.Capture(true));
  std::string line;
  for (int r = 1; r < 50 && std::getline(lines, line); ++r) rows.push_back(line);
  std::istringstream plain(tmux.Capture(false));
  for (int r = 1; r <= 50 && std::getline(plain, line); ++r)
    if (r == 50) rows.push_back(line.substr(0, 72));
  return rows;
}

// The terminal window, rows 2 to 42, as plain text.
std::string TerminalWindow(const e2e::TmuxSession& tmux) {
  std::istringstream plain(tmux.Capture(false));
  std::string text, line;
  for (int r = 1; r <= 42 && std::getline(plain, line); ++r)
    if (r >= 2) text += line + "\n";
  return text;
}
}  // namespace

TEST_F(ClickdeckTest, AfterFiveIdleMinutesTheSaverRunsUntilAKey) {
  PrepareDirectory();
  Start();  // the virtual modem echoes what reaches it
  ASSERT_TRUE(WaitForMainScreen());
  std::vector<std::string> before;
  // The modem's answers to the start-up commands have come and nothing moves.
  ASSERT_TRUE(e2e::WaitUntil(
      [&] {
        before = ScreenWithoutClock(*tmux_);
        usleep(500000);
        return before.size() == 50 && before == ScreenWithoutClock(*tmux_);
      },
      20000));

  ASSERT_TRUE(tmux_->WaitForText("Ondrel Software", 330000)) << tmux_->Capture(false);
  EXPECT_TRUE(tmux_->ScreenHas("Screen Saver"));
  EXPECT_FALSE(tmux_->ScreenHas("QUIT"));

  tmux_->SendText("x");
  EXPECT_TRUE(e2e::WaitUntil([&] { return ScreenWithoutClock(*tmux_) == before; }, 20000))
      << tmux_->Capture(false);
  // The next key reaches the modem, which echoes it alone: the one that
  // ended the saver did not go there before it.
  ASSERT_EQ(TerminalWindow(*tmux_).find_first_of("xy"), std::string::npos);
  tmux_->SendText("y");
  ASSERT_TRUE(
      e2e::WaitUntil([&] { return TerminalWindow(*tmux_).find('y') != std::string::npos; }, 20000))
      << tmux_->Capture(false);
  EXPECT_EQ(TerminalWindow(*tmux_).find('x'), std::string::npos) << tmux_->Capture(false);
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}
