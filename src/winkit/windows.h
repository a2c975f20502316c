// Text-mode windows drawn straight into colour video memory, each keeping
// the cells it covers (and its shadow covers) until it is closed.
//
// Rows and columns are absolute screen positions from 1; a position inside a
// window counts from its top-left frame corner as (0, 0). Tables are numbered
// from 1 (element 0 is unused).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct WindowAttributes {
  int16_t Top = 0, Left = 0, Bottom = 0, Right = 0;
  int16_t Background = 0, Foreground = 0;
  int16_t FrameStyle = 0;  // 1 single, 2 double; negative without a scroll bar
  int16_t Accent = 0;      // close box, scroll text, arrows and thumb
  int16_t FirstLine = -1;  // scroll windows; -1 without scroll text
  int16_t TextTop = -1, TextLeft = -1, TextBottom = -1, TextRight = -1;
  int16_t SelectedRow = -1, SelectedLine = -1;
  int16_t FocusControl = -1;
  int16_t LineCount = -1, TextNumber = -1;
  int16_t Kind = 0;  // positive: with a shadow
};

// Control kinds.
constexpr int16_t kPushButton = 1, kInputField = 2, kStaticText = 4;

struct ControlAttributes {
  int16_t Owner = 0;  // window slot; 0 = free
  int16_t Row = 0, Col = 0, Width = 0;
  int16_t Fg = 0, Bg = 0;
  int16_t Style = 0;  // button: 1 = shadow; input field: 1 = masked
  int16_t ControlKind = 0;
  int16_t RelRow = 0, RelCol = 0;
};

// The kit's state: one record for the whole run.
struct WindowKit {
  // Limits, set before InitWindows.
  int MaxWindows = 5;        // window slots
  int MaxTextWins = 4;       // scroll-text stores, at most MaxWindows
  int MaxControls = 500;     // control slots shared by all windows
  int MaxScrollLines = 500;  // lines kept per scroll-text store

  // Read by callers.
  std::vector<WindowAttributes> WindowTable = std::vector<WindowAttributes>(1);  // 1..MaxWindows
  std::vector<ControlAttributes> ControlTable =
      std::vector<ControlAttributes>(1);                               // 1..MaxControls
  std::vector<std::string> ControlText = std::vector<std::string>(1);  // 1..MaxControls
  int CurrentWindow = 0;     // slot of the top window; 0 none
  int WindowsOpen = 0;       // -1 while any window is open, else 0
  bool MouseActive = false;  // InitWindows found the driver and its reset succeeded

  // The kit's own.
  int MaxBackground = 7, MaxForeground = 15;
  int OpenCount = 0, HandleCounter = 0;
  std::vector<int> ZOrder = std::vector<int>(1, -1);      // 1..OpenCount: slots, bottom first
  std::vector<int> SlotHandle = std::vector<int>(1, -1);  // per slot; -1 free
  uint8_t TitleTeeLeft = 180, TitleTeeRight = 195;
  std::vector<int> TextOwner =
      std::vector<int>(1, -1);  // per scroll-text store: the window slot using it, -1 free
  // Driver units per text column and row (640 / screen columns and 8).
  int MouseUnitsX = 8, MouseUnitsY = 8;
};

extern WindowKit Kit;

// Back to the state before InitWindows, with no scroll text and no mouse
// found by the kit or the mouse library (the start-up and tests).
void ResetWindowKit();

void InitWindows();
// Returns the handle (1 or more) or -1 no slot, -2/-3 does not fit the
// screen, -4 bg, -5 fg, -6 frame style, -7 accent, -8/-9 too small, -12 kind.
// bg and fg are written back as their absolute values.
int Blankwin(int top, int left, int bottom, int right, int& bg, int& fg, int frameStyle, int accent,
             int closeBox, int kind);
int CloseWindow();
void NewFocusWindow(int handle);
int WindowTitle(const std::string& title, int fg, int bg);
int WindowPrint(int row, int col, int fg, const std::string& text);
int WindowHLine(int row, int style);
int WindowVLine(int col, int style);
void SetColor(int fg, int bg);

// Shared by the kit's parts.
// Blankwin's argument checks alone: 0 or its error code.
int CheckBlankwin(int top, int left, int bottom, int right, int bg, int fg, int frameStyle,
                  int accent, int kind);
int LowestFreeControl();  // 0 when none
// Records control id of the current window with its text: its kind, its
// absolute place (row -1 for the title, which has none), width, colours and
// style; the place relative to the window follows from the absolute one.
void RecordControl(int id, int16_t kind, int row, int col, int width, int fg, int bg, int style,
                   const std::string& text);
int16_t ReadCell(int row, int col);
void WriteCell(int row, int col, int16_t word);
// A cursor-positioned print in the current colour.
void PrintAt(int row, int col, const std::string& text);
// SetColor with the current window's foreground and background.
void SetWindowColors();
