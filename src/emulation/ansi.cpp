#include "emulation/ansi.h"

#include <algorithm>
#include <cstdio>

#include "emulation/interpreter.h"
#include "emulation/music.h"
#include "emulation/parser_table.h"
#include "platform/interrupts.h"
#include "platform/lowmem.h"
#include "platform/ports.h"
#include "platform/speaker.h"
#include "platform/timer.h"
#include "platform/video.h"

namespace {
using parser::Action;
using parser::State;
// Masking an offset with this wraps it inside video memory, so no cell write can leave the buffer.
constexpr uint32_t kVideoMask = kVideoMemorySize - 1;
static_assert((kVideoMemorySize & kVideoMask) == 0, "video memory wraps at a power of two");

constexpr uint16_t kMouseInterrupt = 0x33, kShowPointer = 1, kHidePointer = 2;
// The CRT controller's cursor location registers.
constexpr uint8_t kCursorHigh = 14, kCursorLow = 15;
constexpr uint16_t kColourCrtPort = 0x3D4;
constexpr uint8_t kBlinkBit = 0x80, kBrightBit = 0x08;
// SGR numbers colours with red as bit 0 and blue as bit 2, while the attribute byte has them the
// other way round: 31 gives index 1, which maps to 4, red.
constexpr uint8_t kColourMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kMaxParams = 10;

struct Ansi {
  int16_t col = 1, row = 1;
  // Window edges are inclusive screen coordinates counted from 1, and the cursor is kept within
  // them between bytes.
  int16_t left = 1, top = 1, right = 80, bottom = 25;
  int16_t savedCol = 1, savedRow = 1;
  uint8_t attr = 6;
  uint32_t writePos = 0;  // offset of the cursor's cell in video memory
  uint16_t rowStride = 160;
  uint32_t pageStart = 0;
  bool mono = false;  // mode 7: SGR colours are ignored
  uint16_t crtPort = kColourCrtPort;
  uint8_t* memory = VideoMemory();

  State state = State::kGround;
  int16_t params[kMaxParams + 1] = {};
  int paramCount = 0;
  int16_t number = 0;
  bool digitSeen = false;

  std::string musicText;

  // The hardware cursor lags behind within one call: a full placement or
  // only the location registers are still to be done (FlushCursor).
  bool placePending = false;
  bool locationPending = false;

