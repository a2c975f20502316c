/*
 * Emulates the display adapter. The mode, screen size, page start and cursor positions live in the
 * BIOS data area; the cells, the CRT controller registers and the blink flag live here. Public
 * functions, interrupt 10h and the controller's ports all work on this same state.
 * VideoDisplayState takes the page start and cursor from the registers, so that changes made
 * through the ports show as well. VideoReset connects memory, ports and the interrupt, and so must
 * run after those have been reset.
 */
#include "platform/video.h"

#include <algorithm>
#include <cstring>

#include "platform/interrupts.h"
#include "platform/lowmem.h"
#include "platform/machine/interrupts_internal.h"
#include "platform/machine/lowmem_internal.h"
#include "platform/machine/port_bus.h"

namespace {
constexpr uint32_t kVideoMono = 0xB0000, kVideoColour = 0xB8000;

struct Video {
  uint8_t memory[kVideoMemorySize];
  // Registers 10 and 11 hold the cursor shape, 12 and 13 the page start, 14 and 15 the cursor
  // location. The last two pairs have the high byte first and count cells, not bytes.
  uint8_t crtc[32];
  uint8_t crtcIndex = 0;
  bool blink = true;
};
Video g;

int Columns() {
  // At least 1, because VideoDisplayState divides by it and the BIOS field could hold 0.
  return std::max<int>(1, BiosWord(bios::kColumns));
}
int Rows() {
  return BiosByte(bios::kRowsMinusOne) + 1;
}
bool IsTextMode(uint8_t mode) {
  return mode <= 3 || mode == 7;
}

void SetCrtcCursorLocation(uint16_t cell) {
  g.crtc[14] = cell >> 8;
  g.crtc[15] = cell & 0xFF;
}

// Writes the BIOS fields only; the caller fills the cells and sets the page and cursor.
void SetupTextMode(uint8_t mode, int rows, int charHeight, uint16_t pageSize) {
  SetBiosByte(bios::kVideoMode, mode);
  SetBiosWord(bios::kColumns, 80);
  SetBiosByte(bios::kRowsMinusOne, static_cast<uint8_t>(rows - 1));
  SetBiosWord(bios::kCharHeight, static_cast<uint16_t>(charHeight));
  SetBiosWord(bios::kPageSize, pageSize);
  SetBiosWord(bios::kCrtPort, mode == 7 ? 0x3B4 : 0x3D4);
}

void FillCells(uint8_t* start, int count, uint8_t attr) {
  for (int i = 0; i < count; ++i) {
    start[2 * i] = ' ';
    start[2 * i + 1] = attr;
  }
}

// Clips a BIOS rectangle to the screen; false when nothing is left.
bool Clip(uint8_t& top, uint8_t& left, uint8_t& bottom, uint8_t& right) {
  // Only the bottom and right edges are pulled in: rows 20 to 30 become 20 to 24 on a 25-row
  // screen. A top or left edge beyond the screen leaves an empty rectangle.
  int maxRow = Rows() - 1, maxCol = Columns() - 1;
  if (bottom > maxRow) bottom = static_cast<uint8_t>(maxRow);
  if (right > maxCol) right = static_cast<uint8_t>(maxCol);
  return top <= bottom && left <= right;
}

void Scroll(bool up, uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
            uint8_t right) {
  if (!IsTextMode(BiosByte(bios::kVideoMode)) || !Clip(top, left, bottom, right)) return;
  int height = bottom - top + 1, width = right - left + 1;
  // The page start and the row length, read once for the whole rectangle.
  const size_t pageStart = BiosWord(bios::kPageStart), columns = Columns();
  auto cell = [&](int row) {
    // The start of a row wraps round at the end of video memory.
    return g.memory + (pageStart + (row * columns + left) * 2) % kVideoMemorySize;
  };
  if (lines == 0 || lines >= height) {
    for (int r = top; r <= bottom; ++r) FillCells(cell(r), width, attr);
    return;
  }
  if (up) {
    // Top row first, so that no row is overwritten before it is copied. Rows 0 to 4 moved up by 2
    // copy 2 to 0, 3 to 1 and 4 to 2, then rows 3 and 4 are blanked.
    for (int r = top; r + lines <= bottom; ++r) std::memmove(cell(r), cell(r + lines), width * 2);
    for (int r = bottom - lines + 1; r <= bottom; ++r) FillCells(cell(r), width, attr);
  } else {
    // Bottom row first for the same reason: 4 takes 2, 3 takes 1, 2 takes 0, then rows 0 and 1 are
    // blanked. The row is a signed int, as r - lines can fall below 0.
    for (int r = bottom; r - lines >= top; --r) std::memmove(cell(r), cell(r - lines), width * 2);
    for (int r = top; r < top + lines; ++r) FillCells(cell(r), width, attr);
  }
}
// The CRT controller's index and data ports (3D4h/3D5h, 3B4h/3B5h).
uint8_t CrtcRead(uint16_t port) {
  // Only the last hex digit is looked at, so the colour and monochrome addresses reach the same
  // registers. The other connected ports read as FFh and ignore writes.
  if ((port & 0xF) == 0x4) return CrtcReadIndex();
  if ((port & 0xF) == 0x5) return CrtcReadData();
  return 0xFF;
}

void CrtcWrite(uint16_t port, uint8_t value) {
  if ((port & 0xF) == 0x4) CrtcWriteIndex(value);
  if ((port & 0xF) == 0x5) CrtcWriteData(value);
}

// Unpacks the registers, calls the public function and packs any results back. Functions not
// listed leave the registers unchanged.
void VideoInterrupt(Registers& r) {
  switch (r.ah()) {
    case 0x00:
      VideoSetMode(r.al());
      break;
    case 0x01:
      VideoSetCursorShape(r.ch(), r.cl());
      break;
    case 0x02:
      VideoSetCursorPosition(r.bh(), r.dh(), r.dl());
      break;
    case 0x03: {
      uint8_t row = 0, col = 0;
      VideoGetCursorPosition(r.bh(), row, col);
      r.dx = static_cast<uint16_t>(row << 8 | col);
      r.cx = BiosWord(bios::kCursorShape);
      break;
    }
    case 0x05:
      VideoSelectPage(r.al());
      break;
    case 0x06:
      VideoScrollUp(r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
      break;
    case 0x07:
      VideoScrollDown(r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
      break;
    case 0x0F: {
      uint8_t mode = 0, cols = 0, page = 0;
      VideoGetMode(mode, cols, page);
      // Columns go to AH and the mode to AL: 80 columns in mode 3 give 5003h.
      r.ax = static_cast<uint16_t>(cols << 8 | mode);
      r.set_bh(page);
      break;
    }
    case 0x10:
      if (r.al() == 0x03) VideoSetBlink(r.bl() != 0);
      break;
    case 0x11:
      if (r.al() == 0x12) VideoLoad8x8Font();
      break;
    case 0x12:
      if (r.bl() == 0x10) {
        uint8_t bl = r.bl(), bh = r.bh(), cl = r.cl();
        VideoEgaInformation(bl, bh, cl);
        r.set_bl(bl);
        r.set_bh(bh);
        // Only CL carries a result; CH keeps the caller's value.
        r.cx = (r.cx & 0xFF00) | cl;
      }
      break;
    case 0x1A:
      if (r.al() == 0x00) {
        uint8_t al = 0, bl = 0;
        VideoDisplayCombination(al, bl);
        r.set_al(al);
        r.set_bl(bl);
      }
      break;
    default:
      break;
  }
}
}  // namespace

uint8_t* VideoMemory() {
  return g.memory;
}

int ScreenColumns() {
  return Columns();
}
int ScreenRows() {
  return Rows();
}
bool IsTextMode() {
  return IsTextMode(BiosByte(bios::kVideoMode));
}

void VideoReset() {
  std::memset(g.crtc, 0, sizeof g.crtc);
  g.crtcIndex = 0;
  // Must follow the clearing above, since it sets the cursor shape registers.
  VideoSetMode(3);
  // The monochrome segment shows the same cells, as only one adapter is fitted.
  MapMemory(kVideoColour, kVideoMemorySize, g.memory);
  MapMemory(kVideoMono, kVideoMemorySize, g.memory);
  ConnectPorts(0x3D0, 8, CrtcRead, CrtcWrite);
  ConnectPorts(0x3B0, 8, CrtcRead, CrtcWrite);
  SetBiosService(0x10, VideoInterrupt);
}

void VideoSetMode(uint8_t mode) {
  if (mode == 0x13) {
    SetBiosByte(bios::kVideoMode, 0x13);
    SetBiosWord(bios::kColumns, 40);
    SetBiosByte(bios::kRowsMinusOne, 24);
    SetBiosWord(bios::kCharHeight, 8);
    // A page size of 0 makes VideoSelectPage refuse to change pages in graphics mode.
    SetBiosWord(bios::kPageSize, 0);
    SetBiosWord(bios::kCrtPort, 0x3D4);
    std::memset(g.memory, 0, sizeof g.memory);
  } else {
    if (mode != 7) mode = 3;  // every colour text mode is shown as 80-column text
    // A page of 80 * 25 * 2 = 4000 bytes fits in 1000h, so video memory holds eight of them.
    SetupTextMode(mode, 25, 16, 0x1000);
    // Fills all 16384 cells, not just the visible page.
    FillCells(g.memory, kVideoMemorySize / 2, 0x07);
  }
  SetBiosWord(bios::kPageStart, 0);
  SetBiosByte(bios::kActivePage, 0);
  for (int page = 0; page < 8; ++page) SetBiosWord(bios::kCursorPositions + 2 * page, 0);
  g.blink = true;
  VideoSetCursorShape(6, 7);
  SetCrtcCursorLocation(0);
  // Matches the page start of 0 written to the BIOS area above.
  g.crtc[12] = g.crtc[13] = 0;
}

void VideoLoad8x8Font() {
  uint8_t mode = BiosByte(bios::kVideoMode);
  // Does nothing in graphics or monochrome, so the screen is not cleared there.
  if (!IsTextMode(mode) || mode == 7) return;
  SetupTextMode(mode, 50, 8, 0x2000);
  FillCells(g.memory, kVideoMemorySize / 2, 0x07);
  // Comes after SetupTextMode, because selecting a page multiplies by the new page size.
  VideoSelectPage(0);
  VideoSetCursorShape(6, 7);
  VideoSetCursorPosition(0, 0, 0);
}

void VideoSetBlink(bool on) {
  g.blink = on;
}
bool VideoBlinkOn() {
  return g.blink;
}

void VideoScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                   uint8_t right) {
  Scroll(true, lines, attr, top, left, bottom, right);
}

void VideoScrollDown(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                     uint8_t right) {
  Scroll(false, lines, attr, top, left, bottom, right);
}

void VideoSetCursorShape(uint8_t start, uint8_t end) {
  SetBiosWord(bios::kCursorShape, static_cast<uint16_t>(start << 8 | end));
  // The hide bit stays in the register, where VideoDisplayState looks for it.
  g.crtc[10] = start;
  g.crtc[11] = end;
}

void VideoSetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
  page &= 7;
  SetBiosWord(bios::kCursorPositions + 2 * page, static_cast<uint16_t>(row << 8 | column));
  // A position on another page is only stored; the hardware cursor takes it up when that page is
  // selected.
  if (page == BiosByte(bios::kActivePage)) {
    // Halved from bytes to cells: with the page at 1000h, row 2, column 3 of 80 columns is cell
    // 2048 + 160 + 3 = 2211.
    uint16_t start = BiosWord(bios::kPageStart) / 2;
    SetCrtcCursorLocation(static_cast<uint16_t>(start + row * Columns() + column));
  }
}

