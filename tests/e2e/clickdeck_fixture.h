// The real terminal in a tmux pane at 80x50, in a working directory of the
// test's with everything start-up needs.
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/tmux_harness.h"

// A DIALER.ZVX line: the fields at their widths, the password scrambled
// with the password_key default, then CR LF.
inline std::string EntryLine(const std::string& name, const std::string& phone,
                             const std::string& password, const std::string& baud) {
  static const std::string kKey = "ZvK24";
  auto field = [](const std::string& text, size_t width) {
    std::string f = text.substr(0, width);
    f.resize(width, ' ');
    return f;
  };
  std::string scrambled = field(password, 15);
  for (size_t i = 0; i < scrambled.size(); ++i)
    scrambled[i] = static_cast<char>(scrambled[i] ^ kKey[i % kKey.size()] ^ 0x80);
  return field(name, 20) + field(phone, 15) + scrambled + field(baud, 5) + "\r\n";
}

inline std::string ClickdeckPath() {
  return CLICKDECK_BUILD_DIR "/src/app/clickdeck";
}

class ClickdeckTest : public ::testing::Test {
 protected:
  static constexpr const char* kConfig = "9600\r\n1\r\nATZ\r\nATH0\r\nTester\r\n";
  static constexpr size_t kTraceTail = 60;

  // A test that failed shows the end of the terminal's trace: what the line
  // did before the screen stopped changing.
  ~ClickdeckTest() override {
    if (!HasFailure()) return;
    std::string tail = e2e::Tail(TracePath(), kTraceTail);
    std::fprintf(stderr,
                 "--- the end of the terminal's trace (%s) ---\n%s--- end of the trace ---\n",
                 TracePath().c_str(), tail.empty() ? "(nothing)\n" : tail.c_str());
  }

  // Splash stand-ins that end at once, the dialing directory and zvt.cfg.
  void PrepareDirectory(bool withConfig = true) const {
    dir_.Write("zv11s", "#!/bin/sh\nexit 0\n", true);
    dir_.Write("zv12s", "#!/bin/sh\nexit 0\n", true);
    std::string directory;
    for (int i = 0; i < 30; ++i) directory += std::string(55, ' ') + "\r\n";
    dir_.Write("DIALER.ZVX", directory);
    if (withConfig) dir_.Write("zvt.cfg", kConfig);
    dir_.Write("clickdeck.ini", "");
  }

  // Starts the terminal from the pane's shell, tracing to TracePath() unless
  // the environment says otherwise; its exit status is printed after it.
  void Start(const std::vector<std::string>& environment = {}, int columns = 80, int rows = 50) {
    e2e::SessionOptions options;
    options.columns = columns;
    options.rows = rows;
    tmux_ = std::make_unique<e2e::TmuxSession>(options);
    ASSERT_TRUE(tmux_->started()) << "tmux did not start";
    std::string line = shellBefore_ + "cd " + e2e::ShellQuote(dir_.path()) +
                       " && env CLICKDECK_INI=" + e2e::ShellQuote(dir_ / "clickdeck.ini") +
                       " CLICKDECK_DRIVE_C=" + e2e::ShellQuote(dir_.path()) +
                       " CLICKDECK_SPEAKER=none CLICKDECK_TRACE=" + e2e::ShellQuote(TracePath());
    for (const std::string& e : environment) line += " " + e2e::ShellQuote(e);
    line += " " + ClickdeckPath() + "; echo status=$?";
    tmux_->Type(line);
  }
  // The button bar and the status line (drawn by the first status tick).
  bool WaitForMainScreen(int timeoutMillis = 30000) const {
    return e2e::WaitUntil(
        [&] {
          return Row(45).find("QUIT") != std::string::npos &&
                 Row(50).find(" ANSI  ") != std::string::npos;
        },
        timeoutMillis);
  }