  // The calls into the layers above; they outlast AnsiInit.
  struct Hooks {
    AnsiEchoHook captureEcho = nullptr, printerEcho = nullptr;
    AnsiReplyHook reply = nullptr;
    AnsiPointerHook mouseHide = nullptr, mouseShow = nullptr;
  } hooks;
};
Ansi g;

void MouseDriverCall(uint16_t function) {
  Registers r;
  r.ax = function;
  CallInterrupt(kMouseInterrupt, r, r);
}
void HidePointer() {
  // A hook replaces the driver call entirely, so whoever sets one hook should set the other, or
  // hiding and showing go to different counters.
  g.hooks.mouseHide ? g.hooks.mouseHide() : MouseDriverCall(kHidePointer);
}
void ShowPointer() {
  g.hooks.mouseShow ? g.hooks.mouseShow() : MouseDriverCall(kShowPointer);
}

void FlushCursor();

// An echo hook may show a window: the cursor is put in place first.
void Echo(uint8_t byte, const int16_t& capture, const int16_t& printer) {
  // The flags are references, so a change made by the capture hook to the printer flag is already
  // seen by the second test.
  if (capture == 1 && g.hooks.captureEcho) {
    FlushCursor();
    g.hooks.captureEcho(byte);
  }
  if (printer == 1 && g.hooks.printerEcho) {
    FlushCursor();
    g.hooks.printerEcho(byte);
  }
}

// --- cells and cursor ---

uint32_t CellOffset(int col, int row) {
  // Two bytes a cell, both coordinates from 1: with a stride of 160 and page start 0, column 3 of
  // row 2 is 160 + 4 = 164.
  return static_cast<uint32_t>((row - 1) * g.rowStride + (col - 1) * 2) + g.pageStart;
}

void PutCell(uint32_t offset, uint8_t ch, uint8_t attr) {
  g.memory[offset & kVideoMask] = ch;
  g.memory[(offset + 1) & kVideoMask] = attr;
}

void CopyCell(uint32_t to, uint32_t from) {
  g.memory[to & kVideoMask] = g.memory[from & kVideoMask];
  g.memory[(to + 1) & kVideoMask] = g.memory[(from + 1) & kVideoMask];
}

void LoadCursorLocation() {
  // The controller counts cells, not bytes: offset 162 is location 81 (51h), sent as the words
  // 000Eh and 510Fh, with the register index in the low byte.
  uint16_t location = static_cast<uint16_t>((g.writePos & kVideoMask) / 2);
  // Index and data in one word each, as OUT DX,AX writes them.
  OutPortWord(g.crtPort, static_cast<uint16_t>((location & 0xFF00) | kCursorHigh));
  OutPortWord(g.crtPort, static_cast<uint16_t>((location & 0xFF) << 8 | kCursorLow));
}

// The cursor moved: the write position follows at once, the hardware
// cursor when the call ends (or before anything that may show the screen).
void MoveCursor() {
  g.writePos = CellOffset(g.col, g.row);
  g.placePending = true;
}

void FlushCursor() {
  // A full placement loads the location too and clears both flags, so one branch is enough.
  if (g.placePending)
    AnsiPlaceCursor();
  else if (g.locationPending)
    LoadCursorLocation();
  g.locationPending = false;
}

size_t WindowWidth() {
  return static_cast<size_t>(g.right) - static_cast<size_t>(g.left) + 1;
}

void ScrollWindowUp() {
  ChargeRepeat(WindowWidth());
  ScrollArea(ScrollDirection::kUp, g.top, g.left, g.bottom, g.right, 1, g.attr);
}

// Row + 1; at the bottom the window scrolls and the row stays.
void NextRow() {
  // Changes only the row, not the write position; callers follow with MoveCursor or MoveCursorTo.
  if (++g.row > g.bottom) {
    g.row = g.bottom;
    ScrollWindowUp();
  }
}

void InsertCell() {
  ChargeRepeat(WindowWidth());
  // Runs from the right edge leftwards so that each cell is copied before it is overwritten; the
  // cell in the last column is lost and the cursor's cell is left for the new character.
  for (int c = g.right; c > g.col; --c) CopyCell(CellOffset(c, g.row), CellOffset(c - 1, g.row));
}

void WriteCell(uint8_t ch, const int16_t& capture, const int16_t& printer) {
  if (AvatarInsertMode()) InsertCell();
  ChargeRepeat(1);
  PutCell(g.writePos, ch, g.attr);
  // Inside a row the next cell is simply two bytes on, so only the location registers need
  // loading; a wrap needs the whole offset worked out again through MoveCursor.
  g.writePos += 2;
  if (++g.col > g.right) {
    g.col = g.left;
    NextRow();
    MoveCursor();
  } else {
    g.locationPending = true;
  }
  // Comes last so that a hook that shows a window finds the character drawn and the cursor past
  // it.
  Echo(ch, capture, printer);
}

// Out of line, as the rare actions are (see Act).
[[gnu::noinline]] void ReportCursor() {
  char reply[24];
  std::snprintf(reply, sizeof reply, "\x1b[%02d;%02dR", g.row, g.col);
  if (g.hooks.reply) g.hooks.reply(reply);
}

void ClearWindow() {
  ChargeRepeat(WindowCells());
  // A scroll by 0 lines blanks the whole area with the attribute, as the video BIOS defines it.
  ScrollArea(ScrollDirection::kUp, g.top, g.left, g.bottom, g.right, 0, g.attr);
  g.col = g.left;
  g.row = g.top;
  MoveCursor();
}

void Step(uint8_t byte, const int16_t& capture, const int16_t& printer);

// A sequence is dropped: the byte is taken as in the ground state.
void GroundAgain(uint8_t byte, const int16_t& capture, const int16_t& printer) {
  g.state = State::kGround;
  Step(byte, capture, printer);
}

// --- the ground state's controls ---

void Bell() {
  // A flood of bells never waits for the speaker: a bell that finds the
  // queue full is dropped, so the queue stays bounded.
  ChargeRepeat(1);
  if (SpeakerPending() < 2 * kMusicQueueNotes) SpeakerBeep(3140, 1.25 / kTicksPerSecond);
}

void Backspace() {
  if (g.col > g.left) {
    ChargeRepeat(1);
    --g.col;
    PutCell(CellOffset(g.col, g.row), ' ', g.attr);
    MoveCursor();
  }
}

void Tab() {
  g.col = std::min<int16_t>(static_cast<int16_t>(g.col / 8 * 8 + 8), g.right);
  MoveCursor();
}

void CarriageReturn(const int16_t& capture, const int16_t& printer) {
  Echo('\r', capture, printer);
  g.col = g.left;
  MoveCursor();
}

// --- CSI ---

void BeginCsi() {
  g.paramCount = 0;
  g.number = 0;
  g.digitSeen = false;
  // Every parameter starts as 1; only the first two are ever read unstored.
  g.params[0] = g.params[1] = 1;
}

static_assert(
    [] {
      for (int byte = 0; byte < 256; ++byte)
        if (parser::kCsiDigitBytes[byte] != (byte >= '0' && byte <= '9')) return false;
      return true;
    }(),
    "a CSI digit is a decimal digit");

// A digit of the number being read; false when the number is 199 or more
// already, which ends the sequence.
bool TakeDigit(uint8_t byte, int16_t& number, bool& digitSeen) {
  if (number >= 199) return false;
  number = static_cast<int16_t>(number * 10 + (byte - '0'));
  digitSeen = true;
  return true;
}

// Parameters beyond the tenth are read and discarded.
void StoreParam(int& count, int16_t& number, bool& digitSeen) {
  // A separator without digits before it stores nothing and does not advance the count.
  if (digitSeen && count < kMaxParams) g.params[count++] = number;
  number = 0;
  digitSeen = false;
}
void StoreParam() {
  StoreParam(g.paramCount, g.number, g.digitSeen);
}

// The digits and separators from p on, as the CSI state's transitions take
// them one by one, into the parameters; answers where it stopped: at the
// first other byte, or a digit that ends the sequence.
const uint8_t* ReadCsiParameters(const uint8_t* p, const uint8_t* end) {
  int count = g.paramCount;
  int16_t number = g.number;
  bool digitSeen = g.digitSeen;
  for (; p < end; ++p) {
    if (parser::kCsiDigitBytes[*p]) {
      if (!TakeDigit(*p, number, digitSeen)) break;
    } else if (parser::kCsiSeparatorBytes[*p]) {
      StoreParam(count, number, digitSeen);
    } else {
      break;
    }
  }
  g.paramCount = count;
  g.number = number;
  g.digitSeen = digitSeen;
  return p;
}

int16_t Amount() {
  // An explicit 0 counts as 1, and a missing parameter is already 1 from BeginCsi, so a plain
  // ESC[A moves one row.
  return g.params[0] == 0 ? 1 : g.params[0];
}

void CursorPosition() {
  StoreParam();
  int16_t col = static_cast<int16_t>((g.params[1] == 0 ? 1 : g.params[1]) + g.left - 1);
  g.row = std::min<int16_t>(static_cast<int16_t>(Amount() + g.top - 1), g.bottom);
  g.col = std::min(col, g.right);
  MoveCursor();
}

// The row or column moved by the first parameter back (step -1) or on
// (step 1), not past the window's edge.
void CursorMove(int16_t& coordinate, int step, int16_t edge) {
  StoreParam();
  auto moved = static_cast<int16_t>(coordinate + step * Amount());
  coordinate = step < 0 ? std::max(moved, edge) : std::min(moved, edge);
  MoveCursor();
}

void SelectGraphicRendition() {
  StoreParam();
  if (g.paramCount == 0) g.params[g.paramCount++] = 0;
  for (int i = 0; i < g.paramCount; ++i) {
    int p = g.params[i];
    if (p == 0) {
      g.attr = 7;
    } else if (p == 1) {
      g.attr |= kBrightBit;
    } else if (p == 5) {
      g.attr |= kBlinkBit;
    } else if (p == 7) {
      g.attr =
          static_cast<uint8_t>((g.attr & 0x88) | ((g.attr & 0x07) << 4) | ((g.attr >> 4) & 0x07));
    } else if (p >= 30 && p <= 37 && !g.mono) {
      g.attr = static_cast<uint8_t>((g.attr & ~0x07) | kColourMap[p - 30]);
    } else if (p >= 40 && p <= 47 && !g.mono) {
      g.attr = static_cast<uint8_t>((g.attr & ~0x70) | (kColourMap[p - 40] << 4));
    }
  }
}

// --- ANSI music ---

[[gnu::noinline]] void MusicCollect(uint8_t byte, const int16_t& capture, const int16_t& printer) {
  if (g.musicText.size() < kAnsiMusicTextLimit) {
    g.musicText.push_back(static_cast<char>(byte));
    return;
  }
  // A text that grew past the limit is abandoned, as by ESC.
  g.musicText.clear();
  GroundAgain(byte, capture, printer);
}

[[gnu::noinline]] void MusicPlay() {
  std::string text = std::move(g.musicText);
  g.musicText.clear();
  if (InsideRepeat()) return;
  FlushCursor();  // the screen as it stands while a tune plays
  PlayMusic(text);
}

// --- the table's step ---

// What a byte's transition does once the parser is in the next state; the
// action may choose another (see parser_table.h). Inlined into the loop of
// AnsiWriteString, where a step then costs no call; the rare actions that
// do much (a tune, a reply, AVATAR's repeats) stay out of line, so that
// neither Step nor that loop pays for their frames.
[[gnu::always_inline]] inline void Act(Action action, uint8_t byte, const int16_t& capture,
                                       const int16_t& printer) {
  switch (action) {
    case Action::kNone:
      return;
    case Action::kPrint:
      WriteCell(byte, capture, printer);
      return;
    case Action::kBell:
      Bell();
      return;
    case Action::kBackspace:
      Backspace();
      return;
    case Action::kTab:
      Tab();
      return;
    case Action::kLineFeed:
      NextRow();
      MoveCursor();
      return;
    case Action::kFormFeed:
      g.attr = 3;
      ClearWindow();
      return;
    case Action::kCarriageReturn:
      CarriageReturn(capture, printer);
      return;
    case Action::kRepeatBegin:
      AvatarBeginRepeat();
      return;
    case Action::kGroundAgain:
      GroundAgain(byte, capture, printer);
      return;
    case Action::kCsiBegin:
      BeginCsi();
      return;
    case Action::kCsiDigit:
      if (!TakeDigit(byte, g.number, g.digitSeen)) GroundAgain(byte, capture, printer);
      return;
    case Action::kCsiSeparator:
      StoreParam();
      return;
    case Action::kCursorPosition:
      CursorPosition();
      return;
    case Action::kCursorUp:
      CursorMove(g.row, -1, g.top);
      return;
    case Action::kCursorDown:
      CursorMove(g.row, 1, g.bottom);
      return;
    case Action::kCursorForward:
      CursorMove(g.col, 1, g.right);
      return;
    case Action::kCursorBack:
      CursorMove(g.col, -1, g.left);
      return;
    case Action::kSaveCursor:
      g.savedCol = g.col;
      g.savedRow = g.row;
      return;
    case Action::kRestoreCursor:
      g.col = g.savedCol;
      g.row = g.savedRow;
      MoveCursor();
      return;
    case Action::kEraseWindow:
      ClearWindow();
      return;
    case Action::kEraseLine:
      ClearToEndOfLine();
      return;
    case Action::kGraphicRendition:
      SelectGraphicRendition();
      return;
    case Action::kReportCursor:
      ReportCursor();
      return;
    case Action::kAvatarCode:
      if (AvatarCode(byte, capture, printer)) g.state = State::kAvatarArguments;
      return;
    case Action::kAvatarArgument:
      if (AvatarArgument(byte)) g.state = State::kAvatarArguments;
      return;
    case Action::kMusicBegin:
      g.musicText.clear();
      return;
    case Action::kMusicCollect:
      MusicCollect(byte, capture, printer);
      return;
    case Action::kMusicPlay:
      MusicPlay();
      return;
    case Action::kMusicAbandon:
      g.musicText.clear();
      GroundAgain(byte, capture, printer);
      return;
  }
}

// One byte: the state's transition, then its action.
void Step(uint8_t byte, const int16_t& capture, const int16_t& printer) {
  const parser::Outcome outcome = parser::TableOf(g.state)[byte];
  g.state = outcome.next;
  Act(outcome.action, byte, capture, printer);
}

// The common case, characters with no echo and no insert mode, written
// straight on along the row; answers where the run ended.
const uint8_t* WritePlainRun(const uint8_t* p, const uint8_t* end) {
  uint8_t* memory = g.memory;
  const uint8_t attr = g.attr;
  uint32_t pos = g.writePos;
  int col = g.col;
  const int right = g.right;
  do {
    memory[pos & kVideoMask] = *p++;
    memory[(pos + 1) & kVideoMask] = attr;
    pos += 2;
    if (++col > right) {
      g.col = g.left;
      NextRow();
      MoveCursor();
      return p;
    }
  } while (p < end && parser::kPrintBytes[*p]);
  g.writePos = pos;
  g.col = static_cast<int16_t>(col);
  g.locationPending = true;
  return p;
}
}  // namespace

