/*
 * Turns mouse presses and keys into one event number for the current window: 1 to close, 2 for a
 * line chosen with Enter, 3 for a button. GetEvent polls mouse and keyboard until Click or Key
 * gives a number other than 0. Both offer their input to the scroll text first and only then to
 * the controls. The focus lives in the window's FocusControl, -1 for none, and an input field is
 * edited as soon as the focus lands on it, so moving the focus can run several edits before it
 * returns.
 */
#include "winkit/events.h"

#include <algorithm>

#include "platform/keyboard.h"
#include "winkit/input_fields.h"
#include "winkit/mouse.h"
#include "winkit/scroll_text.h"
#include "winkit/windows.h"

namespace {
constexpr int kEnter = 13, kEsc = 27, kTab = 9, kCtrlA = 1;
// Keys without a character carry their scan code negated: Up has scan code 72 and is -72 here.
constexpr int kShiftTab = -15, kUp = -72, kDown = -80, kLeft = -75, kRight = -77, kCtrlPgUp = -132;
constexpr uint8_t kCloseBox = 22;

struct Events {
  bool aboutOpen = false;  // the kit's own about box, so Ctrl-A in it opens no other
};
Events g;

WindowAttributes& Current() {
  return Kit.WindowTable[Kit.CurrentWindow];
}

// The range test comes first because a focus of -1 is passed in as well and must not index the
// table.
bool IsButton(int control) {
  return control >= 1 && control <= Kit.MaxControls &&
         Kit.ControlTable[control].ControlKind == kPushButton;
}
bool IsField(int control) {
  return control >= 1 && control <= Kit.MaxControls &&
         Kit.ControlTable[control].ControlKind == kInputField;
}

void ShowAboutBox() {
  if (g.aboutOpen) return;
  int bg = -9, fg = 15;
  if (Blankwin(2, 2, 10, 35, bg, fg, 2, 15, 0, 2) < 1) return;
  g.aboutOpen = true;
  WindowPrint(1, 2, 15, "Clickdeck window kit");
  WindowPrint(2, 2, 15, "Windows, buttons, lists, fields");
  WindowPrint(4, 2, 15, "Ctrl-A shows this box.");
  NewButton(6, 15, 4, "OK", 15, 4, 1);
  int event = 0;
  // A nested wait: whatever event comes first, from OK or Esc, closes the box.
  GetEvent(event);
  CloseWindow();
  g.aboutOpen = false;
}

// What the dialog loop does after an edit ended with the key: 0 to go on,
// +1 / -1 to move the focus on, or an event (1) for Esc in the keyboard
// focus cycle without a mouse.
struct FieldExit {
  int direction = 0;
  int event = 0;
};

FieldExit AfterEdit(int key, bool keyboardCycle) {
  switch (key) {
    case kEsc:
      // Only without a mouse does Esc in a field close the dialog; otherwise it just takes the
      // focus away.
      if (keyboardCycle && !Kit.MouseActive) return {0, 1};
      Current().FocusControl = -1;
      return {};
    case kCtrlPgUp:
      Current().FocusControl = -1;
      return {};
    case kEnter:
    case kTab:
    case kDown:
      return {1, 0};
    case kShiftTab:
    case kUp:
      return {-1, 0};
    default:
      return {};
  }
}

// Moves the focus on while it lands on input fields; the event, or 0.
int FocusCycle(int direction, bool keyboardCycle) {
  while (direction != 0) {
    // MoveFocus returns the key that ended the edit, and that key sets the next step: Tab into a
    // second field and Shift-Tab out of it lead back to the first. A button or no control ends the
    // chain.
    int key = MoveFocus(direction);
    if (!IsField(Current().FocusControl)) return 0;
    FieldExit next = AfterEdit(key, keyboardCycle);
    if (next.event) return next.event;
    direction = next.direction;
  }
  return 0;
}

int WaitForRelease() {
  // Starts at 1 so that the state is read at least once.
  int buttons = 1, x = 0, y = 0;
  while (buttons & 1) GetMouseState(buttons, x, y);
  return buttons;
}

// A click on a control of the current window; the event, or 0.
int ControlClick(int row, int col) {
  WindowAttributes& w = Current();
  int hit = 0;
  // The lowest control number wins. A button at column 10 with width 4 takes clicks on 10 to 13;
  // its shadow is not part of it.
  for (int i = 1; i <= Kit.MaxControls && !hit; ++i) {
    const ControlAttributes& c = Kit.ControlTable[i];
    if (c.Owner == Kit.CurrentWindow && c.ControlKind != kStaticText && c.Row == row &&
        c.Col <= col && col <= c.Col + c.Width - 1)
      hit = i;
  }
  if (!hit) return 0;
  KitHideMouse();
  int previous = w.FocusControl;
  w.FocusControl = static_cast<int16_t>(hit);
  if (previous != -1 && IsButton(previous)) DrawCaption(previous, 1);
  if (IsButton(hit)) {
    PushButtonDown(hit);
    // The button counts wherever the pointer is when it is let go, as the position is not looked
    // at again.
    WaitForRelease();
    // DrawButton brings back the shadow but uses the normal colours, so the reversed focus caption
    // has to come after it.
    DrawButton(hit);
    DrawCaption(hit, 0);
    KitShowMouse();
    return 3;
  }
  KitShowMouse();
  if (!IsField(hit)) return 0;
  FieldExit next = AfterEdit(EditField(hit), false);
  return FocusCycle(next.direction, false);
}

// A left click at (row, col) with the press count and position; the event, or 0.
int Click(int row, int col, int count, int x, int y, bool hasCloseBox) {
  const WindowAttributes& w = Current();
  // Clicks outside the current window are dropped, which keeps windows behind it out of reach.
  if (row < w.Top || row > w.Bottom || col < w.Left || col > w.Right) return 0;
  if (row == w.Top && col == w.Left) {
    if (count >= 2) return hasCloseBox ? 1 : 0;
    // A second press may come after the first was read. It counts within 4 ticks, at exactly the
    // same position and with the right button up.
    TickDelay(4);
    int buttons = 0, again = 0, x2 = 0, y2 = 0;
    GetButtonPress(buttons, again, x2, y2);
    return again >= 1 && !(buttons & 2) && x2 == x && y2 == y && hasCloseBox ? 1 : 0;
  }
  int event = 0;
  // A click the scroll text has taken ends here even when its event is 0.
  if (ScrollWindowClick(row, col, count, x, y, event)) return event;
  return ControlClick(row, col);
}

// A key for the current window; the event, or 0.
int Key(int key) {
  WindowAttributes& w = Current();
  bool scrollText = w.FirstLine != -1;
  // With no scroll text to move in, Up and Down walk the controls like Shift-Tab and Tab.
  if (!scrollText && key == kUp) key = kShiftTab;
  if (!scrollText && key == kDown) key = kTab;
  if (ScrollWindowKey(key)) return 0;
  switch (key) {
    case kEsc:
      return 1;
    case kEnter: {
      int focus = w.FocusControl;
      if (IsButton(focus)) {
        PushButtonDown(focus);
        TickDelay(4);
        DrawButton(focus);
        DrawCaption(focus, 0);
        return 3;
      }
      return scrollText ? 2 : 0;
    }
    case kTab:
    case kRight:
      return FocusCycle(1, true);
    case kShiftTab:
    case kLeft:
      return FocusCycle(-1, true);
    case kCtrlA:
      ShowAboutBox();
      return 0;
    default:
      return 0;
  }
}
}  // namespace

