/*
 * Draws overlapping text windows into video memory and keeps, per slot, the cells each one covers.
 * Blankwin saves the area, draws the window and puts its slot on top of Kit.ZOrder; CloseWindow
 * puts the saved cells back; NewFocusWindow exchanges saved cells between slots to bring a buried
 * window to the top. Titles, prints and lines go to the current window, and titles and prints also
 * take a control. InitWindows must run first, as it sizes the tables and sets the screen geometry
 * used for addressing cells.
 */
#include "winkit/windows.h"

#include <algorithm>
#include <cstdlib>

#include "platform/lowmem.h"
#include "platform/textprint.h"
#include "platform/video.h"
#include "winkit/kit_fatal.h"
#include "winkit/mouse.h"
#include "winkit/text_stores.h"

WindowKit Kit;

namespace {
// A saved cell: a cell word (0 to FFFFh, character 255 on attribute FFh
// included), or kEmpty where a raise has taken it.
using SavedCell = int32_t;
constexpr SavedCell kEmpty = -1;
constexpr uint8_t kCloseBox = 22;

struct FrameSet {
  uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
  uint8_t teeLeft, teeRight, closeJoint;
};
constexpr FrameSet kSingle{218, 191, 192, 217, 196, 179, 180, 195, 194};
constexpr FrameSet kDouble{201, 187, 200, 188, 205, 186, 181, 198, 210};

struct Cells {
  bool brightBackgrounds = false;
  // The screen as InitWindows found it: size and the start of its page.
  int screenCols = 80, screenRows = 50, pageOffset = 0;
  // Per slot: what lay under the window and its shadow (full-screen arrays).
  std::vector<std::vector<SavedCell>> savedCells;
  // Work areas of NewFocusWindow, indexed like the screen. Their contents have no meaning between
  // calls.
  std::vector<SavedCell> scratchImage, shadowScratch;
};
Cells g;

// Row by row from 0, without a bounds check: on 80 columns, row 2, column 3 gives 80 + 2 = 82.
size_t CellIndex(int row, int col) {
  return static_cast<size_t>(row - 1) * static_cast<size_t>(g.screenCols) +
         static_cast<size_t>(col - 1);
}

SavedCell& Saved(int slot, int row, int col) {
  return g.savedCells[slot][CellIndex(row, col)];
}

// The sign of a style only concerns the scroll bar, so it is ignored here.
const FrameSet& Frame(int style) {
  return std::abs(style) == 2 ? kDouble : kSingle;
}

struct Rect {
  int top, left, bottom, right;
};

// The window's rectangle with its shadow area.
Rect OuterRect(const WindowAttributes& w) {
  // A window from (5, 10) to (15, 40) with a shadow has the outer rectangle (5, 10) to (16, 42).
  int shadow = w.Kind > 0 ? 1 : 0;
  return {w.Top, w.Left, w.Bottom + shadow, w.Right + 2 * shadow};
}

bool Intersect(const Rect& a, const Rect& b, Rect& out) {
  out = {std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
         std::min(a.right, b.right)};
  // Edges are inclusive, so sharing a single cell counts as an overlap.
  return out.top <= out.bottom && out.left <= out.right;
}

SavedCell Darkened(SavedCell word) {
  // Clears the four background bits and keeps the character and foreground: 1F41h becomes 0F41h.
  // Darkening a cell twice changes nothing more.
  return word & 0x0FFF;
}

SavedCell ScreenCell(int row, int col) {
  // The unsigned cast matters: ReadCell returns the word FFFFh as -1, which would otherwise be
  // taken for kEmpty.
  return static_cast<uint16_t>(ReadCell(row, col));
}

void PutCell(int row, int col, SavedCell word) {
  WriteCell(row, col, static_cast<int16_t>(static_cast<uint16_t>(word)));
}

// The shadow darkens all but its first two cells of the row below and the
// first cell of the two columns to the right.
bool ShadowDarkens(const WindowAttributes& w, int row, int col) {
  // Meaningful only for cells InShadowArea accepts. For a window from (5, 10) to (8, 20), row 9 is
  // dark from column 12 to 22, and columns 21 and 22 are dark from row 6 down.
  if (row == w.Bottom + 1) return col >= w.Left + 2;
  return row >= w.Top + 1;
}

bool InShadowArea(const WindowAttributes& w, int row, int col) {
  return w.Kind > 0 && (row == w.Bottom + 1 || col > w.Right) && row >= w.Top &&
         row <= w.Bottom + 1 && col >= w.Left && col <= w.Right + 2;
}

void DrawHorizontalLine(int row, int left, int right, uint8_t first, uint8_t middle, uint8_t last) {
  std::string line(1, static_cast<char>(first));
  // right must be greater than left, since a negative count would turn into a huge size. Columns
  // 10 to 14 give three middle characters.
  line.append(static_cast<size_t>(right - left - 1), static_cast<char>(middle));
  line.push_back(static_cast<char>(last));
  PrintAt(row, left, line);
}

[[noreturn]] void NoSlotFatal() {
  KitBell();
  TextPrintLine("cannot find a slot for window in Blankwin");
  KitWaitKey();
  KitEnd();
}

[[noreturn]] void BadHandleFatal(int handle) {
  KitBell();
  TextCls();
  TextPrintLine("*** FATAL ERROR in NewFocusWindow ***");
  TextPrintLine("Window handle passed as parameter was invalid: " + FormatNumber(handle));
  TextPrintLine("Hit any key.");
  KitWaitKey();
  KitEnd();
}
}  // namespace

