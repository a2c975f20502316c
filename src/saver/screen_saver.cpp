#include "saver/screen_saver.h"

#include <cstdint>
#include <string>
#include <vector>

#include "core/screen_routines.h"
#include "core/terminal_state.h"
#include "platform/keyboard.h"
#include "platform/textprint.h"
#include "platform/timer.h"
#include "platform/video.h"
#include "winkit/events.h"
#include "winkit/mouse.h"

namespace {
struct State {
  // The box's first inner cell; the start place is only ever erased.
  int16_t row = 3, column = 2;
  int16_t maxRow = 40, maxColumn = 60;
  // Where the pointer was when the saver started.
  int startRow = 0, startColumn = 0;
  std::vector<uint8_t> screen;
} g;

void PrintAt(int row, int column, const std::string& text) {
  TextLocate(row, column);
  TextPrint(text);
}

int RandomColour() {
  return static_cast<int>(Rnd() * 15) + 1;
}

// 2 to 101, drawn again while above the limit.
int16_t RandomPlace(int limit) {
  int value = 0;
  do value = static_cast<int>(Rnd() * 100) + 2;
  while (value > limit);
  return static_cast<int16_t>(value);
}

// The left button's presses since the last call. The button's state alone,
// read once a second, would miss nearly every click.
bool LeftPressedSinceLastLook() {
  if (!MouseButtonCount) return false;
  int button = 0, count = 0, x = 0, y = 0;
  GetButtonPress(button, count, x, y);
  return count > 0;
}

void PointerState(int& left, int& row, int& column) {
  int right = 0, middle = 0;
  MouseShow();
  MouseGetState(left, right, middle, row, column);
  MouseHide();
}

// The left button, or the pointer in another cell than at the start; the
// other buttons do not count.
bool MouseActed() {
  int left = 0, row = 0, column = 0;
  PointerState(left, row, column);
  bool pressed = LeftPressedSinceLastLook();
  return left != 0 || pressed || row != g.startRow || column != g.startColumn;
}
}  // namespace

void SaverBox(int top, int left, int bottom, int right, int colour) {
  DrawButtonBox(top, left, bottom, right, colour, kBlack);
  TextColor(RandomColour(), kBlack);
  PrintAt(top, left + 3, "Screen Saver");
  TextColor(colour, kBlack);
}

void MoveSaverBox() {
  int r = g.row, c = g.column;
  // Every cell of the old box becomes a blank again: frame characters left
  // black on black stay in the screen's text (a copy of it, a terminal whose
  // black is not quite black).
  TextColor(kBlack, kBlack);
  for (int row = r - 1; row <= r + 2; ++row) PrintAt(row, c - 1, std::string(18, ' '));
  g.row = RandomPlace(g.maxRow);
  g.column = RandomPlace(g.maxColumn);
  r = g.row;
  c = g.column;
  SaverBox(r - 1, c - 1, r + 2, c + 16, RandomColour());
  TextColor(RandomColour(), kBlack);
  PrintAt(r, c, "    " + ClockText());
  TextColor(RandomColour(), kBlack);
  PrintAt(r + 1, c, "Ondrel Software");
}

void ScreenSaver() {
  uint8_t colour = TextAttribute();
  int cursorRow = TextRow(), cursorColumn = TextColumn();
  SaveScreenTo(g.screen);
  TextColor(kGrey, kBlack);
  TextCls();
  Terminal.IdleSeconds = 0;
  g.row = 3;
  g.column = 2;
  g.maxColumn = 60;
  g.maxRow = 40;
  int left = 0;
  PointerState(left, g.startRow, g.startColumn);
  LeftPressedSinceLastLook();  // presses from before the saver do not end it
  for (;;) {
    if (!InKey().empty()) break;
    if (MouseActed()) break;
    TickDelay(18);
    MoveSaverBox();
  }
  RestoreScreenFrom(g.screen);
  TextColor(colour & 15, colour >> 4);
  TextLocate(cursorRow, cursorColumn);
}
