/*
 * Reads a character cell back from the text screen and writes it to the serial port, and paints or
 * blanks the row of clickable characters.
 */
#include "app/screen_grab.h"

#include <string>

#include "platform/textprint.h"
#include "serial/com.h"
#include "winkit/events.h"
#include "winkit/mouse.h"

namespace {
constexpr int kGrabTicks = 4;
constexpr uint8_t kFirstSent = 34, kLastSent = 124;

void PrintKeyboardRow(const std::string& text) {
  TextColor(15, 1);
  TextLocate(kKeyboardLineRow, 1);
  TextPrint(text);
}
}  // namespace

void GrabCharacter(int left, int row, int column, int32_t& idleSeconds) {
  if (left == 0) return;
  // Done before the range test, so holding the button counts as activity even when nothing is
  // sent.
  idleSeconds = 0;
  TickDelay(kGrabTicks);
  MouseHide();
  uint8_t c = TextScreenChar(row, column);
  MouseShow();
  if (c >= kFirstSent && c <= kLastSent) ComWrite(std::string(1, static_cast<char>(c)));
}

void KeyboardLineOn() {
  PrintKeyboardRow(kKeyboardLine);
}

void KeyboardLineOff() {
  PrintKeyboardRow(std::string(80, ' '));
}