void VideoGetCursorPosition(uint8_t page, uint8_t& row, uint8_t& column) {
  uint16_t pos = BiosWord(bios::kCursorPositions + 2 * (page & 7));
  row = pos >> 8;
  column = pos & 0xFF;
}

void VideoSelectPage(uint8_t page) {
  uint16_t size = BiosWord(bios::kPageSize);
  // Refuses pages that start beyond video memory: with a page size of 2000h, page 4 would start at
  // 32768.
  if (size == 0 || static_cast<uint32_t>(page) * size >= kVideoMemorySize) return;
  SetBiosByte(bios::kActivePage, page);
  uint16_t start = static_cast<uint16_t>(page * size);
  SetBiosWord(bios::kPageStart, start);
  g.crtc[12] = (start / 2) >> 8;
  g.crtc[13] = (start / 2) & 0xFF;
  uint8_t row = 0, col = 0;
  VideoGetCursorPosition(page, row, col);
  // Storing the same position again moves the hardware cursor into the new page. This needs the
  // active page and page start written above.
  VideoSetCursorPosition(page, row, col);
}

void VideoGetMode(uint8_t& mode, uint8_t& columns, uint8_t& page) {
  mode = BiosByte(bios::kVideoMode);
  columns = static_cast<uint8_t>(BiosWord(bios::kColumns));
  page = BiosByte(bios::kActivePage);
}

