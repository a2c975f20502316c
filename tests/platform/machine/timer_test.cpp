/*
 * Checks tick counting, waits, periodic events, key-interrupted sleeps and random numbers on the
 * headless machine, whose clock is virtual. Tests move time with HeadlessAdvanceSeconds or by
 * waiting, then compare counters with exact spans.
 */
#include "platform/timer.h"

#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "platform/lowmem.h"
#include "support/headless_fixture.h"

using TimerTest = HeadlessTest;

TEST_F(TimerTest, TickCounterRunsAtBiosRateInVirtualTime) {
  uint32_t start = BiosTickCount();
  HeadlessAdvanceSeconds(10);
  uint32_t ticks = BiosTickCount() - start;
  // 10 s at about 18.2 ticks a second is 182, give or take one for where the span starts.
  EXPECT_GE(ticks, 181u);
  EXPECT_LE(ticks, 183u);
  EXPECT_EQ(PeekByte(0x40, 0x6C), BiosTickCount() & 0xFF);
}

// Two seconds before midnight.
class MidnightTest : public HeadlessTest {
  HeadlessOptions Options() override {
    HeadlessOptions o;
    o.startTimeOfDay = kSecondsPerDay - 2;
    return o;
  }
};

TEST_F(MidnightTest, TicksSinceCountsOnAcrossMidnight) {
  uint32_t start = BiosTickCount();
  HeadlessAdvanceSeconds(5);
  ASSERT_LT(BiosTickCount(), start) << "the counter went back to 0";
  // The plain difference would wrap here; about 91 ticks are expected.
  EXPECT_NEAR(TicksSince(start), 5 * kTicksPerSecond, 1.0);
}

TEST_F(TimerTest, PollingWaitEndsOnTheVirtualClock) {
  double start = TimeOfDay();
  // The empty body works because polling TimeOfDay itself lets virtual time pass.
  while (TimeOfDay() - start < 45.0) {
  }
  EXPECT_EQ(ClockText(), "12:00:45");
  EXPECT_LT(HeadlessNow(), 45100000u);
}

TEST_F(TimerTest, TimerEventCollapsesMissedPeriods) {
  TimerEventOn(1.0);
  EXPECT_FALSE(TimerEventDue());
  HeadlessAdvanceSeconds(3.5);
  EXPECT_TRUE(TimerEventDue());
  EXPECT_FALSE(TimerEventDue());
  // The three missed periods gave one event, but the rhythm stays at whole seconds: 3.5 + 0.6
  // passes the one due at 4.0.
  HeadlessAdvanceSeconds(0.6);
  EXPECT_TRUE(TimerEventDue());
  TimerEventOff();
  HeadlessAdvanceSeconds(2);
  EXPECT_FALSE(TimerEventDue());
}

TEST_F(TimerTest, SleepEndsEarlyOnAKeyAndLeavesIt) {
  HeadlessKey("x", 0.5);
  uint64_t start = HeadlessNow();
  SleepSeconds(5);
  // In microseconds: the key at 0.5 s ends the sleep, and InKey must still find it.
  EXPECT_LT(HeadlessNow() - start, 1000000u);
  EXPECT_EQ(InKey(), "x");
  start = HeadlessNow();
  SleepSeconds(1);
  EXPECT_GE(HeadlessNow() - start, 1000000u);
}

TEST_F(TimerTest, RandomNumbersAreInRangeAndRepeatable) {
  Randomize(7);
  double first = Rnd();
  for (int i = 0; i < 1000; ++i) {
    double r = Rnd();
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 1.0);
  }
  Randomize(7);
  EXPECT_EQ(Rnd(), first);
}
