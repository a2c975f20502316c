#include "winkit/mouse.h"

#include "platform/interrupts.h"
#include "platform/lowmem.h"
#include "platform/textprint.h"
#include "winkit/kit_fatal.h"
#include "winkit/windows.h"

uint8_t MouseButtonCount = 0;

namespace {
constexpr uint8_t kIret = 0xCF;
constexpr uint8_t kMouseInterrupt = 0x33;
// The interrupt 33h vector in the interrupt table: offset, then segment.
constexpr uint16_t kVectorOffset = kMouseInterrupt * 4, kVectorSegment = kVectorOffset + 2;
constexpr uint16_t kDriverPresent = 0xFFFF;  // AX after a reset

// The driver functions (AX).
enum DriverFunction : uint16_t {
  kReset = 0x00,
  kShowPointer = 0x01,
  kHidePointer = 0x02,
  kState = 0x03,
  kButtonPress = 0x05,
  kColumnRange = 0x07,
  kRowRange = 0x08,
  kTextPointer = 0x0A,
  kMotion = 0x0B,
  kSensitivity = 0x1B,
  kVersion = 0x24,
};
constexpr uint16_t kLeftButton = 0;

// One record in and out: this runs on every pass of the main loop.
Registers Driver(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  CallInterrupt(kMouseInterrupt, r, r);
  return r;
}

// The INT 33h vector points at something other than an IRET.
bool VectorPointsAtCode(uint16_t segment, uint16_t offset) {
  return PeekByte(segment, offset) != kIret;
}
}  // namespace

bool MouseDriverPresent() {
  uint16_t offset = PeekWord(0, kVectorOffset), segment = PeekWord(0, kVectorSegment);
  if (offset == 0 && segment == 0) return false;
  return VectorPointsAtCode(segment, offset);
}

bool ResetMouse(int& buttons) {
  Registers r = Driver(kReset);
  buttons = r.bx;
  return r.ax == kDriverPresent;
}

// The kit's show reads the left button's press counter first (which clears
// it), so that a press made while a window was drawn is not reported later.
// The library's MouseShow is the bare show.
void ShowMouse() {
  Driver(kButtonPress, kLeftButton);
  Driver(kShowPointer);
}

void HideMouse() {
  Driver(kHidePointer);
}

void GetMouseState(int& buttons, int& x, int& y) {
  Registers r = Driver(kState);
  buttons = r.bx;
  x = r.cx;
  y = r.dx;
}

void GetButtonPress(int& button, int& count, int& x, int& y) {
  if (button < 0 || button > 2) {
    KitBell();
    TextPrintLine();
    TextPrintLine("ERROR in GetButtonPress!");
    TextPrintLine("Invalid value for Button: " + FormatNumber(button));
    TextPrintLine("Only values between 0 and 2 are valid.");
    KitEnd();
  }
  Registers r = Driver(kButtonPress, static_cast<uint16_t>(button));
  button = r.ax;
  count = r.bx;
  x = r.cx;
  y = r.dx;
}

void SetMousePointer(uint16_t screenMask, uint16_t cursorMask) {
  Driver(kTextPointer, 0, screenMask, cursorMask);
}

void SetMouseColumns(int minimum, int maximum) {
  Driver(kColumnRange, 0, static_cast<uint16_t>(minimum), static_cast<uint16_t>(maximum));
}

void SetMouseRows(int minimum, int maximum) {
  Driver(kRowRange, 0, static_cast<uint16_t>(minimum), static_cast<uint16_t>(maximum));
}

void KitHideMouse() {
  if (Kit.MouseActive) HideMouse();
}

void KitShowMouse() {
  if (Kit.MouseActive) ShowMouse();
}

void InitKitMouse(int screenCols, int screenRows) {
  Kit.MouseUnitsX = screenCols > 0 ? 640 / screenCols : 8;
  Kit.MouseUnitsY = 8;
  Kit.MouseActive = false;
  int buttons = 0;
  if (!MouseDriverPresent() || !ResetMouse(buttons)) return;
  Kit.MouseActive = true;
  SetMousePointer(PointerScreenMask, PointerCursorMask);
  ShowMouse();
  SetMouseColumns(0, (screenCols - 1) * Kit.MouseUnitsX);
  SetMouseRows(0, (screenRows - 1) * Kit.MouseUnitsY);
}

// The library.

// The library's reset is the kit's ResetMouse that also remembers the mouse
// for the library's other calls.
int MouseReset() {
  int buttons = 0;
  bool present = ResetMouse(buttons);
  if (buttons != 0) {
    MouseButtonCount = buttons & 0xFF;
    return MouseButtonCount;
  }
  MouseButtonCount = 0;  // no mouse (any more)
  return present ? kDriverPresent : 0;
}

int MouseInstalled() {
  if (MouseButtonCount != 0) return -1;
  uint16_t segment = PeekWord(0, kVectorSegment), offset = PeekWord(0, kVectorOffset);
  return segment != 0 && VectorPointsAtCode(segment, offset) ? -1 : 0;
}

void MouseShow() {
  if (MouseButtonCount) Driver(kShowPointer);
}

// The kit's HideMouse, for a mouse the library has found.
void MouseHide() {
  if (MouseButtonCount) HideMouse();
}

void MouseGetState(int& left, int& right, int& middle, int& row, int& col) {
  left = right = middle = row = col = 0;
  if (!MouseButtonCount) return;
  Registers r = Driver(kState);
  left = r.bx & 1 ? -1 : 0;
  right = r.bx & 2 ? -1 : 0;
  middle = r.bx & 4 ? -1 : 0;
  // Graphics modes have rows of the character height; text rows are 8 units.
  int height = 8;
  if (PeekByte(bios::kSegment, bios::kVideoMode) > 3 &&
      PeekByte(bios::kSegment, bios::kRowsMinusOne) != 0)
    height = PeekByte(bios::kSegment, bios::kCharHeight);
  if (height <= 0) height = 8;
  col = r.cx / 8 + 1;
  // A shift for text rows, not a division: this runs on every pass.
  row = (height == 8 ? r.dx / 8 : r.dx / height) + 1;
}

void MouseGetMotion(int& vertical, int& horizontal) {
  vertical = horizontal = 0;
  if (!MouseButtonCount) return;
  Registers r = Driver(kMotion);
  vertical = static_cast<int16_t>(r.dx);
  horizontal = static_cast<int16_t>(r.cx);
}

void MouseGetSensitivity(int& vertical, int& horizontal, int& threshold) {
  vertical = horizontal = threshold = 0;
  if (!MouseButtonCount) return;
  Registers r = Driver(kSensitivity);
  vertical = r.cx;
  horizontal = r.bx;
  threshold = r.dx;
}

void MouseGetVersion(int& major, int& minor, int& type, int& irq) {
  major = minor = type = irq = 0;
  if (!MouseButtonCount) return;
  Registers r = Driver(kVersion);
  major = r.bh();
  minor = r.bl();
  type = r.ch();
  irq = r.cl();
}
