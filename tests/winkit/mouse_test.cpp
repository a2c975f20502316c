#include "winkit/mouse.h"

#include "kit_fixture.h"
#include "platform/interrupts.h"
#include "platform/lowmem.h"

namespace {
class MouseTest : public KitMouseTest {};
class NoMouseTest : public KitTest {};

TEST_F(MouseTest, KitFindsTheDriverAndShowsItsPointer) {
  EXPECT_TRUE(MouseDriverPresent());
  EXPECT_TRUE(Kit.MouseActive);
  EXPECT_EQ(Kit.MouseUnitsX, 8);
  Pointer(20, 30);
  EXPECT_EQ(HeadlessChar(20, 30), 24);  // white up arrow on black
  EXPECT_EQ(HeadlessAttr(20, 30), 0x0F);
  HideMouse();
  EXPECT_EQ(HeadlessChar(20, 30), ' ');
  ShowMouse();
  EXPECT_EQ(HeadlessChar(20, 30), 24);
}

TEST_F(NoMouseTest, KitRunsWithoutAMouse) {
  EXPECT_FALSE(MouseDriverPresent());
  EXPECT_FALSE(Kit.MouseActive);
  int buttons = 7;
  EXPECT_FALSE(ResetMouse(buttons));
}

TEST_F(MouseTest, VectorToAnIretIsNoDriver) {
  FarAddress iret = DosGetVector(0x21);  // an unset vector points at an IRET
  // 0xCF is the IRET opcode. The test stops here if it is not found, because the rest would prove
  // nothing.
  ASSERT_EQ(PeekByte(iret.segment, iret.offset), 0xCF);
  DosSetVector(0x33, iret);
  EXPECT_FALSE(MouseDriverPresent());
  EXPECT_EQ(MouseInstalled(), 0);
}

TEST_F(MouseTest, StateAndPressesInDriverUnits) {
  int buttons = 0;
  EXPECT_TRUE(ResetMouse(buttons));
  EXPECT_EQ(buttons, 3);
  HeadlessMouse(50, 1, 1);  // the bottom row
  HeadlessMouse(50, 1, 0);
  HeadlessMouse(50, 80, 1);
  HeadlessAdvance(1000);
  int x = 0, y = 0;
  GetMouseState(buttons, x, y);
  EXPECT_EQ(buttons, 1);
  EXPECT_EQ(x, 632);
  EXPECT_EQ(y, 392);
  EXPECT_EQ(y / Kit.MouseUnitsY + 1, 50);
  int button = 0, count = 0;
  GetButtonPress(button, count, x, y);
  EXPECT_EQ(button, 1);  // the status word
  EXPECT_EQ(count, 2);
  EXPECT_EQ(x, 632);
  button = 0;
  GetButtonPress(button, count, x, y);
  EXPECT_EQ(count, 0);  // the read reset the counter
}

TEST_F(MouseTest, ShowMouseClearsTheLeftPressCounter) {
  HideMouse();
  HeadlessMouse(10, 10, 1);
  HeadlessMouse(10, 10, 0);
  HeadlessAdvance(1000);
  ShowMouse();
  // count starts at 9 so that a 0 can only come from the call.
  int button = 0, count = 9, x = 0, y = 0;
  GetButtonPress(button, count, x, y);
  EXPECT_EQ(count, 0);
}

TEST_F(MouseTest, RangesAndPointerShape) {
  // The limits are in driver units. Pointer asks for row 50, column 80, but is held to x 160 and y
  // 24, which is column 160 / 8 + 1 = 21 and row 24 / 8 + 1 = 4.
  SetMouseColumns(80, 160);
  SetMouseRows(16, 24);
  Pointer(50, 80);
  int buttons = 0, x = 0, y = 0;
  GetMouseState(buttons, x, y);
  EXPECT_EQ(x, 160);
  EXPECT_EQ(y, 24);
  uint8_t* vm = VideoMemory();
  int offset = (3 * 80 + 20) * 2;  // row 4, column 21
  // The pointer is hidden while the cell changes, since hiding it later would bring back the old
  // contents.
  HideMouse();
  vm[offset] = 'A';
  vm[offset + 1] = 0x1E;
  // The first mask is ANDed with the cell and the second is XORed into the result. 0x1E41 becomes
  // 0x1000 and then 0x1CF0: character 0xF0, or 240, with attribute 0x1C.
  SetMousePointer(0xF000, 0x0CF0);
  ShowMouse();
  EXPECT_EQ(vm[offset], 240);
  EXPECT_EQ(vm[offset + 1], 0x1C);  // the cell's own background, the accent colour
}

TEST_F(MouseTest, ButtonOutsideZeroToTwoEndsTheProgram) {
  for (int bad : {3, -1}) {
    // Without this the bell of the first bad value would also count for the second.
    HeadlessClearTones();
    int button = bad, count = 0, x = 0, y = 0;
    EXPECT_NE(RunToEnd([&] { GetButtonPress(button, count, x, y); }), 0);
    EXPECT_TRUE(BellSounded());
    std::string screen = HeadlessScreenText();
    EXPECT_NE(screen.find("ERROR in GetButtonPress!"), std::string::npos);
    EXPECT_NE(screen.find("Invalid value for Button: " + FormatNumber(bad)), std::string::npos);
    EXPECT_NE(screen.find("Only values between 0 and 2 are valid."), std::string::npos);
  }
}

TEST_F(MouseTest, LibraryWorksOnceResetFoundTheMouse) {
  int left = 1, right = 1, middle = 1, row = 1, col = 1;
  MouseGetState(left, right, middle, row, col);  // before MouseReset: zeros
  EXPECT_EQ(row + col + left, 0);
  EXPECT_EQ(MouseInstalled(), -1);  // by the vector alone
  EXPECT_EQ(MouseReset(), 3);
  EXPECT_EQ(MouseButtonCount, 3);
  EXPECT_EQ(MouseInstalled(), -1);
  // The value 3 sets the left and right bits together; each pressed button is then reported as -1.
  HeadlessMouse(50, 7, 3);
  HeadlessAdvance(1000);
  MouseGetState(left, right, middle, row, col);
  EXPECT_EQ(left, -1);
  EXPECT_EQ(right, -1);
  EXPECT_EQ(middle, 0);
  EXPECT_EQ(row, 50);
  EXPECT_EQ(col, 7);
  int vertical = 0, horizontal = 0, threshold = 0;
  MouseGetMotion(vertical, horizontal);
  EXPECT_NE(vertical, 0);
  // Reading the motion clears it, so a second read without a move gives zeros.
  MouseGetMotion(vertical, horizontal);
  EXPECT_EQ(vertical, 0);
  EXPECT_EQ(horizontal, 0);
  MouseGetSensitivity(vertical, horizontal, threshold);
  EXPECT_EQ(vertical, 50);
  EXPECT_EQ(horizontal, 50);
  EXPECT_EQ(threshold, 50);
  int major = 0, minor = 0, type = 0, irq = 9;
  MouseGetVersion(major, minor, type, irq);
  EXPECT_EQ(major, 8);
  EXPECT_EQ(minor, 0x20);
  EXPECT_EQ(type, 4);
  EXPECT_EQ(irq, 0);
  uint16_t under = Cell(50, 7);
  MouseShow();  // the driver's own pointer after a reset: the cell's colours inverted
  EXPECT_NE(Cell(50, 7), under);
  MouseHide();
  EXPECT_EQ(Cell(50, 7), under);
}

TEST_F(NoMouseTest, LibraryAnswersZerosWithoutAMouse) {
  EXPECT_EQ(MouseReset(), 0);
  EXPECT_EQ(MouseButtonCount, 0);
  EXPECT_EQ(MouseInstalled(), 0);
  // The variables start at 1, so zeros show that the call wrote them.
  int left = 1, right = 1, middle = 1, row = 1, col = 1;
  MouseGetState(left, right, middle, row, col);
  EXPECT_EQ(left | right | middle | row | col, 0);
  int a = 1, b = 1, c = 1, d = 1;
  MouseGetMotion(a, b);
  EXPECT_EQ(a | b, 0);
  a = b = c = 1;
  MouseGetSensitivity(a, b, c);
  EXPECT_EQ(a | b | c, 0);
  a = b = c = d = 1;
  MouseGetVersion(a, b, c, d);
  EXPECT_EQ(a | b | c | d, 0);
  std::vector<uint16_t> before = Screen();
  MouseShow();
  MouseHide();
  EXPECT_EQ(Screen(), before);
}

TEST_F(MouseTest, GraphicsModeRowsUseTheCharacterHeight) {
  // The reset comes first because MouseGetState answers zeros until one has found the mouse.
  MouseReset();
  PokeByte(0x40, 0x49, 0x12);  // a graphics mode with 16-line characters
  PokeByte(0x40, 0x84, 29);
  PokeWord(0x40, 0x85, 16);
  HeadlessMouse(11, 1, 0);  // y = 80
  HeadlessAdvance(1000);
  int left, right, middle, row, col;
  MouseGetState(left, right, middle, row, col);
  // 80 / 16 + 1 = 6; dividing by the text mode's 8 lines would give 11.
  EXPECT_EQ(row, 6);
}
}  // namespace
