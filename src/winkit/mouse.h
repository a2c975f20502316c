// The mouse driver (INT 33h) as the kit and the terminal use it.
//
// The kit's services issue the driver functions themselves and work in
// driver units (8 per text cell). The small Mouse library serves the
// terminal's own code: it remembers whether a mouse was found and does
// nothing (answering zeros) when none was.
#pragma once
#include <cstdint>

// The normal pointer: a white up arrow (character 24) on black.
constexpr uint16_t PointerScreenMask = 0x0000;
constexpr uint16_t PointerCursorMask = 0x0F18;

// Kit services.
bool MouseDriverPresent();
bool ResetMouse(int& buttons);
// Function 5 for the left button (clearing its press counter), then 1.
void ShowMouse();
void HideMouse();
void GetMouseState(int& buttons, int& x, int& y);
// In: button 0 left, 1 right, 2 middle (anything else ends the program).
// Out: button = the status word, count = presses since the last call for
// that button, x and y = where the last press was.
void GetButtonPress(int& button, int& count, int& x, int& y);
void SetMousePointer(uint16_t screenMask, uint16_t cursorMask);
void SetMouseColumns(int minimum, int maximum);
void SetMouseRows(int minimum, int maximum);

// The kit's drawing discipline: the pointer is hidden around every screen
// access, only while Kit.MouseActive (windows.h).
void KitHideMouse();
void KitShowMouse();
// Part of InitWindows: looks for the driver and sets up the kit's pointer.
void InitKitMouse(int screenCols, int screenRows);

// The library for the terminal's own code.
extern uint8_t MouseButtonCount;  // 0 until MouseReset finds a mouse
int MouseReset();
int MouseInstalled();
void MouseShow();
void MouseHide();
// -1 for a button that is down, else 0; row and col from 1. Zeros without a mouse.
void MouseGetState(int& left, int& right, int& middle, int& row, int& col);
void MouseGetMotion(int& vertical, int& horizontal);
void MouseGetSensitivity(int& vertical, int& horizontal, int& threshold);
void MouseGetVersion(int& major, int& minor, int& type, int& irq);