int16_t ReadCell(int row, int col) {
  const uint8_t* m = VideoMemory();
  // A cell is two bytes, character first and attribute second. Offsets past the end of video
  // memory wrap to its start.
  size_t offset = (static_cast<size_t>(g.pageOffset) + CellIndex(row, col) * 2) % kVideoMemorySize;
  return static_cast<int16_t>(m[offset] | (m[offset + 1] << 8));
}

void WriteCell(int row, int col, int16_t word) {
  uint8_t* m = VideoMemory();
  size_t offset = (static_cast<size_t>(g.pageOffset) + CellIndex(row, col) * 2) % kVideoMemorySize;
  m[offset] = static_cast<uint8_t>(word & 0xFF);
  m[offset + 1] = static_cast<uint8_t>((word >> 8) & 0xFF);
}

void PrintAt(int row, int col, const std::string& text) {
  TextLocate(row, col);
  TextPrint(text);
}

void SetColor(int fg, int bg) {
  // Backgrounds 8 to 15 are passed on as a foreground raised by 16 and a background lowered by 8,
  // so 15 on 9 becomes 31 on 1.
  if (g.brightBackgrounds && bg > 7)
    TextColor(fg + 16, bg - 8);
  else
    TextColor(fg, bg);
}

void SetWindowColors() {
  const WindowAttributes& w = Kit.WindowTable[Kit.CurrentWindow];
  SetColor(w.Foreground, w.Background);
}

int LowestFreeControl() {
  // Nothing is reserved here: the control stays free until RecordControl sets its owner.
  for (int i = 1; i <= Kit.MaxControls; ++i)
    if (Kit.ControlTable[i].Owner == 0) return i;
  return 0;
}

void RecordControl(int id, int16_t kind, int row, int col, int width, int fg, int bg, int style,
                   const std::string& text) {
  const WindowAttributes& w = Kit.WindowTable[Kit.CurrentWindow];
  // A title has no place, so its relative position is stored as -1 instead of being computed from
  // the window's corner.
  bool placed = row != -1;
  auto word = [](int value) { return static_cast<int16_t>(value); };
  Kit.ControlTable[id] = ControlAttributes{word(Kit.CurrentWindow),
                                           word(row),
                                           word(col),
                                           word(width),
                                           word(fg),
                                           word(bg),
                                           word(style),
                                           kind,
                                           word(placed ? row - w.Top : -1),
                                           word(placed ? col - w.Left : -1)};
  Kit.ControlText[id] = text;
}