void AnsiInit() {
  // Assigning a fresh Ansi clears every field, so the hooks are carried across by hand.
  Ansi::Hooks hooks = g.hooks;
  g = Ansi{};
  g.hooks = hooks;
  AvatarReset();
  uint8_t mode = 0, columns = 0, page = 0;
  VideoGetMode(mode, columns, page);
  // The monochrome adapter's cells at B000h and the colour one's at B800h
  // are the same video memory here.
  g.mono = mode == 7;
  g.crtPort = PeekWord(bios::kSegment, bios::kCrtPort);
  AnsiSetWindow(-1, -1, 0, 0, 0);
}

void AnsiSetWindow(int16_t page, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  // The BIOS data area gives the displayed page's start; another page starts at its number times
  // the page size. Page start and cursor are reset even when the window itself is refused.
  uint32_t start = page == -1 ? PeekWord(bios::kSegment, bios::kPageStart)
                              : static_cast<uint32_t>(static_cast<uint16_t>(page)) *
                                    PeekWord(bios::kSegment, bios::kPageSize);
  g.pageStart = start & kVideoMask;
  int columns = ScreenColumns(), rows = ScreenRows();
  if (left == -1) {
    g.left = 1;
    g.top = 1;
    g.right = static_cast<int16_t>(columns);
    g.bottom = static_cast<int16_t>(rows);
    // Set from the full screen width only: a narrower window keeps this stride, because its rows
    // are still whole screen rows apart.
    g.rowStride = static_cast<uint16_t>(2 * columns);
  } else if (left >= 1 && top >= 1 && right >= left && bottom >= top && right <= columns &&
             bottom <= rows) {
    g.left = left;
    g.top = top;
    g.right = right;
    g.bottom = bottom;
  }
  g.col = g.savedCol = g.left;
  g.row = g.savedRow = g.top;
  AnsiPlaceCursor();
}

