/*
 * Runs a window with a scrollable list: the lines are copied into a store of the kit and shown
 * with one highlighted line and, in a framed window, a scroll bar. OpenScrollWindow sets up the
 * window's record; ScrollWindowKey and ScrollWindowClick then turn input into calls of ScrollUp
 * and ScrollDown, which move view, highlight and thumb. The functions share the record of the
 * current window, where SelectedRow must stay TextTop plus the distance of SelectedLine from
 * FirstLine. A FirstLine of -1 marks a window without such a list.
 */
#include "winkit/scroll_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/textprint.h"
#include "platform/video.h"
#include "winkit/buttons.h"
#include "winkit/kit_fatal.h"
#include "winkit/kit_input.h"
#include "winkit/mouse.h"
#include "winkit/windows.h"

namespace {
// Clicks find the thumb by reading its character back from the screen, so kThumb must differ from
// kTrack.
constexpr uint8_t kUpArrow = 24, kDownArrow = 25, kTrack = 177, kThumb = 254;
const char kIncomplete[] = "(Incomplete List)";

WindowAttributes& Current() {
  return Kit.WindowTable[Kit.CurrentWindow];
}
int Rows(const WindowAttributes& w) {
  return w.TextBottom - w.TextTop + 1;
}
int Width(const WindowAttributes& w) {
  return w.TextRight - w.TextLeft + 1;
}
int Cells(const WindowAttributes& w) {
  return w.Bottom - w.Top - 1;
}
bool HasBar(const WindowAttributes& w) {
  return w.FrameStyle > 0;
}
std::string Char(uint8_t c) {
  return std::string(1, static_cast<char>(c));
}

[[noreturn]] void FatalScreen(const std::vector<std::string>& lines) {
  KitBell();
  TextColor(15, 1);
  TextCls();
  for (const std::string& line : lines) TextPrintLine(line);
  KitEnd();
}

void CheckLowerBound(const TextList& lines, const char* caller) {
  if (lines.LBound() == 1) return;
  FatalScreen({"", "***** ERROR ********",
               std::string("LBOUND of text array passed to ") + caller + " MUST be 1.",
               "Actual LBOUND was: " + FormatNumber(lines.LBound()),
               "Change the DIM statement where array is defined.", ""});
}

// The index of the last non-empty line (1 when all are empty), at most
// MaxScrollLines.
int LinesToKeep(const TextList& lines) {
  int n = 1;
  for (int i = 1; i <= lines.UBound(); ++i)
    if (!lines(i).empty()) n = i;
  return std::min(n, Kit.MaxScrollLines);
}

// Copies lines 1..n into a store; a list cut at MaxScrollLines says so in
// its last line.
void CopyLines(int store, const TextList& lines, int n) {
  bool cut = false;
  for (int i = lines.UBound(); i > n && !cut; --i) cut = !lines(i).empty();
  for (int i = 1; i <= n; ++i) SetStoreLine(store, i, lines.Has(i) ? lines(i) : std::string());
  if (cut) SetStoreLine(store, n, kIncomplete);
}

// Nothing is written to the right of the text, so a caller that puts a shorter line in a row must
// have blanked the row first.
void PrintLine(int line, int row, bool highlighted) {
  const WindowAttributes& w = Current();
  if (highlighted)
    SetColor(w.Background, w.Accent);
  else
    SetColor(w.Accent, w.Background);
  std::string text = ScrollText(w.TextNumber, line).substr(0, static_cast<size_t>(Width(w)));
  if (!text.empty()) PrintAt(row, w.TextLeft, text);
}

// View positions per middle cell of the track. The first and last positions have the end cells to
// themselves, which leaves LineCount - 1 - Rows positions for Cells - 2 cells: 100 lines, 20 rows
// and 22 cells give 79 / 20 = 3.95. The 0.01 avoids a division by zero on a track without middle
// cells.
float ThumbRatio(const WindowAttributes& w) {
  float d = static_cast<float>(w.LineCount - 1 - Rows(w));
  float divisor = Cells(w) - 2 < 1 ? 0.01f : static_cast<float>(Cells(w) - 2);
  return d / divisor;
}

int ThumbPosition(const WindowAttributes& w, int first) {
  int cells = Cells(w);
  if (first == 1) return 0;
  if (first == w.LineCount - Rows(w) + 1) return cells - 1;
  float q = static_cast<float>(first - 2) / ThumbRatio(w);
  if (!std::isfinite(q)) return cells - 1;
  return std::clamp(static_cast<int>(std::floor(q)) + 1, 0, cells - 1);
}

// The top line that a track row stands for.
int TrackTarget(const WindowAttributes& w, int row) {
  if (row == w.Top + 1) return 1;
  if (row == w.Bottom - 1) return w.LineCount - Rows(w) + 1;
  int k = row - w.Top - 1;
  float kf = k == 1 ? 0.999999f : static_cast<float>(k);
  float ratio = ThumbRatio(w);
  float e = ratio != std::floor(ratio) ? 0.000001f : 0.0f;
  float v = (kf - 1) * ratio + 2 + e;
  float whole = std::floor(v);
  return static_cast<int>(whole) + (v > whole ? 1 : 0);
}

void DrawTrackCell(int row) {
  const WindowAttributes& w = Current();
  SetWindowColors();
  PrintAt(row, w.Right, Char(kTrack));
}

void DrawThumb(int position) {
  const WindowAttributes& w = Current();
  SetColor(w.Accent, w.Background);
  PrintAt(w.Top + position + 1, w.Right, Char(kThumb));
}

void DrawScrollBar() {
  const WindowAttributes& w = Current();
  SetColor(w.Accent, w.Background);
  PrintAt(w.Top, w.Right, Char(kUpArrow));
  PrintAt(w.Bottom, w.Right, Char(kDownArrow));
  SetWindowColors();
  PrintAt(w.Top, w.Right - 1, Char(Kit.TitleTeeLeft));
  PrintAt(w.Bottom, w.Right - 1, Char(Kit.TitleTeeLeft));
  for (int r = w.Top + 1; r < w.Bottom; ++r) PrintAt(r, w.Right, Char(kTrack));
}

// After the view moved from oldFirst: the thumb follows when its cell changes.
void MoveThumb(int oldFirst) {
  const WindowAttributes& w = Current();
  if (Cells(w) <= 1 || !HasBar(w)) return;
  // w.FirstLine must already hold the new top. The old thumb cell is worked out again from
  // oldFirst, so LineCount must still be the one it was drawn with.
  int now = ThumbPosition(w, w.FirstLine), before = ThumbPosition(w, oldFirst);
  if (now == before) return;
  DrawThumb(now);
  DrawTrackCell(w.Top + before + 1);
}

uint8_t CharAt(int row, int col) {
  // The driver's text pointer alters the cell it stands on, so it is hidden for the read.
  KitHideMouse();
  uint8_t c = static_cast<uint8_t>(ReadCell(row, col) & 0xFF);
  KitShowMouse();
  return c;
}

bool HeldInPlace(int x, int y) {
  int buttons = 0, mx = 0, my = 0;
  GetMouseState(buttons, mx, my);
  return (buttons & 1) && mx == x && my == y;
}

int ReleaseRow() {
  int buttons = 1, mx = 0, my = 0;
  while (buttons & 1) GetMouseState(buttons, mx, my);
  return my / Kit.MouseUnitsY + 1;
}

// The pointer itself plays the thumb during the drag, confined to the track; the text moves once,
// after the release.
void DragThumb(int row) {
  const WindowAttributes& w = Current();
  // The driver counts from 0, so screen column Right is Right - 1 here, and rows Top + 1 to Bottom
  // - 1 become Top to Bottom - 2, which keeps the pointer off both arrows.
  SetMouseColumns((w.Right - 1) * Kit.MouseUnitsX, (w.Right - 1) * Kit.MouseUnitsX);
  SetMouseRows(w.Top * Kit.MouseUnitsY, (w.Bottom - 2) * Kit.MouseUnitsY);
  KitHideMouse();
  DrawTrackCell(row);
  // The driver ANDs the cell with the first mask and XORs in the second: the background stays,
  // foreground and character are replaced. Accent 14 gives 14 * 256 + 240 = 3824, character 240 in
  // colour 14.
  SetMousePointer(0xF000, static_cast<uint16_t>(w.Accent * 256 + 240));
  ShowMouse();
  int release = ReleaseRow();
  if (release != row) {
    // When the new cell stands for the line already on top, d is 0 and the view still moves one
    // line in the direction of the drag.
    int d = TrackTarget(Current(), release) - Current().FirstLine;
    if (d < 0)
      ScrollUp(2, -d);
    else if (d > 0)
      ScrollDown(2, d);
    else if (release > row)
      ScrollDown(2, 1);
    else
      ScrollUp(2, 1);
  }
  // The thumb was taken off its cell: it goes back where the view now is,
  // also when the scroll left its position unchanged.
  KitHideMouse();
  DrawThumb(ThumbPosition(Current(), Current().FirstLine));
  KitShowMouse();
  SetMousePointer(PointerScreenMask, PointerCursorMask);
  SetMouseColumns(0, (ScreenColumns() - 1) * Kit.MouseUnitsX);
  SetMouseRows(0, (ScreenRows() - 1) * Kit.MouseUnitsY);
}

void TrackClick(int row, int x, int y) {
  const WindowAttributes& w = Current();
  int rows = Rows(w);
  int target = TrackTarget(w, row);
  int d = w.FirstLine - target;
  if (d > 0) {
    ScrollUp(2, std::min(d, rows - 1));
    TickDelay(3);
    while (HeldInPlace(x, y)) {
      ScrollUp(2, std::clamp(Current().FirstLine - target, 0, rows - 1));
      TickDelay(2);
    }
  } else if (d < 0) {
    ScrollDown(2, std::min(target - w.FirstLine, rows - 1));
    TickDelay(3);
    while (HeldInPlace(x, y)) {
      ScrollDown(2, std::clamp(target - Current().FirstLine, 0, rows - 1));
      TickDelay(2);
    }
  } else {
    // The view already starts at this cell's line, so the click moves it by one: up when the thumb
    // is found from here down, otherwise down.
    bool thumbAtOrBelow = false;
    for (int r = row; r <= w.Bottom - 1 && !thumbAtOrBelow; ++r)
      thumbAtOrBelow = CharAt(r, w.Right) == kThumb;
    if (thumbAtOrBelow)
      ScrollUp(2, 1);
    else
      ScrollDown(2, 1);
  }
}

void ArrowClick(bool up, int x, int y) {
  auto step = [up] { up ? ScrollUp(1, 1) : ScrollDown(1, 1); };
  step();
  TickDelay(3);
  while (HeldInPlace(x, y)) step();
}

void LineClick(int row, int count, int x, int y, int& event) {
  WindowAttributes& w = Current();
  KitHideMouse();
  PrintLine(w.SelectedLine, w.SelectedRow, false);
  int line = w.FirstLine + row - w.TextTop;
  PrintLine(line, row, true);
  KitShowMouse();
  w.SelectedRow = static_cast<int16_t>(row);
  w.SelectedLine = static_cast<int16_t>(line);
  int focus = w.FocusControl;
  if (focus != -1 && Kit.ControlTable[focus].ControlKind == kPushButton) {
    w.FocusControl = -1;
    DrawCaption(focus, 1);
  }
  if (count > 1) {
    event = 2;
    return;
  }
  TickDelay(4);
  int buttons = 0, again = 0, x2 = 0, y2 = 0;
  // KitShowMouse above cleared the left button's count, so again holds presses made since then.
  // One at the very same spot, without the right button, makes a double click; otherwise event is
  // left untouched.
  GetButtonPress(buttons, again, x2, y2);
  if (again >= 1 && !(buttons & 2) && x2 == x && y2 == y) event = 2;
}
}  // namespace

