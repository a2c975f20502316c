// The window kit with a mouse, and keys, mouse actions and screen snapshots
// scheduled in virtual time, for code that runs until the user acts (dialogs,
// the screen saver).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "winkit/kit_fixture.h"

class TimedKitTest : public KitMouseTest {
 protected:
  // A left click (press and release) at a cell, some seconds from now.
  void ClickAt(double inSeconds, int row, int column) {
    double t = start_ + inSeconds;
    HeadlessMouse(row, column, 1, t);
    HeadlessMouse(row, column, 0, t + 0.03);
  }
  void DoubleClickAt(double inSeconds, int row, int column) {
    ClickAt(inSeconds, row, column);
    ClickAt(inSeconds + 0.1, row, column);
  }
  void KeyAt(double inSeconds, const std::string& key) { HeadlessKey(key, start_ + inSeconds); }

  struct Snapshot {
    std::vector<uint16_t> cells;
    std::vector<std::string> rows;  // 1-based: rows[0] is unused
    bool taken = false;
    std::string Text(int row, int column, int length) const {
      return rows[static_cast<size_t>(row)].substr(static_cast<size_t>(column - 1),
                                                   static_cast<size_t>(length));
    }
    uint8_t Attr(int row, int column) const {
      return static_cast<uint8_t>(cells[static_cast<size_t>((row - 1) * 80 + column - 1)] >> 8);
    }
  };
  // The screen as it is some seconds from now, with the pointer moved out of
  // the way just before unless told not to.
  std::shared_ptr<Snapshot> SnapshotAt(double inSeconds, bool movePointer = true) {
    auto shot = std::make_shared<Snapshot>();
    double t = start_ + inSeconds;
    if (movePointer) HeadlessMouse(50, 80, 0, t - 0.05);
    HeadlessAt(t, [shot] {
      shot->cells = Screen();
      shot->rows.assign(1, "");
      for (int r = 1; r <= 50; ++r) shot->rows.push_back(HeadlessRowText(r));
      shot->taken = true;
    });
    return shot;
  }
  // The first cells where two screens differ, for a readable failure.
  static std::string Differences(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
    std::string out;
    for (size_t i = 0, shown = 0; i < a.size() && i < b.size() && shown < 8; ++i)
      if (a[i] != b[i]) {
        out += "(" + std::to_string(i / 80 + 1) + "," + std::to_string(i % 80 + 1) + ") " +
               std::to_string(a[i]) + " against " + std::to_string(b[i]) + "; ";
        ++shown;
      }
    return out;
  }
  // Times count from the call of this.
  void StartClock() { start_ = Now(); }
  // After the dialog returned: the pointer back where the test started.
  void PointerAway() { Pointer(50, 80); }
  double Elapsed() const { return Now() - start_; }

  double start_ = 0;
};