void AnsiClearWindow() {
  ClearWindow();
  // Called outside AnsiWriteString, so no flush follows and the hardware cursor has to be placed
  // here.
  AnsiPlaceCursor();
}

void AnsiPlaceCursor() {
  g.placePending = g.locationPending = false;
  // The pointer is hidden while the cursor is changed, and each hide is paired with a show.
  HidePointer();
  VideoSetCursorShape(12, 13);
  g.writePos = CellOffset(g.col, g.row);
  LoadCursorLocation();
  ShowPointer();
}

void AnsiWriteString(const std::string& text, const int16_t& captureFlag,
                     const int16_t& printerFlag) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* end = p + text.size();
  // Echo is off for the whole text or needs the byte-by-byte way.
  const bool mayEcho = captureFlag == 1 || printerFlag == 1;
  // Step by step, but that runs of text and of CSI parameters go at once.
  // The state is kept here and given to the actions, which may change it.
  State state = g.state;
  while (p < end) {
    if (state == State::kGround) {
      if (parser::kPrintBytes[*p] && !mayEcho && !AvatarInsertMode()) {
        p = WritePlainRun(p, end);
        continue;
      }
    } else if (state == State::kCsi) {
      p = ReadCsiParameters(p, end);
      if (p == end) break;
    }
    const uint8_t byte = *p++;
    const parser::Outcome outcome = parser::TableOf(state)[byte];
    state = outcome.next;
    // ESC and ESC [, the most common steps, before the jump to any action.
    if (outcome.action == Action::kNone) continue;
    if (outcome.action == Action::kCsiBegin) {
      BeginCsi();
      continue;
    }
    g.state = state;
    Act(outcome.action, byte, captureFlag, printerFlag);
    state = g.state;
  }
  g.state = state;
  FlushCursor();
}