int OpenScrollWindow(int top, int left, int bottom, int right, int& bg, int& fg, int frameStyle,
                     int accent, const TextList& lines, int textTop, int textLeft, int textBottom,
                     int textRight, int closeBox, int kind) {
  CheckLowerBound(lines, "OpenScrollWindow");
  // The refusals come before Blankwin, so a failed call has claimed no text store and drawn no
  // list.
  if (kind == 0 || std::abs(kind) > 3) return -12;
  int error = CheckBlankwin(top, left, bottom, right, bg, fg, frameStyle, accent, kind);
  if (error) return error;
  // The text area is relative to the frame and must lie strictly inside it: with top 5 and bottom
  // 15, textBottom may be at most 9.
  if (textTop <= 0 || textLeft <= 0 || top + textBottom >= bottom || left + textRight >= right ||
      textBottom < textTop || textRight < textLeft)
    return -10;
  int store = 0;
  for (int s = 1; s <= Kit.MaxTextWins && !store; ++s)
    if (Kit.TextOwner[s] == -1) store = s;
  if (!store) return -11;

  int handle = Blankwin(top, left, bottom, right, bg, fg, frameStyle, accent, closeBox, kind);
  WindowAttributes& w = Current();
  w.FrameStyle = static_cast<int16_t>(frameStyle);
  int n = LinesToKeep(lines);
  w.LineCount = static_cast<int16_t>(n);
  w.FirstLine = 1;
  w.TextTop = static_cast<int16_t>(top + textTop);
  w.TextLeft = static_cast<int16_t>(left + textLeft);
  w.TextBottom = static_cast<int16_t>(top + textBottom);
  w.TextRight = static_cast<int16_t>(left + textRight);
  CopyLines(store, lines, n);
  w.TextNumber = static_cast<int16_t>(store);
  Kit.TextOwner[store] = Kit.CurrentWindow;

  KitHideMouse();
  int rows = Rows(w);
  for (int i = 1; i <= std::min(rows, n); ++i) PrintLine(i, w.TextTop + i - 1, false);
  w.SelectedRow = w.TextTop;
  w.SelectedLine = 1;
  PrintLine(1, w.TextTop, true);
  if (frameStyle > 0) {
    DrawScrollBar();
    if (n > rows) DrawThumb(0);
  }
  KitShowMouse();
  return handle;
}

