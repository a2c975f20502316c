/*
 * Draws one-line text fields in the current window and runs the editing of one field at a time.
 * NewInputField checks the place, takes a control slot and records the text there. EditField later
 * loads that text into an Edit, handles what WaitForKey returns until an exit key arrives, and
 * writes the result back to Kit.ControlText. The Edit holds two blank-padded strings, the real
 * text and what the screen shows, and edits change both together.
 */
#include "winkit/input_fields.h"

#include <cstdlib>

#include "platform/keyboard.h"
#include "platform/textprint.h"
#include "winkit/kit_input.h"
#include "winkit/mouse.h"
#include "winkit/windows.h"

namespace {
constexpr int kBackspace = 8, kCtrlC = 3, kCtrlY = 25, kEsc = 27;
constexpr int kLeft = -75, kRight = -77, kHome = -71, kEnd = -79, kIns = -82, kDel = -83,
              kCtrlEnd = -117;

bool IsExitKey(int key) {
  switch (key) {
    case 13:
    case 27:
    case 9:
    case -15:
    case -72:
    case -80:
    case -132:
      return true;
    default:
      return false;
  }
}

std::string Masked(const std::string& text, bool masked) {
  return masked ? std::string(text.size(), '*') : text;
}

// buffer and display stay exactly Width characters long, so pos - 1 is a valid index while pos is
// within 1..Width. A key may push pos one step outside that range; the loop in EditField brings it
// back before the next key is read.
struct Edit {
  const ControlAttributes* field;
  std::string buffer, display;
  int pos = 1;
  bool insert = false;
};

int Width(const Edit& e) {
  return e.field->Width;
}

// Shows the display from position from (1-based) to the end.
void Reprint(const Edit& e, int from) {
  KitHideMouse();
  SetColor(e.field->Fg, e.field->Bg);
  PrintAt(e.field->Row, e.field->Col + from - 1, e.display.substr(static_cast<size_t>(from - 1)));
  KitShowMouse();
}

void PlaceCursor(const Edit& e) {
  TextLocate(e.field->Row, e.field->Col + e.pos - 1);
}

bool OnField(const ControlAttributes& f, int x, int y) {
  int row = y / Kit.MouseUnitsY + 1, col = x / Kit.MouseUnitsX + 1;
  return row == f.Row && col >= f.Col && col <= f.Col + f.Width - 1;
}

// Removes the character at position at, a blank entering at the end.
void ShiftLeft(std::string& s, int at) {
  s.erase(static_cast<size_t>(at - 1), 1);
  s.push_back(' ');
}

// Waits for a key; mouse buttons may end the wait (as Esc) or move the cursor.
int WaitForKey(Edit& e) {
  for (;;) {
    std::string key = InKey();
    if (!key.empty()) return KeyCode(key);
    if (!Kit.MouseActive) continue;
    int buttons = 0, x = 0, y = 0;
    GetMouseState(buttons, x, y);
    bool left = buttons & 1;
    // With the left button also down, the press is treated as a left one.
    if ((buttons & 6) && !left) return kEsc;
    if (!left) continue;
    if (!OnField(*e.field, x, y)) return kEsc;  // the press is left for the dialog loop
    // A press on the field only moves the cursor: taken here, so that the
    // dialog loop does not see it as a new click on the field.
    int button = 0, count = 0, px = 0, py = 0;
    GetButtonPress(button, count, px, py);
    // With 8 units per column and a field at column 11, x 96 is column 13 and gives position 3.
    e.pos = x / Kit.MouseUnitsX + 1 - e.field->Col + 1;
    PlaceCursor(e);
  }
}

void TypeCharacter(Edit& e, int key) {
  char c = static_cast<char>(key);
  char shown = e.field->Style == 1 ? '*' : c;
  size_t at = static_cast<size_t>(e.pos - 1);
  if (e.insert) {
    // A blank in the last cell is the room for one more character. Without it the key is ignored
    // and the cursor stays.
    if (e.buffer.back() != ' ') return;  // full
    e.buffer.insert(at, 1, c);
    e.buffer.pop_back();
    e.display.insert(at, 1, shown);
    e.display.pop_back();
    Reprint(e, e.pos);
  } else {
    e.buffer[at] = c;
    e.display[at] = shown;
    Reprint(e, e.pos);
  }
  ++e.pos;
}
}  // namespace