void AnsiEndSequence() {
  g.state = State::kGround;
  g.musicText.clear();
  AvatarReset();
  MusicStop();
}

bool AnsiTunePlaying() {
  return MusicPlaying();
}

void AnsiEndTune() {
  MusicStop();
}

void AnsiSetEchoHooks(AnsiEchoHook captureEcho, AnsiEchoHook printerEcho) {
  g.hooks.captureEcho = captureEcho;
  g.hooks.printerEcho = printerEcho;
}

void AnsiSetReplyHook(AnsiReplyHook reply) {
  g.hooks.reply = reply;
}

void AnsiSetPointerHooks(AnsiPointerHook mouseHide, AnsiPointerHook mouseShow) {
  g.hooks.mouseHide = mouseHide;
  g.hooks.mouseShow = mouseShow;
}

// --- for the AVATAR part (interpreter.h) ---

void InterpretByte(uint8_t byte, const int16_t& capture, const int16_t& printer) {
  Step(byte, capture, printer);
}

void GroundByte(uint8_t byte, const int16_t& capture, const int16_t& printer) {
  GroundAgain(byte, capture, printer);
}

parser::State ParserState() {
  return g.state;
}

size_t WindowCells() {
  // Also the unit of the repeat budget: an 80 by 25 window has 2000 cells, so 8 screens allow
  // 16000.
  return WindowWidth() * static_cast<size_t>(g.bottom - g.top + 1);
}