void VideoDisplayCombination(uint8_t& al, uint8_t& activeDisplay) {
  al = 0x1A;
  activeDisplay = BiosByte(bios::kVideoMode) == 7 ? 7 : 8;
}

void VideoEgaInformation(uint8_t& bl, uint8_t& bh, uint8_t& cl) {
  bl = 3;  // 256 KB of video memory
  bh = BiosByte(bios::kVideoMode) == 7 ? 1 : 0;
  cl = 9;  // switch setting of a colour display
}

DisplayState VideoDisplayState() {
  DisplayState s;
  s.mode = BiosByte(bios::kVideoMode);
  s.columns = Columns();
  s.rows = Rows();
  s.pageStart = static_cast<uint16_t>(((g.crtc[12] << 8) | g.crtc[13]) * 2);
  s.blink = g.blink;
  s.cursorStart = g.crtc[10];
  s.cursorEnd = g.crtc[11];
  s.cursorVisible = (g.crtc[10] & 0x20) == 0 && IsTextMode(s.mode);
  // Made relative to the page: cell 2211 with the page at byte 4096 gives 2211 - 2048 = 163, which
  // is row 2, column 3. A location outside the page hides the cursor.
  int location = ((g.crtc[14] << 8) | g.crtc[15]) - s.pageStart / 2;
  if (location < 0 || location >= s.columns * s.rows) s.cursorVisible = false;
  s.cursorRow = location >= 0 ? location / s.columns : 0;
  s.cursorColumn = location >= 0 ? location % s.columns : 0;
  return s;
}

void CrtcWriteIndex(uint8_t index) {
  // Kept to 0 to 31, so that the data port stays within the 32 registers.
  g.crtcIndex = index & 31;
}
void CrtcWriteData(uint8_t value) {
  g.crtc[g.crtcIndex] = value;
}
uint8_t CrtcReadIndex() {
  return g.crtcIndex;
}
uint8_t CrtcReadData() {
  return g.crtc[g.crtcIndex];
}