void RefreshScrollText(const TextList& lines) {
  CheckLowerBound(lines, "RefreshScrollText");
  WindowAttributes& w = Current();
  if (Kit.OpenCount <= 0 || w.FirstLine == -1)
    FatalScreen({"", "***** ERROR ********", "RefreshScrollText was called",
                 "and the current window with focus had no scrollable text.",
                 "Logic error in calling program.", ""});
  int n = LinesToKeep(lines);
  CopyLines(w.TextNumber, lines, n);
  for (int i = n + 1; i <= w.LineCount; ++i) SetStoreLine(w.TextNumber, i, "");
  ScrollUp(3, 1);
  w.LineCount = static_cast<int16_t>(n);

  KitHideMouse();
  int rows = Rows(w);
  SetColor(w.Accent, w.Background);
  for (int r = w.TextTop; r <= w.TextBottom; ++r)
    PrintAt(r, w.TextLeft, std::string(static_cast<size_t>(Width(w)), ' '));
  for (int i = 0; i < std::min(rows, n); ++i) PrintLine(w.FirstLine + i, w.TextTop + i, false);
  PrintLine(w.SelectedLine, w.SelectedRow, true);
  if (HasBar(w)) {
    if (n > rows)
      DrawThumb(0);
    else
      DrawTrackCell(w.Top + 1);
  }
  KitShowMouse();
}