void InitWindows() {
  if (Kit.MaxTextWins > Kit.MaxWindows) {
    KitBell();
    TextPrintLine("******* ERROR ********");
    TextPrintLine(" MaxTextWins (" + FormatNumber(Kit.MaxTextWins) + ") must be <= MaxWindows (" +
                  FormatNumber(Kit.MaxWindows) + ")");
    KitEnd();
  }
  Kit.TitleTeeLeft = kSingle.teeLeft;
  Kit.TitleTeeRight = kSingle.teeRight;
  Kit.MaxBackground = 7;
  Kit.MaxForeground = 15;
  // With blinking off, the top attribute bit selects a bright background. The background limit
  // rises to 15 and SetColor changes its mapping on that condition.
  VideoSetBlink(false);
  Kit.MaxBackground = 15;
  g.brightBackgrounds = true;
  g.screenCols = ScreenColumns();
  g.screenRows = ScreenRows();
  // Negative limits count as 0. The extra element 0 in each table also gives CurrentWindow 0
  // something valid to index while no window is open.
  int windows = std::max(0, Kit.MaxWindows), controls = std::max(0, Kit.MaxControls);
  size_t cells = static_cast<size_t>(g.screenCols) * static_cast<size_t>(g.screenRows);
  Kit.WindowTable.assign(windows + 1, WindowAttributes{});
  g.savedCells.assign(windows + 1, std::vector<SavedCell>(cells, kEmpty));
  g.scratchImage.assign(cells, kEmpty);
  g.shadowScratch.assign(cells, kEmpty);
  Kit.ControlTable.assign(controls + 1, ControlAttributes{});
  Kit.ControlText.assign(controls + 1, std::string());
  Kit.SlotHandle.assign(windows + 1, -1);
  Kit.ZOrder.assign(windows + 1, -1);
  InitScrollText(Kit.MaxTextWins, Kit.MaxScrollLines);
  Kit.CurrentWindow = Kit.HandleCounter = Kit.OpenCount = Kit.WindowsOpen = 0;
  InitKitMouse(g.screenCols, g.screenRows);
  // Read once: ReadCell and WriteCell stay on this page even if the displayed page changes later.
  g.pageOffset = PeekWord(bios::kSegment, bios::kPageStart);
}

void ResetWindowKit() {
  Kit = WindowKit{};
  g = Cells{};
  // The stores live outside Kit and g, so they have to be emptied separately.
  InitScrollText(0, 0);
  MouseButtonCount = 0;
}

int CheckBlankwin(int top, int left, int bottom, int right, int bg, int fg, int frameStyle,
                  int accent, int kind) {
  // Nothing is changed by these checks. When several arguments are bad, the first failing test
  // decides the code.
  if (Kit.OpenCount >= Kit.MaxWindows) return -1;
  if (std::abs(bg) > Kit.MaxBackground) return -4;
  if (std::abs(fg) > 15) return -5;
  if (accent < 0 || accent > 15) return -7;
  if (bottom - top < 2) return -8;
  if (right - left < 2) return -9;
  if (kind == 0 || std::abs(kind) > 4) return -12;
  if (std::abs(frameStyle) != 1 && std::abs(frameStyle) != 2) return -6;
  // The shadow must fit as well: on 80 columns a window with a shadow can reach column 78 at most.
  int shadow = kind > 0 ? 1 : 0;
  // A window must also start on the screen (rows and columns from 1).
  if (top < 1 || bottom + shadow > g.screenRows) return -2;
  if (left < 1 || right + 2 * shadow > g.screenCols) return -3;
  return 0;
}

