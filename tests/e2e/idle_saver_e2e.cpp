// The screen saver in a real terminal after five real idle minutes (a test
// binary of its own, for its longer time-out): one box at a time on the
// black screen, and a key brings the screen back cell for cell and goes
// nowhere else.
#include <unistd.h>

#include <regex>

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

// The time of day in the saver's box, in seconds; -1 while none shows.
int BoxClock(const e2e::TmuxSession& tmux) {
  static const std::regex clock("    ([0-9]{2}):([0-9]{2}):([0-9]{2})");
  std::string screen = tmux.Capture(false);
  std::smatch m;
  if (!std::regex_search(screen, m, clock)) return -1;
  return std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stoi(m[3]);
}

// The saver's screen between two moves of the box: the same twice.
e2e::Screen SettledScreen(const e2e::TmuxSession& tmux) {
  std::string shown;
  e2e::WaitUntil(
      [&] {
        shown = tmux.Capture(true);
        usleep(200000);
        return shown == tmux.Capture(true);
      },
      10000);
  return e2e::ParseCapture(shown);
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

  // Twenty moves later the black screen holds the one box, nothing of the
  // boxes before it.
  int started = BoxClock(*tmux_);
  ASSERT_GE(started, 0) << tmux_->Capture(false);
  EXPECT_TRUE(e2e::WaitUntil(
      [&] {
        int now = BoxClock(*tmux_);
        return now >= 0 && (now - started + 86400) % 86400 >= 20;
      },
      60000))
      << tmux_->Capture(false);
  e2e::Screen saver = SettledScreen(*tmux_);
  int corners = 0, top = 0, left = 0;
  for (size_t r = 0; r < saver.size(); ++r)
    for (size_t c = 0; c < saver[r].size(); ++c)
      if (saver[r][c].glyph == "\u2554") {
        ++corners;
        top = static_cast<int>(r);
        left = static_cast<int>(c);
      }
  EXPECT_EQ(corners, 1) << tmux_->Capture(false);
  for (size_t r = 0; r < saver.size(); ++r)
    for (size_t c = 0; c < saver[r].size(); ++c) {
      const std::string& glyph = saver[r][c].glyph;
      if (glyph.empty() || glyph == " ") continue;
      int row = static_cast<int>(r), column = static_cast<int>(c);
      EXPECT_TRUE(row >= top && row <= top + 3 && column >= left && column <= left + 17)
          << "\"" << glyph << "\" at row " << row + 1 << ", column " << column + 1
          << " beside the box at row " << top + 1 << ", column " << left + 1 << "\n"
          << tmux_->Capture(false);
    }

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
