/*
 * Drives the bottom row of a headless 80x50 screen and reads back its text, its colours and the
 * idle count. Every test begins with freshly reset terminal state, COM1 at 14400 and a saver that
 * only counts its runs. Some tests call StatusTick directly; the timer tests go through
 * ServeStatusTick, which acts only once the tick is attached and a period has passed. Columns
 * given to HeadlessAttr start at 1, offsets into a row's text at 0.
 */
#include "core/status_line.h"

#include <gtest/gtest.h>

#include "core/terminal_state.h"
#include "emulation/ansi.h"
#include "platform/headless.h"
#include "platform/textprint.h"
#include "platform/timer.h"
#include "platform/video.h"
#include "screen_fixture.h"

namespace {
int g_saverRuns = 0;
void StandInSaver() {
  ++g_saverRuns;
  Terminal.IdleSeconds = 0;
}

class StatusLineTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The colour has to be set before the clear, which gives the whole screen 15 on 9: 9 * 16 + 15
    // = 0x9F.
    TextColor(15, 9);
    TextCls();
    ResetTerminalState();
    Terminal.PortText = "1";
    Terminal.SpeedText = "14400";
    g_saverRuns = 0;
    SetScreenSaverHook(StandInSaver);
  }
  void TearDown() override {
    ResetTerminalState();
    ScreenTest::TearDown();
  }
};
}  // namespace

TEST_F(StatusLineTest, DrawsPortSpeedEmulationCarrierAndClock) {
  HeadlessAdvanceSeconds(5.6);  // 12:00:05.6 shows as 12:00:06
  StatusTick();
  std::string row = HeadlessRowText(50);
  // The 16-character status text loses its last character to " ANSI  ".
  EXPECT_EQ(Terminal.StatusText, "COM1:14400,N,8,1");
  EXPECT_EQ(row.substr(0, 22), "COM1:14400,N,8, ANSI  ");
  EXPECT_EQ(row.substr(59, 7), "Offline");
  EXPECT_EQ(row.substr(72, 8), "12:00:06");
  for (int column : {1, 16, 22, 60, 66, 73, 80}) EXPECT_EQ(HeadlessAttr(50, column), 0x4F);
  // Cells no text covers keep the light blue of the first clear.
  for (int column : {23, 59, 67, 72}) EXPECT_EQ(HeadlessAttr(50, column), 0x9F);
}

TEST_F(StatusLineTest, ASpeedWithLeadingBlanksShowsThem) {
  Terminal.SpeedText = "  300";
  StatusTick();
  EXPECT_EQ(HeadlessRowText(50).substr(0, 22), "COM1:  300,N,8, ANSI  ");
}

TEST_F(StatusLineTest, LongSettingsAreCutBeforeTheCarrierAndClockFields) {
  TextLocate(1, 1);
  TextPrint("title");
  HeadlessAdvanceSeconds(5);
  for (std::string* value : {&Terminal.SpeedText, &Terminal.PortText}) {
    Terminal.PortText = "1";
    Terminal.SpeedText = "9600";
    *value = std::string(200, '9');
    StatusTick();
    std::string row = HeadlessRowText(50);
    EXPECT_EQ(row.substr(59, 7), "Offline");
    EXPECT_EQ(row.substr(72, 8), "12:00:05");
    // Offsets 22 to 58 are the 37 cells between the emulation and the carrier field; the 200
    // digits fill them and go no further.
    EXPECT_EQ(row.substr(22, 37), std::string(37, '9'));
    EXPECT_EQ(HeadlessRowText(1).substr(0, 5), "title");  // nothing scrolled
  }
}

TEST_F(StatusLineTest, ClockRoundsSecondsUpFromFiftyHundredths) {
  EXPECT_EQ(StatusClockText(45.49), "00:00:45");
  EXPECT_EQ(StatusClockText(45.50), "00:00:46");
  // Rounding carries into minutes and hours, and 86399.7 becomes 86400, a full day, which shows as
  // midnight.
  EXPECT_EQ(StatusClockText(3599.5), "01:00:00");
  EXPECT_EQ(StatusClockText(86399.7), "00:00:00");
}

TEST_F(StatusLineTest, SaverStartsAfterMoreThanThreeHundredIdleRuns) {
  Terminal.IdleSeconds = 299;
  StatusTick();
  // The first tick reaches 300 without starting the saver; the next one starts it, and
  // StandInSaver clears the count.
  EXPECT_EQ(Terminal.IdleSeconds, 300);
  EXPECT_EQ(g_saverRuns, 0);
  StatusTick();
  EXPECT_EQ(g_saverRuns, 1);
  EXPECT_EQ(Terminal.IdleSeconds, 0);
}

TEST_F(StatusLineTest, TickIsServedOnlyWhenAttachedAndDueAndCollapses) {
  TimerEventOn(1.0);
  HeadlessAdvanceSeconds(1.02);
  ServeStatusTick();
  EXPECT_EQ(Terminal.IdleSeconds, 0);  // not attached yet
  AttachStatusTick(true);
  ServeStatusTick();
  EXPECT_EQ(Terminal.IdleSeconds, 1);
  ServeStatusTick();
  EXPECT_EQ(Terminal.IdleSeconds, 1);  // not due again yet
  HeadlessAdvanceSeconds(2.01);        // two periods pass unserved: one run
  ServeStatusTick();
  ServeStatusTick();
  EXPECT_EQ(Terminal.IdleSeconds, 2);
}

namespace {
void ReenteringSaver() {
  // A step boundary inside the tick itself must not run the tick again.
  HeadlessAdvanceSeconds(1.01);
  int before = Terminal.IdleSeconds;
  // The time just advanced makes a tick due again, so an unchanged count shows that the running
  // tick held the nested call back, not the clock.
  ServeStatusTick();
  EXPECT_EQ(Terminal.IdleSeconds, before);
  Terminal.IdleSeconds = 0;
  ++g_saverRuns;
}
}  // namespace

TEST_F(StatusLineTest, TickNeverRunsInsideItself) {
  SetScreenSaverHook(ReenteringSaver);
  TimerEventOn(1.0);
  AttachStatusTick(true);
  Terminal.IdleSeconds = 300;
  HeadlessAdvanceSeconds(1.01);
  ServeStatusTick();
  EXPECT_EQ(g_saverRuns, 1);
}