int Blankwin(int top, int left, int bottom, int right, int& bg, int& fg, int frameStyle, int accent,
             int closeBox, int kind) {
  int error = CheckBlankwin(top, left, bottom, right, bg, fg, frameStyle, accent, kind);
  if (error) return error;
  int shadow = kind > 0 ? 1 : 0;
  int slot = 0;
  for (int s = 1; s <= Kit.MaxWindows && !slot; ++s)
    if (Kit.SlotHandle[s] == -1) slot = s;
  if (!slot) NoSlotFatal();
  ++Kit.OpenCount;
  // Handles count upwards and are not slot numbers, so a slot used again gets a new handle.
  // Numbering restarts only when the last window closes.
  ++Kit.HandleCounter;
  Kit.WindowsOpen = -1;
  Kit.SlotHandle[slot] = Kit.HandleCounter;
  Kit.ZOrder[Kit.OpenCount] = slot;
  Kit.CurrentWindow = slot;

  bg = std::abs(bg);
  fg = std::abs(fg);
  WindowAttributes& w = Kit.WindowTable[slot];
  w = WindowAttributes{};
  w.Background = static_cast<int16_t>(bg);
  w.Foreground = static_cast<int16_t>(fg);
  // Stored negative, meaning no scroll bar; WindowHLine then draws its right joint too.
  w.FrameStyle = static_cast<int16_t>(-std::abs(frameStyle));
  w.Accent = static_cast<int16_t>(accent);
  w.Kind = static_cast<int16_t>(kind);
  const FrameSet& frame = Frame(frameStyle);
  Kit.TitleTeeLeft = frame.teeLeft;
  Kit.TitleTeeRight = frame.teeRight;
  w.Top = static_cast<int16_t>(top);
  w.Left = static_cast<int16_t>(left);
  w.Bottom = static_cast<int16_t>(bottom);
  w.Right = static_cast<int16_t>(right);

  KitHideMouse();
  // Saving has to come before any drawing, and with the mouse hidden, so that the saved cells hold
  // only what lay beneath.
  for (int r = top; r <= bottom + shadow; ++r)
    for (int c = left; c <= right + 2 * shadow; ++c) Saved(slot, r, c) = ScreenCell(r, c);
  // Scrolling by 0 lines clears the area. The BIOS counts from 0, so the interior rows 6 to 9 of a
  // window on rows 5 to 10 are passed as 5 to 8.
  VideoScrollUp(0, static_cast<uint8_t>(bg * 16), static_cast<uint8_t>(top),
                static_cast<uint8_t>(left), static_cast<uint8_t>(bottom - 2),
                static_cast<uint8_t>(right - 2));
  SetColor(fg, bg);
  DrawHorizontalLine(top, left, right, frame.topLeft, frame.horizontal, frame.topRight);
  DrawHorizontalLine(bottom, left, right, frame.bottomLeft, frame.horizontal, frame.bottomRight);
  for (int r = top + 1; r < bottom; ++r) {
    PrintAt(r, left, std::string(1, static_cast<char>(frame.vertical)));
    PrintAt(r, right, std::string(1, static_cast<char>(frame.vertical)));
  }
  if (shadow) {
    for (int r = top + 1; r <= bottom + 1; ++r)
      for (int c = left; c <= right + 2; ++c)
        if (InShadowArea(w, r, c) && ShadowDarkens(w, r, c))
          PutCell(r, c, Darkened(ScreenCell(r, c)));
  }
  // Drawn after the frame because it overwrites three of its cells: the corner and its neighbours
  // to the right and below.
  if (closeBox == 1) {
    SetColor(fg, bg);
    PrintAt(top, left + 1, std::string(1, static_cast<char>(Kit.TitleTeeRight)));
    PrintAt(top + 1, left, std::string(1, static_cast<char>(frame.closeJoint)));
    SetColor(accent, bg);
    PrintAt(top, left, std::string(1, static_cast<char>(kCloseBox)));
  }
  KitShowMouse();
  return Kit.HandleCounter;
}

int CloseWindow() {
  if (Kit.OpenCount <= 0) return 1;
  KitHideMouse();
  int slot = Kit.CurrentWindow;
  WindowAttributes& w = Kit.WindowTable[slot];
  Rect outer = OuterRect(w);
  // Putting the cells back directly works because the current window is the top one, so nothing
  // covers it.
  for (int r = outer.top; r <= outer.bottom; ++r)
    for (int c = outer.left; c <= outer.right; ++c) PutCell(r, c, Saved(slot, r, c));
  for (int i = 1; i <= Kit.MaxControls; ++i)
    if (Kit.ControlTable[i].Owner == slot) {
      Kit.ControlTable[i].Owner = 0;
      Kit.ControlText[i].clear();
    }
  if (w.TextNumber != -1) FreeScrollText(w.TextNumber, w.LineCount);
  Kit.SlotHandle[slot] = -1;
  --Kit.OpenCount;
  if (Kit.OpenCount > 0) {
    // The count has already dropped, so this is the window that lay just below. The closed slot's
    // old entry is now beyond OpenCount and is ignored.
    Kit.CurrentWindow = Kit.ZOrder[Kit.OpenCount];
  } else {
    Kit.WindowsOpen = 0;
    Kit.CurrentWindow = 0;
    Kit.HandleCounter = 0;
  }
  KitShowMouse();
  return 0;
}

