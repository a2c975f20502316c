// The transfer dialogs on a headless machine: the terminal's 80x50 screen
// with the kit and a mouse, the interpreter's window, COM1 open to a
// scripted modem, drive C in a temporary directory (which is also the
// current directory) holding the temp directory UPTEMP, and a recording
// command interpreter.
//
// A test schedules what the user does (Click, Type) in virtual time and
// then runs the dialog; a dialog that is still open after ten virtual
// minutes fails the test instead of waiting for ever.
#pragma once
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "core/terminal_state.h"
#include "emulation/ansi.h"
#include "platform/disk.h"
#include "platform/headless.h"
#include "serial/com.h"
#include "serial/port_control.h"
#include "winkit/kit_fixture.h"

struct DialogStuck {};

// A screen cell the user clicks on.
struct Spot {
  int row, column;
};
// The protocol windows, the Xmodem name window, the path window and an
// information window's Exit.
namespace spot {
constexpr Spot kInfo{15, 5}, kXmodem{17, 5}, kYmodem{19, 5}, kZmodem{21, 5}, kCancel{23, 5},
    kOk{25, 5};
constexpr Spot kNameField{15, 22}, kNameOk{15, 38};
constexpr Spot kPathField{18, 5}, kPathOk{22, 5}, kPathSearch{22, 17}, kPathCancel{22, 32},
    kPathInfo{22, 42};
constexpr Spot kExit{46, 4};
}  // namespace spot

class TransferTest : public KitMouseTest {
 protected:
  void SetUp() override {
    KitMouseTest::SetUp();
    std::filesystem::create_directory(root_ + "/UPTEMP");
    DosChangeDirectory("C:\\");
    MouseReset();
    AnsiInit();
    AnsiSetWindow(-1, 1, 2, 80, 42);
    ResetTerminalState();
    int16_t result = 0;
    HeadlessComLines(1, true, true, false, false);
    PortOpen(1, 4000, 512, result);
    ComSetSpeed(2400);
    HeadlessOnExec([this](const std::string& line) {
      HideMouse();
      screenAtExec_.push_back(HeadlessScreenText());
      ShowMouse();
      return OnExec(line);
    });
    at_ = Now() + 1;
    HeadlessAt(Now() + 600, [] { throw DialogStuck{}; });
  }
  void TearDown() override {
    ComReset();
    KitMouseTest::TearDown();
  }
  // What the command interpreter does with a line (after it was logged).
  virtual int OnExec(const std::string&) { return 0; }

  // The user's next action, half a second after the one before.
  void Click(Spot s) {
    at_ += 0.5;
    HeadlessMouse(s.row, s.column, 1, at_);
    HeadlessMouse(s.row, s.column, 0, at_ + 0.03);
  }
  void DoubleClick(Spot s) {
    Click(s);
    HeadlessMouse(s.row, s.column, 1, at_ + 0.1);
    HeadlessMouse(s.row, s.column, 0, at_ + 0.13);
  }
  // Clicks into an input field, types the text and Enter.
  void Type(Spot field, const std::string& text) {
    Click(field);
    at_ += 0.3;
    HeadlessType(text + "\r", at_);
    at_ += 0.02 * static_cast<double>(text.size() + 1);
  }
  // Waits that much longer before the next action.
  void Pause(double seconds) { at_ += seconds; }
  // The screen as it is at that many seconds after the last action so far.
  std::string& ScreenLater(double seconds) {
    shots_.emplace_back();
    std::string* shot = &shots_.back();
    HeadlessAt(at_ + seconds, [shot] { *shot = HeadlessScreenText(); });
    return *shot;
  }
  // Runs the dialog; false when it was still open after ten minutes.
  template <class F>
  bool Run(F dialog) {
    try {
      dialog();
    } catch (const DialogStuck&) {
      return false;
    }
    return true;
  }

  // The screen without the mouse pointer.
  static std::vector<uint16_t> PlainScreen() {
    HideMouse();
    std::vector<uint16_t> cells = Screen();
    ShowMouse();
    return cells;
  }

  std::string PathOf(const std::string& name) const { return root_ + "/" + name; }
  void WriteFile(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(PathOf(name)).parent_path());
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
  }
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> TempFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(PathOf("UPTEMP")))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs the action at that many seconds after the last action so far.
  void Later(double seconds, std::function<void()> action) { HeadlessAt(at_ + seconds, action); }

  std::vector<std::string> screenAtExec_;
  double at_ = 0;
  std::list<std::string> shots_;
};

inline bool Shows(const std::string& screen, const std::string& text) {
  return screen.find(text) != std::string::npos;
}
