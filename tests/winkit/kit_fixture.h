// A headless 80x50 screen with the window kit set up, and helpers to read
// the cells back and to catch the program's end.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/textprint.h"
#include "platform/video.h"
#include "support/headless_fixture.h"
#include "winkit/events.h"
#include "winkit/mouse.h"
#include "winkit/windows.h"

struct ProgramEnded {
  int code;
};

class KitTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    TextWidth(80, 50);
    ResetWindowKit();  // with the limits the terminal sets
    InitWindows();
    if (Kit.MouseActive) Pointer(50, 80);  // out of the way of the windows under test
  }
  HeadlessOptions Options() override {
    HeadlessOptions o;
    o.settings.mouse = WithMouse() ? "auto" : "none";
    return o;
  }
  virtual bool WithMouse() { return false; }

  static uint16_t Cell(int row, int col) {
    return static_cast<uint16_t>(HeadlessChar(row, col) | HeadlessAttr(row, col) << 8);
  }
  static std::vector<uint16_t> Screen() {
    std::vector<uint16_t> cells;
    for (int r = 1; r <= 50; ++r)
      for (int c = 1; c <= 80; ++c) cells.push_back(Cell(r, c));
    return cells;
  }
  // Names the first cells that differ, for a readable failure.
  static std::string ScreenDiff(const std::vector<uint16_t>& expected) {
    std::vector<uint16_t> now = Screen();
    std::string out;
    int shown = 0;
    for (size_t i = 0; i < now.size() && i < expected.size() && shown < 8; ++i)
      if (now[i] != expected[i]) {
        out += "(" + std::to_string(i / 80 + 1) + "," + std::to_string(i % 80 + 1) + ") is " +
               std::to_string(now[i]) + " not " + std::to_string(expected[i]) + "; ";
        ++shown;
      }
    return out;
  }
  // A background with a different character and attribute in every cell.
  static void FillBackground() {
    uint8_t* vm = VideoMemory();
    for (int i = 0; i < 4000; ++i) {
      vm[2 * i] = static_cast<uint8_t>('!' + i % 90);
      vm[2 * i + 1] = static_cast<uint8_t>(i * 7 % 256);
    }
  }
  static std::string Text(int row, int col, int length) {
    return HeadlessRowText(row).substr(static_cast<size_t>(col - 1), static_cast<size_t>(length));
  }
  // Moves the pointer (no buttons) and lets the driver see it.
  static void Pointer(int row, int col) {
    HeadlessMouse(row, col, 0);
    HeadlessAdvance(1000);
  }
  static double Now() { return HeadlessNow() / 1e6; }
  // Keys from the given number of seconds from now on, one every 20 ms.
  static void KeysLater(const std::vector<std::string>& keys, double after = 0.1) {
    double t = Now() + after;
    for (const std::string& k : keys) {
      HeadlessKey(k, t);
      t += 0.02;
    }
  }
  // GetEvent with a watchdog: an Esc a minute on ends a call that would
  // otherwise wait for ever (and fails the test).
  static int Event() {
    double watchdog = Now() + 60;
    HeadlessKey("\x1b", watchdog);
    int event = 0;
    GetEvent(event);
    EXPECT_LT(Now(), watchdog) << "GetEvent returned only on the watchdog";
    return event;
  }
  // Runs the code, which must end the program; answers the exit code.
  static int RunToEnd(const std::function<void()>& code) {
    HeadlessOnEnd([](int exitCode) { throw ProgramEnded{exitCode}; });
    try {
      code();
    } catch (const ProgramEnded& end) {
      return end.code;
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
  }
  static bool BellSounded() {
    for (const RecordedTone& t : HeadlessTones())
      if (t.frequency > 0) return true;
    return false;
  }
};

class KitMouseTest : public KitTest {
  bool WithMouse() override { return true; }
};

const std::string kEsc = "\x1b", kEnter = "\r", kTab = "\t";
inline std::string Ext(int scan) {
  return ExtendedKey(scan);
}
