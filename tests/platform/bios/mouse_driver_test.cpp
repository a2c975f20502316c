#include "platform/mouse_driver.h"

#include <gtest/gtest.h>

#include "platform/interrupts.h"
#include "platform/lowmem.h"
#include "platform/textprint.h"
#include "platform/video.h"
#include "support/headless_fixture.h"

namespace {
// Registers not passed are sent as zero, so a call such as Mouse(3) carries nothing over from an
// earlier one.
Registers Mouse(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Registers in, out;
  in.ax = ax;
  in.bx = bx;
  in.cx = cx;
  in.dx = dx;
  CallInterrupt(0x33, in, out);
  return out;
}

class MouseDriverTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    TextWidth(80, 50);
  }
};

class NoMouseTest : public MouseDriverTest {
  HeadlessOptions Options() override {
    HeadlessOptions o;
    o.settings.mouse = "none";
    return o;
  }
};
}  // namespace

TEST_F(MouseDriverTest, ResetAnswersPresentAndVectorPointsAtDriver) {
  EXPECT_EQ(Mouse(0).ax, 0xFFFF);
  // Vector 0x33 lies at 0x33 * 4 = 0xCC, offset word first, so 0xCE holds its segment.
  EXPECT_NE(PeekWord(0, 0xCE), 0);
  FarAddress v = DosGetVector(0x33);
  // 0xCF is the IRET opcode. A vector that leads to a bare IRET would mean that no driver is
  // installed.
  EXPECT_NE(PeekByte(v.segment, v.offset), 0xCF);
  Registers version = Mouse(0x24);
  EXPECT_EQ(version.bh(), 8);
  EXPECT_EQ(version.bl(), 0x20);
}

TEST_F(NoMouseTest, NoDriverMeansZeroVectorAndNoAnswer) {
  EXPECT_EQ(PeekWord(0, 0xCC), 0);
  EXPECT_EQ(PeekWord(0, 0xCE), 0);
  EXPECT_EQ(Mouse(0).ax, 0);
}

TEST_F(MouseDriverTest, PressCounterCountsEveryPressAndKeepsLastPosition) {
  Mouse(0);
  HeadlessMouse(10, 5, 1);
  HeadlessMouse(10, 5, 0);
  HeadlessMouse(50, 80, 1);
  HeadlessAdvance(1000);
  Registers press = Mouse(5, 0);
  EXPECT_EQ(press.bx, 2);
  EXPECT_EQ(press.cx, 79 * 8);
  EXPECT_EQ(press.dx, 392);      // row 50
  EXPECT_EQ(press.ax, 1);        // left still down
  EXPECT_EQ(Mouse(5, 0).bx, 0);  // the read cleared the counter
  Registers state = Mouse(3);
  EXPECT_EQ(state.bx, 1);
  EXPECT_EQ(state.cx, 79 * 8);
}

// A click whose release comes before the program looks (both in one read
// of the user's terminal, or while it is busy) shows once as held, where it
// was made; a press the program counted with function 5 does not.
TEST_F(MouseDriverTest, AQuickClickShowsOnceInTheStateAtItsPlace) {
  Mouse(0);
  HeadlessMouse(45, 3, 1);
  HeadlessMouse(45, 3, 0);
  HeadlessMouse(20, 40, 0);
  HeadlessAdvance(1000);
  Registers state = Mouse(3);
  EXPECT_EQ(state.bx, 1);
  EXPECT_EQ(state.cx, 2 * 8);
  EXPECT_EQ(state.dx, 44 * 8);
  state = Mouse(3);
  EXPECT_EQ(state.bx, 0) << "shown once";
  EXPECT_EQ(state.cx, 39 * 8) << "then the pointer's place again";

  // Counted by function 5, the press is not shown again as held.
  HeadlessMouse(45, 3, 1);
  HeadlessMouse(45, 3, 0);
  HeadlessAdvance(1000);
  EXPECT_EQ(Mouse(5, 0).bx, 2) << "the state reads left the counter as it was";
  EXPECT_EQ(Mouse(3).bx, 0);
  // The right button's press is its own: the left count leaves it.
  HeadlessMouse(45, 3, 2);
  HeadlessMouse(45, 3, 0);
  HeadlessAdvance(1000);
  EXPECT_EQ(Mouse(5, 0).bx, 0);
  EXPECT_EQ(Mouse(3).bx, 2);
}

TEST_F(MouseDriverTest, SoftwarePointerIsDrawnThroughMasksAndRemoved) {
  Mouse(0);
  uint8_t* vm = VideoMemory();
  vm[0] = 'A';
  vm[1] = 0x1E;
  // The first mask is ANDed with the cell and the second XORed into it. An AND with 0 wipes the
  // cell, so what shows is character 0x18 with attribute 0x0F, whatever stood there before.
  Mouse(0x0A, 0, 0x0000, 0x0F18);
  Mouse(4, 0, 0, 0);
  Mouse(1);
  EXPECT_EQ(vm[0], 0x18);
  EXPECT_EQ(vm[1], 0x0F);
  Mouse(2);
  EXPECT_EQ(vm[0], 'A');
  EXPECT_EQ(vm[1], 0x1E);
  // Show and hide nest: a second hide needs a second show.
  Mouse(2);
  // Two hides came before this, so one show only undoes the second and the cell keeps its letter.
  Mouse(1);
  EXPECT_EQ(vm[0], 'A');
  Mouse(1);
  EXPECT_EQ(vm[0], 0x18);
  // Moving the pointer puts the old cell back.
  HeadlessMouse(1, 2, 0);
  HeadlessAdvance(1000);
  EXPECT_EQ(vm[0], 'A');
  EXPECT_EQ(vm[2], 0x18);
}

TEST_F(MouseDriverTest, MotionCountersAndRanges) {
  Mouse(0);
  Mouse(0x0B);
  HeadlessMouse(1, 1, 0);
  HeadlessAdvance(100);
  // Reading the counters clears them. This read drops the motion to the start cell, so the next
  // one measures only the step from (1, 1) to (2, 3).
  Mouse(0x0B);
  HeadlessMouse(2, 3, 0);
  HeadlessAdvance(100);
  Registers motion = Mouse(0x0B);
  // Two columns are 16 units across. One row is only 8 units high but also counts 16, since
  // vertical motion counts double.
  EXPECT_EQ(static_cast<int16_t>(motion.cx), 16);
  EXPECT_EQ(static_cast<int16_t>(motion.dx), 16);
  // Both limits are the same, which pins the pointer to x = 8. With y held to 16 through 40, the
  // move to the far corner ends at (8, 40).
  Mouse(7, 0, 8, 8);
  Mouse(8, 0, 16, 40);
  HeadlessMouse(50, 80, 0);
  HeadlessAdvance(100);
  Registers state = Mouse(3);
  EXPECT_EQ(state.cx, 8);
  EXPECT_EQ(state.dx, 40);
}
