// A headless machine with drive C: in a fresh temporary directory that is
// also the current directory, the files the terminal needs, and helpers to
// run its start-up and main loop in virtual time.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/capture.h"
#include "app/main_loop.h"
#include "app/main_screen.h"
#include "app/startup.h"
#include "app/system_state.h"
#include "core/status_line.h"
#include "core/terminal_state.h"
#include "emulation/ansi.h"
#include "platform/headless.h"
#include "platform/timer.h"
#include "serial/com.h"
#include "winkit/mouse.h"

// Thrown by the end handler: the program returned to DOS.
struct ProgramEnded {
  int code;
};

class TerminalTest : public ::testing::Test {
 protected:
  static constexpr const char* kConfig = "9600\r\n1\r\nATZ\r\nATH0\r\nBob\r\n";

  void SetUp() override {
    char pattern[] = "/tmp/clickdeck-app-XXXXXX";
    root_ = mkdtemp(pattern);
    HeadlessOptions options = Options();
    options.settings.drive[2] = root_;
    options.currentDirectory = root_;
    HeadlessStart(options);
    // The scripted modems are ready to take bytes (CTS and DSR on).
    for (int com = 1; com <= 4; ++com)
      if (options.settings.com[static_cast<size_t>(com - 1)] == "script")
        HeadlessComLines(com, true, true, false, false);
    HeadlessOnEnd([](int code) { throw ProgramEnded{code}; });
    ResetSystemState();  // what an earlier case left in the modules
    g_probe = this;
  }
  void TearDown() override {
    ResetSystemState();  // the modules outlive the machine: the port and files closed on it
    HeadlessStop();
    std::filesystem::remove_all(root_);
    g_probe = nullptr;
  }
  virtual HeadlessOptions Options() { return HeadlessOptions{}; }

  std::string PathOf(const std::string& name) const { return root_ + "/" + name; }
  bool Exists(const std::string& name) const { return std::filesystem::exists(PathOf(name)); }
  void WriteFile(const std::string& name, const std::string& contents) const {
    std::ofstream(PathOf(name), std::ios::binary) << contents;
  }
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The splash programs, the dialing directory and, unless told not to, zvt.cfg.
  void PrepareFiles(bool withConfig = true) const {
    WriteFile("zv11s", "splash one");
    WriteFile("zv12s", "splash two");
    std::string directory;
    for (int i = 0; i < 30; ++i) directory += std::string(55, ' ') + "\r\n";
    WriteFile("DIALER.ZVX", directory);
    if (withConfig) WriteFile("zvt.cfg", kConfig);
  }

  // Runs the start-up; -1 when it reached the main loop, else the exit code.
  int RunStartUp() {
    try {
      StartUp();
    } catch (const ProgramEnded& ended) {
      return ended.code;
    }
    return -1;
  }

  double Now() const { return HeadlessNow() / 1e6; }
  // A left click at a cell some seconds from now.
  void ClickAt(double inSeconds, int row, int column, double hold = 0.03) {
    HeadlessMouse(row, column, 1, Now() + inSeconds);
    HeadlessMouse(row, column, 0, Now() + inSeconds + hold);
  }
  // The modem's carrier (DCD) on COM1, seen by a few passes.
  void Carrier(bool on) {
    HeadlessComLines(1, true, true, on, false);
    RunPasses(0.1);
  }

  // Main-loop passes for that much virtual time, or until Quit was confirmed.
  void RunPasses(double seconds) {
    uint64_t end = HeadlessNow() + static_cast<uint64_t>(seconds * 1e6);
    while (HeadlessNow() < end && Terminal.QuitRequested != 1) MainLoopPass();
  }

  // Everything the terminal sent on COM1 since the last call.
  std::string Sent(int com = 1) { return HeadlessComTake(com); }

  // Rows of the screen from the first, as text.
  std::vector<std::string> Rows(int first, int count) const {
    std::vector<std::string> rows;
    for (int r = first; r < first + count; ++r) rows.push_back(HeadlessRowText(r));
    return rows;
  }

  // Screens seen while dialogs run: every time the cursor is parked (after
  // each group of drawing calls) the interpreter shows the mouse pointer
  // again through its hook, and the probe takes a snapshot there.
  void StartProbing() {
    snapshots_.clear();
    AnsiSetPointerHooks(MouseHide, [] {
      MouseShow();
      if (g_probe->snapshots_.size() < 5000) g_probe->snapshots_.push_back(HeadlessScreenText());
    });
  }
  bool SomeSnapshotHas(const std::string& text) const {
    for (const std::string& s : snapshots_)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }

  std::string root_;
  std::vector<std::string> snapshots_;
  static inline TerminalTest* g_probe = nullptr;
};

// The terminal started with the usual files and in its main loop, past the
// first status tick; what went to the modem meanwhile is dropped.
class RunningTerminalTest : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    PrepareFiles();
    ASSERT_EQ(RunStartUp(), -1);
    RunPasses(1.5);
    Sent();
  }
};

// Pads a text to the 80 columns of a screen row.
inline std::string Row80(const std::string& text) {
  std::string row = text.substr(0, 80);
  row.resize(80, ' ');
  return row;
}
