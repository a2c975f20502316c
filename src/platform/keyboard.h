// The BIOS keyboard buffer (INT 16h). A key is a text: one character (CP437;
// Enter 13, Backspace 8, Tab 9, Esc 27, Ctrl letters 1-26), or byte 0
// followed by the scan code for an extended key (Up 72, Shift-Tab 15, F1 59,
// Ctrl-End 117, Ctrl-PgUp 132 ...), as INKEY$ gives them.
#pragma once
#include <string>

bool KeyAvailable();        // INT 16h AH=01h (a poll)
std::string InKey();        // the oldest key, or "" when none (a poll)
std::string WaitKey();      // INT 16h AH=00h: waits for a key

// Input side, for the host terminal and the headless platform: puts a key
// into the buffer (15 keys, as the BIOS holds; further keys wait in a queue
// behind it instead of being lost).
void KeyBufferPush(const std::string& key);
void KeyReset();

// Scan codes of the extended keys.
namespace scan {
constexpr int kShiftTab = 15, kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65,
              kF8 = 66, kF9 = 67, kF10 = 68, kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75,
              kRight = 77, kEnd = 79, kDown = 80, kPgDn = 81, kIns = 82, kDel = 83,
              kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117, kCtrlPgDn = 118,
              kCtrlHome = 119, kF11 = 133, kF12 = 134, kCtrlPgUp = 132;
}
inline std::string ExtendedKey(int scanCode) {
  return std::string(1, '\0') + static_cast<char>(scanCode);
}
