#include "platform/mouse_driver.h"

#include <algorithm>

#include "platform/interrupts.h"
#include "platform/lowmem.h"
#include "platform/machine/idle.h"
#include "platform/machine/interrupts_internal.h"
#include "platform/machine/lowmem_internal.h"
#include "platform/video.h"

namespace {
// Where the INT 33h vector points while the driver is loaded.
constexpr FarAddress kDriverEntry{0xF000, 0xE033};

// Events since the program last asked, with the position of the latest one.
struct Counter {
  uint16_t count = 0;
  uint16_t x = 0, y = 0;
};

struct Driver {
  bool present = false;
  int major = 8, minor = 0x20;
  int level = -1;  // the pointer shows at 0
  int x = 0, y = 0;
  int minX = 0, maxX = 639, minY = 0, maxY = 199;
  uint16_t buttons = 0;
  // Presses that neither a state read nor that button's press count has
  // reported yet (bit n: button n).
  uint16_t unseen = 0;
  Counter presses[3], releases[3];
  int16_t mickeysX = 0, mickeysY = 0;
  uint16_t screenMask = 0x77FF, cursorMask = 0x7700;
  // Where the pointer is drawn, what it covered and what it drew.
  bool drawn = false;
  // These three mean something only while drawn is true.
  uint32_t drawnOffset = 0;
  uint16_t under = 0, image = 0;
};
Driver g;

uint16_t CellWord(uint32_t offset) {
  const uint8_t* m = VideoMemory();
  return static_cast<uint16_t>(m[offset] | (m[offset + 1] << 8));
}

void SetCellWord(uint32_t offset, uint16_t value) {
  uint8_t* m = VideoMemory();
  m[offset] = value & 0xFF;
  m[offset + 1] = value >> 8;
}

// In other modes video memory holds pixels, so a changed word would not be a pointer.
bool TextMode() {
  uint8_t mode = BiosByte(bios::kVideoMode);
  return mode <= 3 || mode == 7;
}

void Erase() {
  if (!g.drawn) return;
  g.drawn = false;
  // The program may have written the cell meanwhile; keep what it wrote.
  if (CellWord(g.drawnOffset) == g.image) SetCellWord(g.drawnOffset, g.under);
}

// Does nothing while the pointer is drawn; otherwise the pointer's own image would be saved as the
// covered cell.
void Draw() {
  if (g.drawn || g.level != 0 || !TextMode()) return;
  int columns = std::max<int>(1, BiosWord(bios::kColumns));
  int rows = BiosByte(bios::kRowsMinusOne) + 1;
  // The program's range may reach past the screen, so the cell is clamped again. With 80 columns,
  // x 639 gives column 79.
  int col = std::clamp(g.x / 8, 0, columns - 1), row = std::clamp(g.y / 8, 0, rows - 1);
  uint32_t offset = (BiosWord(bios::kPageStart) + (row * columns + col) * 2) % kVideoMemorySize;
  g.drawnOffset = offset;
  g.under = CellWord(offset);
  // With the default masks the colours swap: 0x0741 & 0x77FF is 0x0741, and ^ 0x7700 makes it
  // 0x7041, the same letter with its attribute reversed.
  g.image = static_cast<uint16_t>((g.under & g.screenMask) ^ g.cursorMask);
  SetCellWord(offset, g.image);
  g.drawn = true;
}

void Redraw() {
  Erase();
  Draw();
}

void ClampPosition() {
  g.x = std::clamp(g.x, g.minX, g.maxX);
  g.y = std::clamp(g.y, g.minY, g.maxY);
}

// Erases first, because the fresh Driver forgets the covered cell. Presence and version survive;
// the pointer is hidden again. An 80x25 screen gives a range of 639 by 199 and a start at 320,100.
void ResetState() {
  Erase();
  int columns = std::max<int>(1, BiosWord(bios::kColumns));
  int rows = BiosByte(bios::kRowsMinusOne) + 1;
  bool present = g.present;
  int major = g.major, minor = g.minor;
  g = Driver{};
  g.present = present;
  g.major = major;
  g.minor = minor;
  g.maxX = columns * 8 - 1;
  g.maxY = rows * 8 - 1;
  g.x = (g.maxX + 1) / 2;
  g.y = (g.maxY + 1) / 2;
}

// The buttons down and the pointer's place. A press shows once even when
// its release came before anyone looked (a quick click arrives from the
// user's terminal in one read, or while the program was busy elsewhere), at
// the place it was made.
void ReportState(Registers& r) {
  r.bx = g.buttons;
  r.cx = static_cast<uint16_t>(g.x);
  r.dx = static_cast<uint16_t>(g.y);
  if (!g.unseen) return;
  uint16_t released = g.unseen & static_cast<uint16_t>(~g.buttons);
  r.bx |= g.unseen;
  for (int b = 0; b < 3; ++b)
    if (released & (1u << b)) {
      r.cx = g.presses[b].x;
      r.dx = g.presses[b].y;
      break;
    }
  g.unseen = 0;
}

// Reading clears the count but keeps the position. For a button past 2, BX becomes 0 and CX and DX
// stay as they were.
void ReportCounter(Registers& r, Counter* counters) {
  int button = r.bx;
  r.ax = g.buttons;
  if (button < 0 || button > 2) {
    r.bx = 0;
    return;
  }
  Counter& c = counters[button];
  r.bx = c.count;
  r.cx = c.x;
  r.dx = c.y;
  c.count = 0;
}
}  // namespace