int MoveFocus(int direction) {
  WindowAttributes& w = Current();
  int old = w.FocusControl;
  // The search does not wrap: a Tab past the last control leaves no focus, and the next Tab starts
  // again at 1, a Shift-Tab at MaxControls.
  int start = old == -1 ? (direction > 0 ? 1 : Kit.MaxControls) : old + direction;
  int found = -1;
  for (int i = start; i >= 1 && i <= Kit.MaxControls && found == -1; i += direction) {
    const ControlAttributes& c = Kit.ControlTable[i];
    if (c.Owner == Kit.CurrentWindow && c.ControlKind != kStaticText) found = i;
  }
  w.FocusControl = static_cast<int16_t>(found);
  KitHideMouse();
  if (old != -1 && IsButton(old)) DrawCaption(old, 1);
  if (IsButton(found)) {
    DrawCaption(found, 0);
    KitShowMouse();
    return 0;
  }
  KitShowMouse();
  return IsField(found) ? EditField(found) : 0;
}

int GetEvent(int& event) {
  event = 0;
  if (Kit.OpenCount <= 0) {  // nothing to wait for: the dialog's loop should end
    event = 1;
    return 0;
  }
  const WindowAttributes& w = Current();
  KitHideMouse();
  // The frame's corner cell itself tells whether there is a close box; the pointer is hidden
  // meanwhile so that it is not read in its place. The mask drops the colour byte.
  bool hasCloseBox = (ReadCell(w.Top, w.Left) & 0xFF) == kCloseBox;
  KitShowMouse();
  // Keys typed before the wait began are thrown away, so they cannot answer this dialog.
  DrainKeyboard();
  while (!event) {
    if (Kit.MouseActive) {
      int buttons = 0, count = 0, x = 0, y = 0;
      GetButtonPress(buttons, count, x, y);
      // Mouse units become cells counted from 1: with 8 units a row, y 16 is row 3.
      if (count >= 1 && !(buttons & 2))
        event = Click(y / Kit.MouseUnitsY + 1, x / Kit.MouseUnitsX + 1, count, x, y, hasCloseBox);
      if (event) break;
    }
    std::string key = InKey();
    if (!key.empty()) event = Key(KeyCode(key));
  }
  return Kit.SlotHandle[Kit.CurrentWindow];
}