// Raises a window without asking its owner to redraw it. Where one window A covers the target T,
// A's saved cell holds T's drawing and T's saved cell holds the background. Afterwards A's saved
// cell holds the background, T's saved cell holds A's drawing, and the screen shows T. With more
// windows above, the walk goes from the lowest to the highest, carrying changed shadows along. A
// window already on top passes through unchanged.
void NewFocusWindow(int handle) {
  int position = 0;
  for (int i = 1; i <= Kit.OpenCount; ++i)
    if (Kit.SlotHandle[Kit.ZOrder[i]] == handle) position = i;
  if (!position) BadHandleFatal(handle);
  int slot = Kit.ZOrder[position];
  const WindowAttributes& w = Kit.WindowTable[slot];
  Rect outerW = OuterRect(w);
  // Clearing the target's own rectangle is enough, since older values outside it are not read
  // below.
  for (int r = outerW.top; r <= outerW.bottom; ++r)
    for (int c = outerW.left; c <= outerW.right; ++c) g.shadowScratch[CellIndex(r, c)] = kEmpty;

  for (int i = position + 1; i <= Kit.OpenCount; ++i) {
    int above = Kit.ZOrder[i];
    const WindowAttributes& raised = Kit.WindowTable[above];
    Rect overlap;
    if (!Intersect(OuterRect(raised), outerW, overlap)) continue;
    for (int r = overlap.top; r <= overlap.bottom; ++r)
      for (int c = overlap.left; c <= overlap.right; ++c) {
        size_t x = CellIndex(r, c);
        // A filled cell means no window above has claimed it yet, so this is the lowest one
        // covering the target here, and only its saved cell holds the target's drawing.
        if (Saved(slot, r, c) != kEmpty) {
          g.scratchImage[x] = Saved(above, r, c);  // the raised window's own drawing
          Saved(above, r, c) =
              Saved(slot, r, c);  // what lay under it now lies under the raised one
          Saved(slot, r, c) = kEmpty;
        } else if (g.shadowScratch[x] != kEmpty) {
          // A lower window's shadow fell on this cell and has been recomputed, so the copy saved
          // by the window over it must follow. Under a lower window's body nothing has changed and
          // the saved cell stays.
          Saved(above, r, c) = g.shadowScratch[x];
          g.shadowScratch[x] = kEmpty;
        }
      }
    if (raised.Kind > 0) {
      // What its shadow now shows, over what lies under it now.
      for (int r = raised.Top; r <= raised.Bottom + 1; ++r)
        for (int c = raised.Left; c <= raised.Right + 2; ++c)
          if (InShadowArea(raised, r, c)) {
            SavedCell under = Saved(above, r, c);
            g.shadowScratch[CellIndex(r, c)] =
                ShadowDarkens(raised, r, c) ? Darkened(under) : under;
          }
    }
  }

  // Windows above move down one place: raising slot 2 in the order 2, 5, 3 gives 5, 3, 2.
  for (int i = position; i < Kit.OpenCount; ++i) Kit.ZOrder[i] = Kit.ZOrder[i + 1];
  Kit.ZOrder[Kit.OpenCount] = slot;
  Kit.CurrentWindow = slot;

  KitHideMouse();
  auto refill = [&](int r, int c) {
    size_t x = CellIndex(r, c);
    if (Saved(slot, r, c) != kEmpty) return false;
    // If the highest cover here was a shadow, its recomputed value now lies beneath the target;
    // otherwise the screen still shows the covering window's own cell. This must be read before
    // the target is drawn there.
    Saved(slot, r, c) = g.shadowScratch[x] != kEmpty ? g.shadowScratch[x] : ScreenCell(r, c);
    return true;
  };
  for (int r = w.Top; r <= w.Bottom; ++r)
    for (int c = w.Left; c <= w.Right; ++c)
      if (refill(r, c)) PutCell(r, c, g.scratchImage[CellIndex(r, c)]);
  if (w.Kind > 0) {
    // refill is tested before ShadowDarkens so that the shadow area's undarkened cells get their
    // saved contents back too.
    for (int r = w.Top; r <= w.Bottom + 1; ++r)
      for (int c = w.Left; c <= w.Right + 2; ++c)
        if (InShadowArea(w, r, c) && refill(r, c) && ShadowDarkens(w, r, c))
          PutCell(r, c, Darkened(ScreenCell(r, c)));
  }
  KitShowMouse();
}