bool MouseDriverLoaded() {
  return g.present;
}

void MouseDriverReset(bool present, int major, int minor) {
  Erase();
  g.present = present;
  g.major = major;
  g.minor = minor;
  ResetState();
  SetBiosService(0x33, present ? MouseInterrupt : nullptr, kDriverEntry);
  DosSetVector(0x33, present ? kDriverEntry : FarAddress{});
}

void MouseInterrupt(Registers& r) {
  if (!g.present) return;
  PlatformService();
  // The state and the motion, which every pass of the terminal's main loop
  // asks for one after the other, are tested before the switch: its jump
  // table, alternating between them, was mispredicted on most calls (12% of
  // the display's rate).
  if (r.ax == 0x03) {
    PlatformPoll(false);
    ReportState(r);
    return;
  }
  if (r.ax == 0x0B) {
    PlatformPoll(g.mickeysX != 0 || g.mickeysY != 0);
    r.cx = static_cast<uint16_t>(g.mickeysX);
    r.dx = static_cast<uint16_t>(g.mickeysY);
    g.mickeysX = g.mickeysY = 0;
    return;
  }
  switch (r.ax) {
    case 0x00:
      ResetState();
      r.ax = 0xFFFF;
      r.bx = 3;
      break;
    case 0x01:
      if (g.level < 0 && ++g.level == 0) Draw();
      break;
    case 0x02:
      if (g.level == 0) Erase();
      --g.level;
      break;
    case 0x04:
      g.x = static_cast<int16_t>(r.cx);
      g.y = static_cast<int16_t>(r.dx);
      ClampPosition();
      Redraw();
      break;
    case 0x05: {
      bool found = r.bx <= 2 && g.presses[r.bx].count > 0;
      if (r.bx <= 2) g.unseen &= static_cast<uint16_t>(~(1u << r.bx));
      ReportCounter(r, g.presses);
      PlatformPoll(found);
      break;
    }
    case 0x06: {
      bool found = r.bx <= 2 && g.releases[r.bx].count > 0;
      ReportCounter(r, g.releases);
      PlatformPoll(found);
      break;
    }
    case 0x07:
      g.minX = std::min<int16_t>(r.cx, r.dx);
      g.maxX = std::max<int16_t>(r.cx, r.dx);
      ClampPosition();
      Redraw();
      break;
    case 0x08:
      g.minY = std::min<int16_t>(r.cx, r.dx);
      g.maxY = std::max<int16_t>(r.cx, r.dx);
      ClampPosition();
      Redraw();
      break;
    case 0x0A:
      if (r.bx == 0) {
        Erase();
        g.screenMask = r.cx;
        g.cursorMask = r.dx;
        Draw();
      }
      break;
    case 0x1B:
      r.bx = 50;
      r.cx = 50;
      r.dx = 50;
      break;
    case 0x24:
      r.bx = static_cast<uint16_t>(g.major << 8 | (g.minor & 0xFF));
      r.cx = 0x0400;  // PS/2 mouse, IRQ 0
      break;
    default:
      break;
  }
}

void MouseFeed(int column, int row, uint16_t buttons) {
  if (!g.present) return;
  int oldX = g.x, oldY = g.y;
  g.x = column * 8;
  g.y = row * 8;
  ClampPosition();
  g.mickeysX = static_cast<int16_t>(g.mickeysX + (g.x - oldX));
  g.mickeysY = static_cast<int16_t>(g.mickeysY + 2 * (g.y - oldY));
  for (int b = 0; b < 3; ++b) {
    uint16_t bit = static_cast<uint16_t>(1u << b);
    bool was = g.buttons & bit, now = buttons & bit;
    Counter* counter = now && !was ? &g.presses[b] : (!now && was ? &g.releases[b] : nullptr);
    if (counter == &g.presses[b]) g.unseen |= bit;
    if (counter) {
      ++counter->count;
      counter->x = static_cast<uint16_t>(g.x);
      counter->y = static_cast<uint16_t>(g.y);
    }
  }
  g.buttons = buttons & 7;
  if (g.x != oldX || g.y != oldY) Redraw();
  PlatformNoteActivity();
}
