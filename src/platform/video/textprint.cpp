/*
 * Prints by writing character and attribute pairs straight into video memory, with the screen and
 * page size read from the BIOS data area on each use. The print position, colour and active page
 * are kept here; the BIOS cursor is a copy, set after the printing is done. Positions count from 1
 * here and from 0 in the video calls.
 */
#include "platform/textprint.h"

#include "platform/keyboard.h"
#include "platform/lowmem.h"
#include "platform/machine/lowmem_internal.h"
#include "platform/video.h"

namespace {
struct TextState {
  int row = 1, column = 1;  // column may be columns + 1: a wrap is pending
  uint8_t attr = 0x07;
  int activePage = 0;
  bool cursorVisible = true;
};
TextState g;

int Cols() {
  return BiosWord(bios::kColumns);
}
int Rows() {
  return BiosByte(bios::kRowsMinusOne) + 1;
}

// With a page size of 4096 and 80 columns, page 1, row 2, column 3 lies at 4096 + (80 + 2) * 2 =
// 4260. The remainder keeps the offset inside video memory.
uint8_t* CellAt(int row, int column) {
  size_t offset = static_cast<size_t>(g.activePage) * BiosWord(bios::kPageSize) +
                  (static_cast<size_t>(row - 1) * Cols() + (column - 1)) * 2;
  return VideoMemory() + offset % kVideoMemorySize;
}

void ScrollActivePage() {
  int cols = Cols(), rows = Rows();
  // Goes from the top down, so that each row is read before it is overwritten.
  for (int r = 1; r < rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      uint8_t* to = CellAt(r, c);
      const uint8_t* from = CellAt(r + 1, c);
      to[0] = from[0];
      to[1] = from[1];
    }
  for (int c = 1; c <= cols; ++c) {
    uint8_t* cell = CellAt(rows, c);
    cell[0] = ' ';
    cell[1] = g.attr;
  }
}

void NewLine() {
  g.column = 1;
  if (g.row < Rows())
    ++g.row;
  else
    ScrollActivePage();
}

void PlaceHardwareCursor() {
  // With a wrap pending the column is 81 of 80; the hardware cursor then stays on column 80.
  int column = g.column > Cols() ? Cols() : g.column;
  VideoSetCursorPosition(static_cast<uint8_t>(g.activePage), static_cast<uint8_t>(g.row - 1),
                         static_cast<uint8_t>(column - 1));
}

void PutChar(uint8_t c) {
  // The wrap waits for the next character, so text that just fills the last row does not scroll
  // the screen yet.
  if (g.column > Cols()) NewLine();
  uint8_t* cell = CellAt(g.row, g.column);
  cell[0] = c;
  cell[1] = g.attr;
  ++g.column;
}
}  // namespace

void TextReset() {
  g = TextState{};
}

void TextLocate(int row, int column) {
  if (row >= 1) g.row = row > Rows() ? Rows() : row;
  if (column >= 1) g.column = column > Cols() ? Cols() : column;
  PlaceHardwareCursor();
}

void TextCursor(bool visible, int start, int stop) {
  g.cursorVisible = visible;
  uint16_t shape = BiosWord(bios::kCursorShape);
  uint8_t s = start >= 0 ? static_cast<uint8_t>(start) : (shape >> 8) & 0x1F;
  uint8_t e = stop >= 0 ? static_cast<uint8_t>(stop) : shape & 0x1F;
  VideoSetCursorShape(visible ? s : static_cast<uint8_t>(s | 0x20), e);
}

int TextRow() {
  return g.row;
}
int TextColumn() {
  return g.column > Cols() ? Cols() : g.column;
}

void TextColor(int foreground, int background) {
  // Foreground 30 on background 1 gives 80h + 10h + 0Eh = 9Eh: blinking, blue behind, colour 14 in
  // front.
  bool blink = (foreground & 16) != 0 || (background & 8) != 0;
  g.attr = static_cast<uint8_t>((blink ? 0x80 : 0) | ((background & 7) << 4) | (foreground & 15));
}

uint8_t TextAttribute() {
  return g.attr;
}

void TextPrint(const std::string& text) {
  for (unsigned char c : text) PutChar(c);
  PlaceHardwareCursor();
}

void TextPrintLine(const std::string& text) {
  for (unsigned char c : text) PutChar(c);
  // After exactly 80 characters the wrap is still pending, so this line end leaves no empty row.
  NewLine();
  PlaceHardwareCursor();
}

std::string FormatNumber(int32_t value) {
  // Widened before the sign change, as the lowest 32-bit value has no positive counterpart in 32
  // bits.
  std::string digits = std::to_string(value < 0 ? -static_cast<int64_t>(value) : value);
  return (value < 0 ? "-" : " ") + digits + " ";
}

void TextPrintNumber(int32_t value) {
  TextPrint(FormatNumber(value));
}

void TextCls() {
  int cols = Cols(), rows = Rows();
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      uint8_t* cell = CellAt(r, c);
      cell[0] = ' ';
      cell[1] = g.attr;
    }
  g.row = g.column = 1;
  PlaceHardwareCursor();
}

std::string TextLineInput() {
  std::string line;
  TextCursor(true);
  for (;;) {
    std::string key = WaitKey();
    if (key.empty() || key[0] == '\0') continue;
    uint8_t c = static_cast<uint8_t>(key[0]);
    if (c == 13) break;
    if (c == 8) {
      // Backspace cannot erase what stood before the input began.
      if (line.empty()) continue;
      line.pop_back();
      // From a pending wrap, column 81 steps back to 80, the last character typed. From column 1
      // the cursor goes to the end of the row above.
      if (g.column > 1) {
        --g.column;
      } else if (g.row > 1) {
        --g.row;
        g.column = Cols();
      }
      uint8_t* cell = CellAt(g.row, g.column);
      cell[0] = ' ';
      cell[1] = g.attr;
    } else if (c >= 32 && line.size() < 255) {
      // Once the line is full, further characters are neither stored nor echoed.
      line.push_back(static_cast<char>(c));
      PutChar(c);
    }
    PlaceHardwareCursor();
  }
  NewLine();
  PlaceHardwareCursor();
  return line;
}

uint8_t TextScreenChar(int row, int column) {
  if (row < 1 || row > Rows() || column < 1 || column > Cols()) return 0;
  return CellAt(row, column)[0];
}

void TextScreen(int mode, int activePage, int visualPage) {
  uint8_t current = BiosByte(bios::kVideoMode);
  // The mode is set only when it changes, because VideoSetMode clears the screen.
  if (mode == 13 && current != 0x13) {
    VideoSetMode(0x13);
  } else if (mode == 0 && current == 0x13) {
    VideoSetMode(3);
    g.row = g.column = 1;
  }
  if (mode == 0) {
    // Text is written to one page while another may be on display.
    g.activePage = activePage;
    VideoSelectPage(static_cast<uint8_t>(visualPage));
  }
}

void TextWidth(int columns, int rows) {
  (void)columns;  // 80 columns only
  VideoSetMode(3);
  if (rows >= 43) VideoLoad8x8Font();
  g.row = g.column = 1;
  g.activePage = 0;
  // VideoSetMode has made the cursor visible, so a hidden one must be hidden again.
  TextCursor(g.cursorVisible);
}

int TextRows() {
  return Rows();
}