  // A left click on a 1-based screen cell.
  void Click(int row, int column) const {
    tmux_->MousePress(column - 1, row - 1);
    usleep(30000);
    tmux_->MouseRelease(column - 1, row - 1);
  }
  // A field's edit has begun when the cursor shows on its row, and has ended
  // when the cursor has left it.
  bool Editing(int row) const {
    return tmux_->Format("#{cursor_y},#{cursor_flag}") == std::to_string(row - 1) + ",1";
  }
  void DoubleClick(int row, int column) const {
    Click(row, column);
    usleep(60000);
    Click(row, column);
  }
  // DOWN, then Zmodem and Ok in the protocol window, Ok once the window
  // says Zmodem is selected. Call it in ASSERT_NO_FATAL_FAILURE.
  void DownloadWithZmodem() const {
    Click(45, 71);  // DOWN
    ASSERT_TRUE(tmux_->WaitForText("Protocol", 20000)) << tmux_->Capture(false);
    Click(21, 5);  // Zmodem
    ASSERT_TRUE(tmux_->WaitForText("Zmodem selected", 20000)) << tmux_->Capture(false);
    Click(25, 5);  // Ok
  }
  // A new user's start: the splash pictures (a key ends each wait), then,
  // once the about window shows, afterSplash(), then the first-run chain
  // answered with 9600 bps, COM1, "ATZ", "ATH0" and SAVE. Ends as the main
  // screen is drawn. Call it in ASSERT_NO_FATAL_FAILURE.
  void AnswerFirstRun(
      const std::string& name, const std::function<void()>& afterSplash = [] {}) {
    auto waitFor = [&](const std::string& text, int millis = 15000) {
      return tmux_->WaitForText(text, millis);
    };
    ASSERT_TRUE(e2e::WaitUntil([&] { return tmux_->Format("#{alternate_on}") == "1"; }, 20000));
    for (int i = 0; i < 2; ++i) {
      usleep(1500000);
      tmux_->SendKeys({"Space"});
    }
    ASSERT_TRUE(waitFor("About Clickdeck", 20000)) << tmux_->Capture(false);
    afterSplash();

    ASSERT_TRUE(waitFor("ENTER YOUR NAME", 20000)) << tmux_->Capture(false);
    tmux_->SendText(name);
    tmux_->SendKeys({"Enter"});
    ASSERT_TRUE(waitFor("Double Click on Speed")) << tmux_->Capture(false);
    DoubleClick(8, 4);  // " 9600"
    ASSERT_TRUE(waitFor("Selected  9600")) << tmux_->Capture(false);
    Click(16, 4);
    ASSERT_TRUE(waitFor("Double Click on Port")) << tmux_->Capture(false);
    DoubleClick(9, 7);  // COM1
    ASSERT_TRUE(waitFor("Selected Com  1")) << tmux_->Capture(false);
    Click(20, 8);
    // A string window: click into the field, type, Enter, then OK below it.
    auto answerString = [&](int fieldRow, int okRow, int column, const std::string& text) {
      Click(fieldRow, column);
      ASSERT_TRUE(e2e::WaitUntil([&] { return Editing(fieldRow); }, 15000)) << text;
      tmux_->SendText(text);
      tmux_->SendKeys({"Enter"});
      ASSERT_TRUE(e2e::WaitUntil([&] { return !Editing(fieldRow); }, 15000)) << text;
      Click(okRow, column);
    };
    ASSERT_TRUE(waitFor("Enter Modem String")) << tmux_->Capture(false);
    answerString(15, 25, 13, "Z");
    ASSERT_TRUE(waitFor("Enter Modem Reset String")) << tmux_->Capture(false);
    answerString(20, 30, 18, "H0");
    ASSERT_TRUE(waitFor("Modem Setup")) << tmux_->Capture(false);
    EXPECT_FALSE(tmux_->ScreenHas("CANCEL"));
    Click(19, 5);  // SAVE
    ASSERT_TRUE(WaitForMainScreen()) << tmux_->Capture(false);
  }
  // A click on QUIT opens its window; NO closes it again. Answers the
  // seconds from the click to the window.
  double ExpectTheQuitWindowToAnswer() const {
    Click(45, 3);
    auto clicked = std::chrono::steady_clock::now();
    EXPECT_TRUE(tmux_->WaitForText("Do You Really Want To Quit", 20000)) << tmux_->Capture(false);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count();
    Click(21, 43);
    EXPECT_TRUE(e2e::WaitUntil([&] { return !tmux_->ScreenHas("Do You Really Want To Quit"); }))
        << tmux_->Capture(false);
    return seconds;
  }
  void Quit() const {
    Click(45, 3);
    ASSERT_TRUE(tmux_->WaitForText("Do You Really Want To Quit", 20000)) << tmux_->Capture(false);
    Click(21, 31);
  }

  std::string Row(int row) const {
    std::string screen = tmux_->Capture(false);
    std::istringstream lines(screen);
    std::string line;
    for (int r = 1; std::getline(lines, line); ++r)
      if (r == row) return line;
    return "";
  }

  // The terminal's process: the child of the pane's shell (0 while none runs).
  pid_t TerminalPid() const {
    std::string shell = tmux_->Format("#{pane_pid}");
    std::istringstream children(e2e::ReadFile("/proc/" + shell + "/task/" + shell + "/children"));
    pid_t pid = 0;
    children >> pid;
    return pid;
  }

  // The status the shell printed after the terminal ended; -1 while it runs.
  int ExitStatus() const { return tmux_->ShownExitStatus(); }
  int WaitForExit(int timeoutMillis = 10000) const {
    return tmux_->WaitForExitStatus(timeoutMillis);
  }

  // The terminal's trace, in a folder of its own beside the working directory.
  std::string TracePath() const { return traceDir_ / "clickdeck.trace"; }

  e2e::TempDir dir_, traceDir_;
  std::unique_ptr<e2e::TmuxSession> tmux_;
  // Shell words in front of the line that starts the terminal ("ulimit -f 4; ").
  std::string shellBefore_;
};
