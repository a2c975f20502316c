// The terminal started on the headless platform with a dialing directory of
// the test's and a Hayes modem on COM1 that the test scripts: it echoes
// every command line, answers it with "0" and the dial command with the
// answer it was given, and notes what came and when, and when DTR changed.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/terminal_fixture.h"
#include "dialer/dialing_directory.h"
#include "platform/headless.h"
#include "platform/ports.h"

class ScriptedModem {
 public:
  // What the modem answers to the dial command, after how many seconds,
  // and whether carrier comes with it.
  std::string answer = "12\r";
  double answerAfter = 3.0;
  bool carrierWithAnswer = false;

  struct Line {
    double at;
    std::string text;  // with its CR (and LF, when one came)
  };

  void Start() { Poll(); }
  const std::vector<Line>& lines() const { return lines_; }
  // Every line the terminal sent since the start, joined.
  std::string Transcript() const {
    std::string all;
    for (const Line& l : lines_) all += l.text;
    return all + partial_;
  }
  // When the first line starting with the text came; -1 if none did.
  double TimeOf(const std::string& start, int nth = 1) const {
    for (const Line& l : lines_)
      if (l.text.rfind(start, 0) == 0 && --nth == 0) return l.at;
    return -1;
  }
  // DTR's changes: (time, on).
  const std::vector<std::pair<double, bool>>& dtr() const { return dtr_; }

 private:
  static double Now() { return HeadlessNow() / 1e6; }

  void Poll() {
    for (char c : HeadlessComTake(1)) {
      if (c == '\n' && !lines_.empty() && partial_.empty()) {
        lines_.back().text += c;
        continue;
      }
      partial_ += c;
      if (c == '\r') Command();
    }
    bool on = (InPortByte(0x3FC) & 0x01) != 0;
    if (dtr_.empty() || dtr_.back().second != on) dtr_.emplace_back(Now(), on);
    HeadlessAt(Now() + 0.02, [this] { Poll(); });
  }

  void Command() {
    lines_.push_back({Now(), partial_});
    bool dial = partial_.rfind("atdt", 0) == 0;
    HeadlessComSend(1, partial_);  // the echo
    partial_.clear();
    if (!dial) {
      HeadlessComSend(1, "0\r");
      return;
    }
    HeadlessAt(Now() + answerAfter, [this] {
      if (carrierWithAnswer) HeadlessComLines(1, true, true, true, false);
      HeadlessComSend(1, answer);
    });
  }

  std::vector<Line> lines_;
  std::string partial_;
  std::vector<std::pair<double, bool>> dtr_;
};

class DialerTest : public TerminalTest {
 protected:
  // Screen positions of the directory window's buttons (row 47).
  static constexpr int kButtonRow = 47, kExit = 5, kDial = 13, kChange = 22, kInfo = 41;

  void SetUp() override {
    TerminalTest::SetUp();
    PrepareFiles();
    WriteDirectory(Entries());
    ASSERT_EQ(RunStartUp(), -1);
    RunPasses(1.5);
    Sent();
    modem.Start();
  }
  // The directory the test starts with: three boards, the rest blank.
  virtual DirectoryTable Entries() const {
    DirectoryTable t;
    t[1] = {"First Board", "555-0101", "secret", " 2400"};
    t[2] = {"Second Board", "555-0102", "  pass word  ", "     "};
    t[3] = {"Third Board", "555-0103", "", "abcde"};
    for (DirectoryEntry& e : t)
      e = {FitField(e.BoardName, kBoardNameWidth), FitField(e.Phone, kPhoneWidth),
           FitField(e.Password, kPasswordWidth), FitField(e.BaudRate, kBaudRateWidth)};
    return t;
  }
  void WriteDirectory(const DirectoryTable& t) const {
    WriteFile("DIALER.ZVX", FormatDialingDirectory(t, HeadlessOptions{}.settings.passwordKey));
  }

  double Now() const { return HeadlessNow() / 1e6; }
  void ClickAt(double at, int row, int column) const {
    HeadlessMouse(row, column, 1, at);
    HeadlessMouse(row, column, 0, at + 0.03);
  }
  void DoubleClickAt(double at, int row, int column) const {
    ClickAt(at, row, column);
    ClickAt(at + 0.1, row, column);
  }
  // The Dial button at `at`; the entry's line chosen a second later (while
  // the list shows from its top).
  double OpenAndChoose(double at, int entry) const {
    ClickAt(at, 45, 45);
    if (entry > 0) DoubleClickAt(at + 1, entry + 4, 10);
    return at + 2;
  }
  // Dials the entry from the main screen; EXIT is clicked `exitAfter`
  // seconds after DIAL, in case the directory is still open then.
  void DialAndExit(int entry, double exitAfter) {
    double at = OpenAndChoose(Now(), entry);
    ClickAt(at, kButtonRow, kDial);
    ClickAt(at + exitAfter, kButtonRow, kExit);
    RunPasses(at + exitAfter + 1 - Now());
  }

  uint16_t Divisor() const {
    OutPortByte(0x3FB, 0x83);
    uint16_t divisor = static_cast<uint16_t>(InPortByte(0x3F8) | InPortByte(0x3F9) << 8);
    OutPortByte(0x3FB, 0x03);
    return divisor;
  }
  // The last screen seen while dialogs ran that showed the text; "" if none.
  std::string LastSnapshotWith(const std::string& text) const {
    for (auto s = snapshots_.rbegin(); s != snapshots_.rend(); ++s)
      if (s->find(text) != std::string::npos) return *s;
    return "";
  }
  bool DirectoryShown() const {
    return HeadlessRowText(1).find("DIALING DIRECTORY") != std::string::npos;
  }

  ScriptedModem modem;
};
