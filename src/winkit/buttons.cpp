/*
 * Creates push buttons and draws their states. NewButton checks its arguments, turns window
 * positions into screen positions and records the button in the Kit tables, from which the drawing
 * functions read everything back by control number. PushButtonDown changes only the picture, so
 * its caller has to call DrawButton to bring the raised button back.
 */
#include "winkit/buttons.h"

#include <string>

#include "platform/textprint.h"
#include "winkit/mouse.h"
#include "winkit/windows.h"

namespace {
int CaptionColumn(const ControlAttributes& b, const std::string& caption) {
  // An odd blank goes to the right: "ARC" on a width of 8 gets 2 on the left and 3 on the right.
  return b.Col + (b.Width - static_cast<int>(caption.size())) / 2;
}
}  // namespace

int NewButton(int row, int col, int width, const std::string& caption, int fg, int bg, int shadow) {
  if (static_cast<int>(caption.size()) > width) return -3;
  if (fg < 0 || fg > 15) return -5;
  if (bg < 0 || bg > Kit.MaxBackground) return -6;
  if (shadow != 0 && shadow != 1) return -7;
  if (Kit.OpenCount <= 0) return -1;
  const WindowAttributes& w = Kit.WindowTable[Kit.CurrentWindow];
  int r = w.Top + row, c = w.Left + col;
  // A shadow needs one more row and column inside the frame: in a window from row 2 to 10, row 7
  // gives 9 and fits, row 8 gives 10 and is refused.
  if (r < w.Top || r > w.Bottom - shadow || c < w.Left || c + width - 1 + shadow > w.Right)
    return -1;
  int id = LowestFreeControl();
  if (!id) return -4;
  RecordControl(id, kPushButton, r, c, width, fg, bg, shadow, caption);
  DrawButton(id);
  return id;
}

void DrawButton(int control) {
  const ControlAttributes& b = Kit.ControlTable[control];
  const std::string& caption = Kit.ControlText[control];
  KitHideMouse();
  SetColor(b.Fg, b.Bg);
  PrintAt(b.Row, b.Col, std::string(static_cast<size_t>(b.Width), ' '));
  PrintAt(b.Row, CaptionColumn(b, caption), caption);
  if (b.Style == 1) {
    SetColor(0, Kit.WindowTable[b.Owner].Background);
    // Upper half blocks one row down and one column right, then a lower half block at the right
    // end, make a thin black shadow.
    PrintAt(b.Row + 1, b.Col + 1, std::string(static_cast<size_t>(b.Width), '\xDF'));
    PrintAt(b.Row, b.Col + b.Width, "\xDC");
  }
  KitShowMouse();
}

void DrawCaption(int control, int normal) {
  const ControlAttributes& b = Kit.ControlTable[control];
  const std::string& caption = Kit.ControlText[control];
  KitHideMouse();
  if (normal == 1)
    SetColor(b.Fg, b.Bg);
  else
    SetColor(b.Bg, b.Fg);
  PrintAt(b.Row, b.Col, std::string(static_cast<size_t>(b.Width), ' '));
  PrintAt(b.Row, CaptionColumn(b, caption), caption);
  KitShowMouse();
}

void PushButtonDown(int control) {
  const ControlAttributes& b = Kit.ControlTable[control];
  if (b.Style != 1) {
    DrawCaption(control, 0);
    return;
  }
  const std::string& caption = Kit.ControlText[control];
  const WindowAttributes& w = Kit.WindowTable[b.Owner];
  KitHideMouse();
  SetColor(w.Foreground, w.Background);
  // The button seems to move right into its shadow: at column 10 with width 4, column 10 turns
  // blank and the bar, printed on from the cursor, covers 11 to 14.
  PrintAt(b.Row, b.Col, " ");
  SetColor(b.Bg, b.Fg);
  TextPrint(std::string(static_cast<size_t>(b.Width), ' '));
  PrintAt(b.Row, CaptionColumn(b, caption) + 1, caption);
  SetColor(w.Foreground, w.Background);
  PrintAt(b.Row + 1, b.Col + 1, std::string(static_cast<size_t>(b.Width), ' '));
  KitShowMouse();
}