// Mode 1 moves the highlight and scrolls when it would leave the text area; mode 2 moves the view
// while the highlight rides along with its line; mode 3 goes to the start and works out n itself.
// Even in mode 3 the caller must pass a nonzero n, as the zero test comes first.
void ScrollUp(int mode, int n) {
  WindowAttributes& w = Current();
  if (n == 0 || w.FirstLine == -1 || w.SelectedLine == 1) return;
  bool bar = HasBar(w);
  int first = w.FirstLine, sel = w.SelectedLine, srow = w.SelectedRow, rows = Rows(w);
  if (mode == 3) n = (bar ? first : sel) - 1;
  int t = srow - n;
  if (!bar && t < w.TextTop) {
    n = sel - 1;
    t = w.TextTop;
  }
  KitHideMouse();
  if (!bar || (mode == 1 && t >= w.TextTop)) {
    PrintLine(sel, srow, false);
    srow = t;
    sel -= n;
    PrintLine(sel, srow, true);
  } else {
    if (first == 1) mode = 3;  // the view cannot move
    if (first - n < 1) n = first - 1;
    first -= n;
    int k = std::min(n, rows);
    // In these modes the highlight goes to another line, so the old one must lose it before the
    // scroll carries it to a different row.
    if (mode == 1 || mode == 3) PrintLine(sel, srow, false);
    w.FirstLine = static_cast<int16_t>(first);
    if (k > 0) {
      // Rows that stay visible are moved, so just the k new ones need printing. The edges count
      // from 0, and the blank rows take their background from the high four bits: colour 1 becomes
      // 16.
      VideoScrollDown(static_cast<uint8_t>(k), static_cast<uint8_t>(w.Background * 16),
                      static_cast<uint8_t>(w.TextTop - 1), static_cast<uint8_t>(w.TextLeft - 1),
                      static_cast<uint8_t>(w.TextBottom - 1),
                      static_cast<uint8_t>(w.TextRight - 1));
      for (int i = 0; i < k; ++i) PrintLine(first + i, w.TextTop + i, false);
    }
    if (mode == 1) {
      sel -= n;
    } else if (mode == 2) {
      srow += n;
      if (srow > w.TextBottom) {
        srow = w.TextBottom;
        sel = first + rows - 1;
      }
    } else {
      srow = w.TextTop;
      sel = 1;
    }
    PrintLine(sel, srow, true);
    if (n > 0) MoveThumb(first + n);
  }
  w.SelectedRow = static_cast<int16_t>(srow);
  w.SelectedLine = static_cast<int16_t>(sel);
  KitShowMouse();
}

