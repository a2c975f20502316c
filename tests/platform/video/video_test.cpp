/*
 * Checks the emulated text screen at several levels: BIOS data, raw video memory, CRTC ports,
 * interrupt 0x10 and the printing calls on top. Video calls and memory offsets count rows and
 * columns from 0, the text calls from 1.
 */
#include "platform/video.h"

#include <gtest/gtest.h>

#include "support/headless_fixture.h"
#include "platform/interrupts.h"
#include "platform/lowmem.h"
#include "platform/ports.h"
#include "platform/textprint.h"

using VideoTest = HeadlessTest;

TEST_F(VideoTest, EightByEightFontGivesFiftyRowsAndBiosData) {
  VideoSetMode(3);
  VideoLoad8x8Font();
  EXPECT_EQ(PeekByte(0x40, bios::kVideoMode), 3);
  EXPECT_EQ(PeekWord(0x40, bios::kColumns), 80);
  EXPECT_EQ(PeekByte(0x40, bios::kRowsMinusOne), 49);
  EXPECT_EQ(PeekWord(0x40, bios::kCharHeight), 8);
  EXPECT_EQ(PeekWord(0x40, bios::kCrtPort), 0x3D4);
  // Segment 0 offset 0x463 is the same byte as 0x40:0x63, the low half of the port word 0x3D4.
  EXPECT_EQ(PeekByte(0, 0x463), 0xD4);
  EXPECT_GE(PeekWord(0x40, bios::kPageSize), 8000);
}

TEST_F(VideoTest, ScrollUpMovesRectangleAndFills) {
  VideoLoad8x8Font();
  uint8_t* vm = VideoMemory();
  // A cell is two bytes, character then attribute, so row r, column 10 begins at (r * 80 + 10) *
  // 2.
  for (int r = 0; r < 5; ++r) vm[(r * 80 + 10) * 2] = static_cast<uint8_t>('A' + r);
  VideoScrollUp(2, 0x1F, 0, 10, 4, 10);
  EXPECT_EQ(vm[(0 * 80 + 10) * 2], 'C');
  EXPECT_EQ(vm[(2 * 80 + 10) * 2], 'E');
  EXPECT_EQ(vm[(3 * 80 + 10) * 2], ' ');
  EXPECT_EQ(vm[(4 * 80 + 10) * 2 + 1], 0x1F);
  VideoScrollDown(1, 0x20, 0, 10, 4, 10);
  EXPECT_EQ(vm[(0 * 80 + 10) * 2 + 1], 0x20);
  EXPECT_EQ(vm[(1 * 80 + 10) * 2], 'C');
  // A count of 0 blanks the whole rectangle instead of moving it.
  VideoScrollUp(0, 0x40, 0, 0, 49, 79);
  EXPECT_EQ(vm[(49 * 80 + 79) * 2 + 1], 0x40);
}

TEST_F(VideoTest, CrtcCursorRegistersPlaceTheCursor) {
  VideoLoad8x8Font();
  // Registers 14 and 15 hold the high and low byte of the cell offset: 5 * 80 + 7 = 407 = 0x197,
  // sent as 0x01 and 0x97.
  OutPortByte(0x3D4, 14);
  OutPortByte(0x3D5, (5 * 80 + 7) >> 8);
  OutPortByte(0x3D4, 15);
  OutPortByte(0x3D5, (5 * 80 + 7) & 0xFF);
  DisplayState s = VideoDisplayState();
  EXPECT_EQ(s.cursorRow, 5);
  EXPECT_EQ(s.cursorColumn, 7);
  // Bit 5 of the start line switches the cursor off.
  VideoSetCursorShape(0x20, 0);
  EXPECT_FALSE(VideoDisplayState().cursorVisible);
}

TEST_F(VideoTest, AdapterQueriesAnswerVga) {
  Registers in, out;
  in.ax = 0x1A00;
  CallInterrupt(0x10, in, out);
  EXPECT_EQ(out.al(), 0x1A);
  EXPECT_EQ(out.bl(), 8);
  in = {};
  in.ax = 0x1200;
  in.bx = 0x10;
  CallInterrupt(0x10, in, out);
  // An adapter without this function would leave BL at the 0x10 passed in.
  EXPECT_NE(out.bl(), 0x10);
}

TEST_F(VideoTest, PrintFacilityWritesWithColourAndNumbers) {
  TextWidth(80, 50);
  TextColor(15, 9);  // bright background through the blink bit
  TextLocate(50, 73);
  TextPrint("12:00:00");
  EXPECT_EQ(HeadlessRowText(50).substr(72), "12:00:00");
  EXPECT_EQ(HeadlessAttr(50, 80), 0x9F);
  EXPECT_EQ(HeadlessChar(1, 1), ' ');  // printing into the last cell did not scroll
  // A number that is not negative gets a space where the minus would be, and each has one after
  // it.
  EXPECT_EQ(FormatNumber(5), " 5 ");
  EXPECT_EQ(FormatNumber(-12), "-12 ");
  EXPECT_EQ(FormatNumber(0), " 0 ");
  TextColor(7, 0);
  TextCls();
  TextPrintLine("one");
  TextPrint("two");
  EXPECT_EQ(HeadlessRowText(2).substr(0, 3), "two");
  EXPECT_EQ(TextRow(), 2);
  EXPECT_EQ(TextColumn(), 4);
}

TEST_F(VideoTest, LineInputEchoesAndEdits) {
  TextWidth(80, 50);
  TextLocate(6, 43);
  HeadlessType("Jonn");
  // The backspace takes off the second n, which the next text types again.
  HeadlessKey("\b");
  HeadlessType("n Doe\r");
  EXPECT_EQ(TextLineInput(), "Jonn Doe");
  EXPECT_EQ(HeadlessRowText(6).substr(42, 8), "Jonn Doe");
}
