// The platform demo (tools/platform-demo) run from the shell of a tmux pane,
// with its log in a temporary directory.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/tmux_harness.h"

inline std::string PlatformDemoPath() {
  return CLICKDECK_BUILD_DIR "/tools/platform-demo/platform-demo";
}

class PlatformDemoTest : public ::testing::Test {
 protected:
  void Open(const e2e::SessionOptions& options = {}) {
    tmux_ = std::make_unique<e2e::TmuxSession>(options);
    ASSERT_TRUE(tmux_->started()) << "tmux did not start";
  }

  // Types the command that starts the demo (its process id goes to a file)
  // and, after it, one that shows its exit status.
  void StartDemo(const std::string& arguments, const std::vector<std::string>& environment = {}) {
    if (!tmux_) Open();
    std::string line = "cd " + e2e::ShellQuote(dir_.path()) +
                       " && env XDG_CONFIG_HOME=" + e2e::ShellQuote(dir_.path()) +
                       " PLATFORM_DEMO_LOG=log";
    for (const std::string& e : environment) line += " " + e2e::ShellQuote(e);
    line +=
        " sh -c 'echo $$ > pid; exec " + PlatformDemoPath() + " " + arguments + "'; echo status=$?";
    tmux_->Type(line);
  }
  void StartInputDemo(const std::vector<std::string>& environment = {}) {
    StartDemo("input", environment);
    ASSERT_TRUE(WaitForLog("ready mouse=1")) << tmux_->Capture(false);
  }

  std::vector<std::string> Log() const { return e2e::ReadLines(dir_ / "log"); }
  bool WaitForLog(const std::string& line, int timeoutMillis = 20000) const {
    return e2e::WaitUntil(
        [&] {
          for (const std::string& l : Log())
            if (l == line) return true;
          return false;
        },
        timeoutMillis);
  }
  // The next log line after the first `seen` lines.
  std::string NextLogLine(size_t seen, int timeoutMillis = 20000) const {
    std::string line;
    e2e::WaitUntil(
        [&] {
          std::vector<std::string> lines = Log();
          if (lines.size() <= seen) return false;
          line = lines[seen];
          return true;
        },
        timeoutMillis);
    return line;
  }

  pid_t DemoPid() const { return std::atoi(e2e::ReadFile(dir_ / "pid").c_str()); }
  void Signal(int sig) const { ::kill(DemoPid(), sig); }

  // The status the shell printed after the demo ended; -1 while it runs.
  int ExitStatus() const { return tmux_->ShownExitStatus(); }
  int WaitForExit(int timeoutMillis = 20000) const {
    return tmux_->WaitForExitStatus(timeoutMillis);
  }

  e2e::TempDir dir_;
  std::unique_ptr<e2e::TmuxSession> tmux_;
};
