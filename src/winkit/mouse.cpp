#include "winkit/mouse.h"

#include "platform/interrupts.h"
#include "platform/lowmem.h"
#include "platform/textprint.h"
#include "winkit/kit_fatal.h"

bool MouseActive = false;
int MouseUnitsX = 8, MouseUnitsY = 8;
uint8_t MouseButtonCount = 0;

namespace {
constexpr uint8_t kIret = 0xCF;

Registers Driver(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Registers in, out;
  in.ax = ax;
  in.bx = bx;
  in.cx = cx;
  in.dx = dx;
  CallInterrupt(0x33, in, out);
  return out;
}

// The INT 33h vector points at something other than an IRET.
bool VectorPointsAtCode(uint16_t segment, uint16_t offset) {
  return PeekByte(segment, offset) != kIret;
}
}  // namespace

bool MouseDriverPresent() {
  uint16_t offset = PeekWord(0, 0xCC), segment = PeekWord(0, 0xCE);
  if (offset == 0 && segment == 0) return false;
  return VectorPointsAtCode(segment, offset);
}

bool ResetMouse(int& buttons) {
  Registers r = Driver(0);
  buttons = r.bx;
  return r.ax == 0xFFFF;
}

void ShowMouse() {
  Driver(5, 0);
  Driver(1);
}

void HideMouse() {
  Driver(2);
}

void GetMouseState(int& buttons, int& x, int& y) {
  Registers r = Driver(3);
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
  Registers r = Driver(5, static_cast<uint16_t>(button));
  button = r.ax;
  count = r.bx;
  x = r.cx;
  y = r.dx;
}

void SetMousePointer(uint16_t screenMask, uint16_t cursorMask) {
  Driver(0x0A, 0, screenMask, cursorMask);
}

void SetMouseColumns(int minimum, int maximum) {
  Driver(7, 0, static_cast<uint16_t>(minimum), static_cast<uint16_t>(maximum));
}

void SetMouseRows(int minimum, int maximum) {
  Driver(8, 0, static_cast<uint16_t>(minimum), static_cast<uint16_t>(maximum));
}

void KitHideMouse() {
  if (MouseActive) HideMouse();
}

void KitShowMouse() {
  if (MouseActive) ShowMouse();
}

void InitKitMouse(int screenCols, int screenRows) {
  MouseUnitsX = screenCols > 0 ? 640 / screenCols : 8;
  MouseUnitsY = 8;
  MouseActive = false;
  int buttons = 0;
  if (!MouseDriverPresent() || !ResetMouse(buttons)) return;
  MouseActive = true;
  SetMousePointer(PointerScreenMask, PointerCursorMask);
  ShowMouse();
  SetMouseColumns(0, (screenCols - 1) * MouseUnitsX);
  SetMouseRows(0, (screenRows - 1) * MouseUnitsY);
}

// The library.

int MouseReset() {
  Registers r = Driver(0);
  if (r.bx != 0) {
    MouseButtonCount = r.bx & 0xFF;
    return MouseButtonCount;
  }
  MouseButtonCount = 0;  // no mouse (any more)
  return r.ax;
}

int MouseInstalled() {
  if (MouseButtonCount != 0) return -1;
  uint16_t segment = PeekWord(0, 0xCE), offset = PeekWord(0, 0xCC);
  return segment != 0 && VectorPointsAtCode(segment, offset) ? -1 : 0;
}

void MouseShow() {
  if (MouseButtonCount) Driver(1);
}

void MouseHide() {
  if (MouseButtonCount) Driver(2);
}

void MouseGetState(int& left, int& right, int& middle, int& row, int& col) {
  left = right = middle = row = col = 0;
  if (!MouseButtonCount) return;
  Registers r = Driver(3);
  left = r.bx & 1 ? -1 : 0;
  right = r.bx & 2 ? -1 : 0;
  middle = r.bx & 4 ? -1 : 0;
  // Graphics modes have rows of the character height; text rows are 8 units.
  int height = 8;
  if (PeekByte(0x40, 0x49) > 3 && PeekByte(0x40, 0x84) != 0) height = PeekByte(0x40, 0x85);
  if (height <= 0) height = 8;
  col = r.cx / 8 + 1;
  row = r.dx / height + 1;
}

void MouseGetMotion(int& vertical, int& horizontal) {
  vertical = horizontal = 0;
  if (!MouseButtonCount) return;
  Registers r = Driver(0x0B);
  vertical = static_cast<int16_t>(r.dx);
  horizontal = static_cast<int16_t>(r.cx);
}

void MouseGetSensitivity(int& vertical, int& horizontal, int& threshold) {
  vertical = horizontal = threshold = 0;
  if (!MouseButtonCount) return;
  Registers r = Driver(0x1B);
  vertical = r.cx;
  horizontal = r.bx;
  threshold = r.dx;
}

void MouseGetVersion(int& major, int& minor, int& type, int& irq) {
  major = minor = type = irq = 0;
  if (!MouseButtonCount) return;
  Registers r = Driver(0x24);
  major = r.bh();
  minor = r.bl();
  type = r.ch();
  irq = r.cl();
}