// The counterpart of ScrollUp, with the same modes. Without a bar the view does not move, so the
// highlight stops at the bottom row and lines beyond it are not reached.
void ScrollDown(int mode, int n) {
  WindowAttributes& w = Current();
  int cnt = w.LineCount;
  if (n == 0 || w.FirstLine == -1 || w.SelectedLine == cnt) return;
  bool bar = HasBar(w);
  int first = w.FirstLine, sel = w.SelectedLine, srow = w.SelectedRow, rows = Rows(w);
  if (mode == 3) n = (!bar || rows >= cnt) ? cnt - sel : cnt - first - rows + 1;
  int t = srow + n;
  if (!bar && t > w.TextBottom) {
    n = rows - sel;
    t = w.TextBottom;
  }
  // A list shorter than the text area: never past its last line.
  if (cnt <= rows && sel + n > cnt) {
    n = cnt - sel;
    t = cnt + srow - sel;
  }
  KitHideMouse();
  if (!bar || rows >= cnt || (mode == 1 && t <= w.TextBottom)) {
    PrintLine(sel, srow, false);
    srow = t;
    sel += n;
    PrintLine(sel, srow, true);
  } else {
    // Paging down at the end thus takes the highlight to the last line; n becomes 0 below and
    // nothing scrolls.
    if (cnt < first + rows) mode = 3;  // the last line is shown already
    if (cnt < first + n + rows - 1) n = cnt - first - rows + 1;
    first += n;
    int k = std::min(n, rows);
    if (mode == 1 || mode == 3) PrintLine(sel, srow, false);
    w.FirstLine = static_cast<int16_t>(first);
    if (k > 0) {
      VideoScrollUp(static_cast<uint8_t>(k), static_cast<uint8_t>(w.Background * 16),
                    static_cast<uint8_t>(w.TextTop - 1), static_cast<uint8_t>(w.TextLeft - 1),
                    static_cast<uint8_t>(w.TextBottom - 1), static_cast<uint8_t>(w.TextRight - 1));
      for (int i = 0; i < k; ++i) PrintLine(first + rows - k + i, w.TextBottom - k + 1 + i, false);
    }
    if (mode == 1) {
      sel += n;
    } else if (mode == 2) {
      srow -= n;
      if (srow < w.TextTop) {
        srow = w.TextTop;
        sel = first;
      }
    } else {
      srow = w.TextBottom;
      sel = cnt;
    }
    PrintLine(sel, srow, true);
    if (n > 0) MoveThumb(first - n);
  }
  w.SelectedRow = static_cast<int16_t>(srow);
  w.SelectedLine = static_cast<int16_t>(sel);
  KitShowMouse();
}

bool ScrollWindowKey(int key) {
  const WindowAttributes& w = Current();
  if (w.FirstLine == -1) return false;
  // A page is one line less than the text area, so one line of the old view stays; the minimum of
  // 1 lets a one-row area move too.
  int page = std::max(1, w.TextBottom - w.TextTop);
  switch (key) {
    case -72:
      ScrollUp(1, 1);
      return true;
    case -80:
      ScrollDown(1, 1);
      return true;
    case -73:
      ScrollUp(2, page);
      return true;
    case -81:
      ScrollDown(2, page);
      return true;
    case -71:
      ScrollUp(3, 1);
      return true;
    case -79:
      ScrollDown(3, 1);
      return true;
    default:
      return false;
  }
}

bool ScrollWindowClick(int row, int col, int count, int x, int y, int& event) {
  const WindowAttributes& w = Current();
  if (w.FirstLine == -1) return false;
  if (HasBar(w) && col == w.Right) {
    if (row == w.Top)
      ArrowClick(true, x, y);
    else if (row == w.Bottom)
      ArrowClick(false, x, y);
    else if (w.LineCount > Rows(w)) {
      if (CharAt(row, col) == kThumb)
        DragThumb(row);
      else
        TrackClick(row, x, y);
    }
    return true;
  }
  // The row of the list's last line, or the bottom text row if that comes first: 3 lines from
  // TextTop 5 end at row 7, and a click on the blank rows below is not taken.
  int lastRow = std::min<int>(w.TextBottom, w.TextTop + w.LineCount - w.FirstLine);
  if (row < w.TextTop || row > lastRow || col < w.TextLeft || col > w.TextRight) return false;
  LineClick(row, count, x, y, event);
  return true;
}
