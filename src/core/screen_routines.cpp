/*
 * Helpers for the keyboard, the text cursor, boxes and screen copies. The save routines copy one
 * page of video memory, either to the page behind it or to a caller's buffer, and the restore
 * routines copy it back, so a save must come first.
 */
#include "core/screen_routines.h"

#include <algorithm>
#include <cstring>

#include "emulation/ansi.h"
#include "platform/keyboard.h"
#include "platform/lowmem.h"
#include "platform/textprint.h"
#include "platform/video.h"

void FlushKeyboard() {
  while (!InKey().empty()) {
  }
}

void ParkCursor() {
  TextLocate(1, 1);
  TextCursor(false);
  AnsiPlaceCursor();
  // Hidden a second time because placing the terminal cursor can show it again.
  TextCursor(false);
}

void CentreText(std::string& text, int width) {
  int spare = width - static_cast<int>(text.size());
  if (spare <= 0) return;
  int blanks = spare / 2;
  // Spare 3 gives 1.5, so 1 becomes 2; spare 5 gives 2.5 and stays at 2.
  if (spare % 2 == 1 && blanks % 2 == 1) ++blanks;  // a half goes to the even neighbour
  if (blanks > 0) text.insert(0, static_cast<size_t>(blanks), ' ');
}

void DrawButtonBox(int top, int left, int bottom, int right, int foreground, int background) {
  TextColor(foreground, background);
  int width = right - left + 1;
  for (int row = top; row <= bottom; ++row) {
    TextLocate(row, left);
    TextPrint(std::string(static_cast<size_t>(width), ' '));
  }
  // One short of the full width: with the left corner it fills the row, and the right corner then
  // overwrites the last cell.
  std::string across(static_cast<size_t>(right - left), '\xCD');
  TextLocate(top, left);
  TextPrint("\xC9" + across);
  TextLocate(top, right);
  TextPrint("\xBB");
  for (int row = top + 1; row < bottom; ++row) {
    TextLocate(row, left);
    TextPrint("\xBA");
    TextLocate(row, right);
    TextPrint("\xBA");
  }
  TextLocate(bottom, left);
  TextPrint("\xC8" + across);
  TextLocate(bottom, right);
  TextPrint("\xBC");
}

namespace {
size_t PageBytes() {
  return PeekWord(bios::kSegment, bios::kPageSize);
}
}  // namespace

void SaveScreen() {
  uint8_t* video = VideoMemory();
  // There is one such copy, so a second save before the restore replaces the first.
  std::memcpy(video + PageBytes(), video, PageBytes());
}

void RestoreScreen() {
  uint8_t* video = VideoMemory();
  std::memcpy(video, video + PageBytes(), PageBytes());
}

void SaveScreenTo(std::vector<uint8_t>& area) {
  const uint8_t* video = VideoMemory();
  area.assign(video, video + PageBytes());
}

void RestoreScreenFrom(const std::vector<uint8_t>& area) {
  // The smaller size wins, so neither the buffer nor the page is overrun if the page size has
  // changed since the save.
  std::memcpy(VideoMemory(), area.data(), std::min(area.size(), PageBytes()));
}
