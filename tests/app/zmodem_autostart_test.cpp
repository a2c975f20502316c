// A board's ZMODEM send starts the download by itself: the main loop sees
// the ZRQINIT header, runs gsz as DOWN, Zmodem and Ok would and draws none
// of the header; text that only looks like its start is drawn as it came.
#include "app/zmodem_autostart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/settings.h"
#include "terminal_fixture.h"

namespace {
// ZRQINIT as sz sends it, and without its line end (for a row that shows it).
constexpr char kZrqinit[] =
    "**\x18"
    "B00000000000000\r\x8a\x11";
constexpr char kHeaderOnly[] =
    "**\x18"
    "B00000000000000";
constexpr char kZmodemLine[] = "gSZ port 1 speed 9600 restrict rz -m";

class ZmodemAutostartTest : public RunningTerminalTest {
 protected:
  void SetUp() override {
    RunningTerminalTest::SetUp();
    HeadlessOnExec([this](const std::string&) {
      // What gsz found on the screen when it started; then it has the line
      // for a while and takes what the board sends meanwhile.
      screenAtExec_ = HeadlessScreenText();
      HeadlessAdvanceSeconds(1);
      while (!ComRead().empty()) {
      }
      return 0;
    });
  }
  void Autostart(bool on) const {
    Settings s = PlatformSettings();
    s.zmodemAutostart = on;
    SetPlatformSettings(s);
  }
  // The bytes from the board, seen by a second of passes.
  void Receive(const std::string& bytes) {
    HeadlessComSend(1, bytes);
    RunPasses(1);
  }
  std::string screenAtExec_;
};
}  // namespace

TEST_F(ZmodemAutostartTest, TheBoardsHeaderStartsTheDownloadAndIsNeverDrawn) {
  struct Case {
    const char* name;
    bool carrier, autostart;
    std::string bytes;
    bool starts;
    std::string shown;  // on row 2 afterwards
  } cases[] = {
      {"header", true, true, std::string("Sending.\r\n") + kZrqinit, true, "Sending."},
      {"sz's rz command before it", true, true, std::string("Go:rz\r") + kZrqinit, true, "Go:"},
      {"offline: text", false, true, std::string("AT") + kHeaderOnly, false, "AT**"},
      {"autostart off: text", true, false, std::string("X") + kHeaderOnly, false, "X**"},
      {"stars and rz of a screen", true, true, "*** rz ** r*", false, "*** rz ** r*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunPasses(11);  // past the rest after the case before
    HeadlessComLines(1, true, true, c.carrier, false);
    Autostart(c.autostart);
    HeadlessComSend(1, "\x0c");  // a clear screen
    size_t runs = HeadlessExecLog().size();
    screenAtExec_.clear();
    Receive(c.bytes);
    std::vector<std::string> log = HeadlessExecLog();
    ASSERT_EQ(log.size(), runs + (c.starts ? 1 : 0));
    if (c.starts) {
      EXPECT_EQ(log.back(), kZmodemLine);
      EXPECT_EQ(screenAtExec_.find_first_not_of(" \n"), std::string::npos) << "a clear screen";
    }
    std::string row = HeadlessRowText(2);
    EXPECT_EQ(row.substr(0, c.shown.size()), c.shown);
    if (c.starts) {
      EXPECT_EQ(row, Row80(c.shown));
    }
    bool headerShown = HeadlessScreenText().find("B0000") != std::string::npos;
    EXPECT_EQ(headerShown, !c.starts && c.bytes.find("B00") != std::string::npos);
    EXPECT_NE(HeadlessRowText(45).find("QUIT"), std::string::npos) << "the main screen is back";
  }
}

TEST_F(ZmodemAutostartTest, HeadersThatFollowAStartedDownloadAtOnceAreDroppedForTenSeconds) {
  Carrier(true);
  size_t runs = HeadlessExecLog().size();
  Receive(kZrqinit);
  ASSERT_EQ(HeadlessExecLog().size(), runs + 1);
  // A board that begins again and again leaves the user time to hang up.
  for (int i = 0; i < 5; ++i) Receive(kZrqinit);
  EXPECT_EQ(HeadlessExecLog().size(), runs + 1);
  EXPECT_EQ(HeadlessScreenText().find("B0000"), std::string::npos);
  RunPasses(6);
  Receive(kZrqinit);
  EXPECT_EQ(HeadlessExecLog().size(), runs + 2);
}