int WindowTitle(const std::string& title, int fg, int bg) {
  if (bg < 0 || bg > Kit.MaxBackground) return 2;
  if (fg < 0 || fg > 15) return 3;
  int id = Kit.OpenCount > 0 ? LowestFreeControl() : 0;
  if (!id) return 4;
  // The title is recorded even when the window turns out too narrow to show it, which still
  // returns 0.
  RecordControl(id, kStaticText, -1, -1, -1, fg, bg, 0, title);
  const WindowAttributes& w = Kit.WindowTable[Kit.CurrentWindow];
  if (w.Right - w.Left < 6) return 0;
  // The field is the title plus a joint on each side. In columns 10 to 30 a 5-letter title gives
  // field 7 and x 7, so the joints stand at 17 and 23. The cap of 17 cuts the title to 15 letters
  // and starts it at column 12, clear of a close box at 10 and 11.
  int field = std::min(static_cast<int>(title.size()) + 2, w.Right - w.Left - 3);
  int x = (w.Right - w.Left + 1 - field) / 2;
  KitHideMouse();
  SetWindowColors();
  PrintAt(w.Top, w.Left + x, std::string(1, static_cast<char>(Kit.TitleTeeLeft)));
  SetColor(fg, bg);
  // Only the first joint is positioned; the title and the second joint follow on from the cursor.
  TextPrint(title.substr(0, static_cast<size_t>(field - 2)));
  SetWindowColors();
  TextPrint(std::string(1, static_cast<char>(Kit.TitleTeeRight)));
  KitShowMouse();
  return 0;
}

int WindowPrint(int row, int col, int fg, const std::string& text) {
  if (Kit.OpenCount <= 0) return -1;
  const WindowAttributes& w = Kit.WindowTable[Kit.CurrentWindow];
  int r = w.Top + row, c = w.Left + col;
  int last = c + static_cast<int>(text.size()) - 1;
  // The frame cells are inside the limits, so row 0 prints on the top frame line. Each refusal
  // comes before the control is recorded, leaving screen and tables as they were.
  if (r < w.Top || r > w.Bottom || c < w.Left || last > w.Right) return -1;
  if (fg < 0 || fg > 15) return -3;
  int id = LowestFreeControl();
  if (!id) return -4;
  RecordControl(id, kStaticText, r, c, static_cast<int>(text.size()), fg, w.Background, 0, text);
  KitHideMouse();
  SetColor(fg, w.Background);
  PrintAt(r, c, text);
  KitShowMouse();
  return 0;
}

int WindowHLine(int row, int style) {
  if (style != 1 && style != 2) return 1;
  // With no window open this reads the unused element 0, and the next test rejects the call.
  const WindowAttributes& w = Kit.WindowTable[Kit.CurrentWindow];
  if (Kit.OpenCount <= 0 || row <= 0 || w.Top + row >= w.Bottom) return 2;
  static constexpr uint8_t kJoints[2][2][3] = {{{195, 196, 180}, {198, 205, 181}},
                                               {{199, 196, 182}, {204, 205, 185}}};
  // Chosen by frame style, then line style: left joint, line, right joint. A double line in a
  // single frame takes 198, 205, 181.
  const uint8_t* j = kJoints[std::abs(w.FrameStyle) == 2 ? 1 : 0][style - 1];
  std::string line(1, static_cast<char>(j[0]));
  line.append(static_cast<size_t>(w.Right - w.Left - 1), static_cast<char>(j[1]));
  // With a positive style the right column belongs to the scroll bar, so the line stops one cell
  // short.
  if (w.FrameStyle < 0) line.push_back(static_cast<char>(j[2]));
  KitHideMouse();
  SetWindowColors();
  PrintAt(w.Top + row, w.Left, line);
  KitShowMouse();
  return 0;
}

int WindowVLine(int col, int style) {
  if (style != 1 && style != 2) return 1;
  const WindowAttributes& w = Kit.WindowTable[Kit.CurrentWindow];
  if (Kit.OpenCount <= 0 || col <= 0 || w.Left + col >= w.Right) return 2;
  // Top joint, bottom joint, vertical; by frame style, then line style.
  static constexpr uint8_t kJoints[2][2][3] = {{{194, 193, 179}, {210, 208, 186}},
                                               {{209, 207, 179}, {203, 202, 186}}};
  const uint8_t* j = kJoints[std::abs(w.FrameStyle) == 2 ? 1 : 0][style - 1];
  int x = w.Left + col;
  KitHideMouse();
  SetWindowColors();
  uint8_t top = static_cast<uint8_t>(ReadCell(w.Top, x) & 0xFF);
  // The joint replaces only a plain horizontal frame character, so a title letter in this column
  // survives.
  if (top == 196 || top == 205) PrintAt(w.Top, x, std::string(1, static_cast<char>(j[0])));
  for (int r = w.Top + 1; r < w.Bottom; ++r) PrintAt(r, x, std::string(1, static_cast<char>(j[2])));
  PrintAt(w.Bottom, x, std::string(1, static_cast<char>(j[1])));
  KitShowMouse();
  return 0;
}