void ClampToWindow(int16_t& col, int16_t& row) {
  col = std::clamp(col, g.left, g.right);
  row = std::clamp(row, g.top, g.bottom);
}

void SetAttribute(uint8_t attr) {
  g.attr = attr;
}

void MoveCursorTo(int16_t col, int16_t row) {
  ClampToWindow(col, row);
  g.col = col;
  g.row = row;
  MoveCursor();
}

void PutCellAt(int col, int row, uint8_t ch, uint8_t attr) {
  PutCell(CellOffset(col, row), ch, attr);
}

void PutAndAdvance(uint8_t ch) {
  // Uses the cursor's own offset, since the write position is not kept up during a repeat; the
  // AVATAR code ends with MoveCursorTo, which brings it back in step.
  PutCell(CellOffset(g.col, g.row), ch, g.attr);
  if (++g.col > g.right) {
    g.col = g.left;
    NextRow();
  }
}

void ClearToEndOfLine() {
  // The cursor's cell is included: at column 71 of a window ending at 80, 10 cells are charged and
  // blanked.
  ChargeRepeat(static_cast<size_t>(g.right) - static_cast<size_t>(g.col) + 1);
  uint32_t offset = CellOffset(g.col, g.row);
  for (int c = g.col; c <= g.right; ++c, offset += 2) PutCell(offset, ' ', g.attr);
}

void DeleteCell() {
  ChargeRepeat(WindowWidth());
  // Runs left to right, the opposite of InsertCell, because the cells move left and each source
  // must still be intact when it is read.
  for (int c = g.col; c < g.right; ++c) CopyCell(CellOffset(c, g.row), CellOffset(c + 1, g.row));
  PutCell(CellOffset(g.right, g.row), ' ', g.attr);
}

void ScrollArea(ScrollDirection direction, int top, int left, int bottom, int right, uint8_t lines,
                uint8_t attr) {
  HidePointer();
  // The video calls count rows and columns from 0, the window from 1.
  auto t = static_cast<uint8_t>(top - 1), l = static_cast<uint8_t>(left - 1);
  auto b = static_cast<uint8_t>(bottom - 1), r = static_cast<uint8_t>(right - 1);
  if (direction == ScrollDirection::kUp)
    VideoScrollUp(lines, attr, t, l, b, r);
  else
    VideoScrollDown(lines, attr, t, l, b, r);
  ShowPointer();
}

int16_t AnsiCursorColumn() {
  return g.col;
}
int16_t AnsiCursorRow() {
  return g.row;
}
uint8_t AnsiAttribute() {
  return g.attr;
}