int NewInputField(int row, int col, int& width, std::string& text, int fg, int bg) {
  if (fg < 0 || fg > 15) return -5;
  if (bg < 0 || bg > Kit.MaxBackground) return -6;
  int size = std::abs(width);
  if (Kit.OpenCount <= 0 || size == 0) return -1;
  const WindowAttributes& w = Kit.WindowTable[Kit.CurrentWindow];
  int r = w.Top + row, c = w.Left + col;
  // Strictly inside the frame: with Left 10 and Right 30, column 1 gives c 11, so a size of 19
  // ends at 29 and fits, while 20 does not.
  if (!(w.Top < r && r < w.Bottom && w.Left < c && c + size - 1 < w.Right)) return -1;
  int id = LowestFreeControl();
  if (!id) return -4;
  bool masked = width < 0;
  // The caller's width and text are changed from here on, so a refused call leaves them as they
  // were.
  width = size;
  if (static_cast<int>(text.size()) > size) text.resize(static_cast<size_t>(size));
  RecordControl(id, kInputField, r, c, size, fg, bg, masked ? 1 : 0, text);
  KitHideMouse();
  SetColor(fg, bg);
  PrintAt(r, c, std::string(static_cast<size_t>(size), ' '));
  PrintAt(r, c, Masked(text, masked));
  KitShowMouse();
  return id;
}

int EditField(int control) {
  Edit e;
  e.field = &Kit.ControlTable[control];
  const ControlAttributes& f = *e.field;
  SetColor(f.Fg, f.Bg);
  // Cutting to the width first keeps the count of padding blanks below from wrapping under zero.
  std::string text = Kit.ControlText[control].substr(0, static_cast<size_t>(f.Width));
  e.buffer = text + std::string(static_cast<size_t>(f.Width) - text.size(), ' ');
  e.display =
      Masked(text, f.Style == 1) + std::string(static_cast<size_t>(f.Width) - text.size(), ' ');
  TextLocate(f.Row, f.Col);
  TextCursor(true, 6, 7);
  DrainKeyboard();
  // While the left button is held on the field, the cursor follows the pointer.
  if (Kit.MouseActive) {
    int buttons = 0, x = 0, y = 0;
    for (GetMouseState(buttons, x, y); (buttons & 1) && OnField(f, x, y);
         GetMouseState(buttons, x, y)) {
      e.pos = x / Kit.MouseUnitsX + 1 - f.Col + 1;
      PlaceCursor(e);
    }
  }
  int key = 0;
  for (;;) {
    if (e.pos < 1) e.pos = 1;
    if (e.pos > Width(e)) e.pos = Width(e);
    PlaceCursor(e);
    key = WaitForKey(e);
    if (key >= 32 && key <= 255) {
      TypeCharacter(e, key);
    } else if (IsExitKey(key)) {
      break;
    } else if (key == kBackspace) {
      // At position 1 there is nothing to delete: pos becomes 0 and the top of the loop sets it
      // back to 1.
      if (--e.pos == 0) continue;
      if (e.insert) {
        ShiftLeft(e.buffer, e.pos);
        ShiftLeft(e.display, e.pos);
      } else {
        // Outside insert mode the character is blanked in place and the text after it does not
        // move.
        e.buffer[static_cast<size_t>(e.pos - 1)] = ' ';
        e.display[static_cast<size_t>(e.pos - 1)] = ' ';
      }
      Reprint(e, e.pos);
    } else if (key == kLeft) {
      --e.pos;
    } else if (key == kRight) {
      ++e.pos;
    } else if (key == kHome) {
      e.pos = 1;
    } else if (key == kEnd) {
      size_t last = e.buffer.find_last_not_of(' ');
      // last counts from 0, so the position after the last character is last + 2: "ab" gives last
      // 1 and position 3. In a full field the loop pulls this back to the last cell.
      e.pos = last == std::string::npos ? 1 : static_cast<int>(last) + 2;
    } else if (key == kIns) {
      e.insert = !e.insert;
      TextCursor(true, e.insert ? 0 : 6, 7);
    } else if (key == kDel) {
      ShiftLeft(e.buffer, e.pos);
      ShiftLeft(e.display, e.pos);
      Reprint(e, e.pos);
    } else if (key == kCtrlC || key == kCtrlY) {
      e.buffer.assign(e.buffer.size(), ' ');
      e.display.assign(e.display.size(), ' ');
      e.pos = 1;
      Reprint(e, 1);
    } else if (key == kCtrlEnd) {
      for (int i = e.pos; i <= Width(e); ++i) {
        e.buffer[static_cast<size_t>(i - 1)] = ' ';
        e.display[static_cast<size_t>(i - 1)] = ' ';
      }
      Reprint(e, e.pos);
    }
  }
  size_t last = e.buffer.find_last_not_of(' ');
  // Leading and inner blanks are kept; a field of nothing but blanks is stored as an empty string.
  Kit.ControlText[control] = last == std::string::npos ? "" : e.buffer.substr(0, last + 1);
  TextCursor(false);
  return key;
}
