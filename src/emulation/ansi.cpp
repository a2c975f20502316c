#include "emulation/ansi.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "emulation/interpreter.h"
#include "emulation/music.h"
#include "platform/interrupts.h"
#include "platform/lowmem.h"
#include "platform/ports.h"
#include "platform/speaker.h"
#include "platform/timer.h"
#include "platform/video.h"

namespace {
constexpr uint8_t kEsc = 27;
constexpr uint32_t kVideoMask = kVideoMemorySize - 1;
static_assert((kVideoMemorySize & kVideoMask) == 0, "video memory wraps at a power of two");

enum class ParserState { kGround, kAfterEsc, kSequence };
enum class MusicState { kNone, kIntro, kText };
constexpr uint16_t kMouseInterrupt = 0x33, kShowPointer = 1, kHidePointer = 2;
// The CRT controller's cursor location registers.
constexpr uint8_t kCursorHigh = 14, kCursorLow = 15;
constexpr uint16_t kColourCrtPort = 0x3D4;
constexpr uint8_t kBlinkBit = 0x80, kBrightBit = 0x08;
constexpr uint8_t kColourMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kMaxParams = 10;

struct Ansi {
  int16_t col = 1, row = 1;
  int16_t left = 1, top = 1, right = 80, bottom = 25;
  int16_t savedCol = 1, savedRow = 1;
  uint8_t attr = 6;
  uint32_t writePos = 0;  // offset of the cursor's cell in video memory
  uint16_t rowStride = 160;
  uint32_t pageStart = 0;
  bool mono = false;  // mode 7: SGR colours are ignored
  uint16_t crtPort = kColourCrtPort;
  uint8_t* memory = VideoMemory();

  ParserState parser = ParserState::kGround;
  int16_t params[kMaxParams + 1] = {};
  int paramCount = 0;
  int16_t number = 0;
  bool digitSeen = false;

  MusicState music = MusicState::kNone;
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
  g.hooks.mouseHide ? g.hooks.mouseHide() : MouseDriverCall(kHidePointer);
}
void ShowPointer() {
  g.hooks.mouseShow ? g.hooks.mouseShow() : MouseDriverCall(kShowPointer);
}

void FlushCursor();

// An echo hook may show a window: the cursor is put in place first.
void Echo(uint8_t byte, const int16_t& capture, const int16_t& printer) {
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
  if (++g.row > g.bottom) {
    g.row = g.bottom;
    ScrollWindowUp();
  }
}

void InsertCell() {
  ChargeRepeat(WindowWidth());
  for (int c = g.right; c > g.col; --c) CopyCell(CellOffset(c, g.row), CellOffset(c - 1, g.row));
}

void WriteCell(uint8_t ch, const int16_t& capture, const int16_t& printer) {
  if (AvatarInsertMode()) InsertCell();
  ChargeRepeat(1);
  PutCell(g.writePos, ch, g.attr);
  g.writePos += 2;
  if (++g.col > g.right) {
    g.col = g.left;
    NextRow();
    MoveCursor();
  } else {
    g.locationPending = true;
  }
  Echo(ch, capture, printer);
}

void ReportCursor() {
  char reply[24];
  std::snprintf(reply, sizeof reply, "\x1b[%02d;%02dR", g.row, g.col);
  if (g.hooks.reply) g.hooks.reply(reply);
}

void ClearWindow() {
  ChargeRepeat(WindowCells());
  ScrollArea(ScrollDirection::kUp, g.top, g.left, g.bottom, g.right, 0, g.attr);
  g.col = g.left;
  g.row = g.top;
  MoveCursor();
}

void Ground(uint8_t byte, const int16_t& capture, const int16_t& printer);
void PutByte(uint8_t byte, const int16_t& capture, const int16_t& printer);

// --- CSI ---

void BeginCsi() {
  g.parser = ParserState::kSequence;
  g.paramCount = 0;
  g.number = 0;
  g.digitSeen = false;
  // Every parameter starts as 1; only the first two are ever read unstored.
  g.params[0] = g.params[1] = 1;
}

// Parameters beyond the tenth are read and discarded.
void StoreParam(int& count, int16_t& number, bool& digitSeen) {
  if (digitSeen && count < kMaxParams) g.params[count++] = number;
  number = 0;
  digitSeen = false;
}
void StoreParam() {
  StoreParam(g.paramCount, g.number, g.digitSeen);
}

// Takes digits (while the number is below 199) and separators from p on
// into the parameters; answers where it stopped.
const uint8_t* ReadCsiParameters(const uint8_t* p, const uint8_t* end) {
  int count = g.paramCount;
  int16_t number = g.number;
  bool digitSeen = g.digitSeen;
  for (; p < end; ++p) {
    unsigned digit = *p - static_cast<unsigned>('0');
    if (digit < 10 && number < 199) {
      number = static_cast<int16_t>(number * 10 + digit);
      digitSeen = true;
    } else if (*p == ';') {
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
  return g.params[0] == 0 ? 1 : g.params[0];
}

void SelectGraphicRendition() {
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

void CsiFinal(uint8_t byte, const int16_t& capture, const int16_t& printer) {
  g.parser = ParserState::kGround;
  switch (byte) {
    case 'H':
    case 'f': {
      StoreParam();
      int16_t col = static_cast<int16_t>((g.params[1] == 0 ? 1 : g.params[1]) + g.left - 1);
      g.row = std::min<int16_t>(static_cast<int16_t>(Amount() + g.top - 1), g.bottom);
      g.col = std::min(col, g.right);
      MoveCursor();
      break;
    }
    case 'A':
      StoreParam();
      g.row = std::max<int16_t>(static_cast<int16_t>(g.row - Amount()), g.top);
      MoveCursor();
      break;
    case 'B':
      StoreParam();
      g.row = std::min<int16_t>(static_cast<int16_t>(g.row + Amount()), g.bottom);
      MoveCursor();
      break;
    case 'C':
      StoreParam();
      g.col = std::min<int16_t>(static_cast<int16_t>(g.col + Amount()), g.right);
      MoveCursor();
      break;
    case 'D':
      StoreParam();
      g.col = std::max<int16_t>(static_cast<int16_t>(g.col - Amount()), g.left);
      MoveCursor();
      break;
    case 's':
      g.savedCol = g.col;
      g.savedRow = g.row;
      break;
    case 'u':
      g.col = g.savedCol;
      g.row = g.savedRow;
      MoveCursor();
      break;
    case 'J':
      ClearWindow();
      break;
    case 'K':
      ClearToEndOfLine();
      break;
    case 'm':
      StoreParam();
      SelectGraphicRendition();
      break;
    case 'n':
      ReportCursor();
      break;
    default:
      Ground(byte, capture, printer);
      break;
  }
}

// A byte of a CSI that is not a parameter byte.
void CsiOther(uint8_t byte, const int16_t& capture, const int16_t& printer) {
  if (byte >= '0' && byte <= '9') {  // the number is 199 or more already
    g.parser = ParserState::kGround;
    Ground(byte, capture, printer);
  } else if (byte == 'M') {
    g.music = MusicState::kIntro;
  } else {
    CsiFinal(byte, capture, printer);
  }
}

void Csi(uint8_t byte, const int16_t& capture, const int16_t& printer) {
  if (ReadCsiParameters(&byte, &byte + 1) == &byte) CsiOther(byte, capture, printer);
}

bool InCsiParameters() {
  return g.parser == ParserState::kSequence && g.music == MusicState::kNone && !AvatarPending();
}

// --- ANSI music ---

void Music(uint8_t byte, const int16_t& capture, const int16_t& printer) {
  if (g.music == MusicState::kIntro) {
    if (byte == 'F') {
      g.music = MusicState::kText;
      g.musicText.clear();
      return;
    }
    g.music = MusicState::kNone;
    g.parser = ParserState::kGround;
    Ground(byte, capture, printer);
    return;
  }
  // ESC, or a text that grew past the limit, abandons the music; the byte
  // is then taken as if no music had begun.
  bool abandoned = byte == kEsc || (byte != 14 && g.musicText.size() >= kAnsiMusicTextLimit);
  if (byte != 14 && !abandoned) {
    g.musicText.push_back(static_cast<char>(byte));
    return;
  }
  std::string text = std::move(g.musicText);
  g.musicText.clear();
  g.music = MusicState::kNone;
  g.parser = ParserState::kGround;
  if (abandoned) {
    Ground(byte, capture, printer);
  } else if (!InsideRepeat()) {
    FlushCursor();  // the screen as it stands while a tune plays
    PlayMusic(text);
  }
}

// --- the ground state ---

void Ground(uint8_t byte, const int16_t& capture, const int16_t& printer) {
  switch (byte) {
    case 22:
    case 25:
      AvatarBegin(byte);
      break;
    case 12:
      g.attr = 3;
      ClearWindow();
      break;
    case kEsc:
      g.parser = ParserState::kAfterEsc;
      break;
    case 13:
      Echo(byte, capture, printer);
      g.col = g.left;
      MoveCursor();
      break;
    case 10:
      NextRow();
      MoveCursor();
      break;
    case 8:
      if (g.col > g.left) {
        ChargeRepeat(1);
        --g.col;
        PutCell(CellOffset(g.col, g.row), ' ', g.attr);
        MoveCursor();
      }
      break;
    case 9:
      g.col = std::min<int16_t>(static_cast<int16_t>(g.col / 8 * 8 + 8), g.right);
      MoveCursor();
      break;
    case 7:
      // A flood of bells never waits for the speaker: a bell that finds
      // the queue full is dropped, so the queue stays bounded.
      ChargeRepeat(1);
      if (SpeakerPending() < 2 * kMusicQueueNotes) SpeakerBeep(3140, 1.25 / kTicksPerSecond);
      break;
    default:
      WriteCell(byte, capture, printer);
      break;
  }
}
void PutByte(uint8_t byte, const int16_t& captureFlag, const int16_t& printerFlag) {
  switch (g.parser) {
    case ParserState::kGround:
      Ground(byte, captureFlag, printerFlag);
      return;
    case ParserState::kAfterEsc:
      if (byte == '[') {
        BeginCsi();
        return;
      }
      g.parser = ParserState::kGround;
      Ground(byte, captureFlag, printerFlag);
      return;
    case ParserState::kSequence:
      if (g.music != MusicState::kNone)
        Music(byte, captureFlag, printerFlag);
      else if (AvatarPending())
        AvatarTake(byte, captureFlag, printerFlag);
      else
        Csi(byte, captureFlag, printerFlag);
      return;
  }
}

// Bytes that the ground state writes as characters.
constexpr auto kPlain = [] {
  std::array<bool, 256> plain{};
  plain.fill(true);
  for (int control : {7, 8, 9, 10, 12, 13, 22, 25, int{kEsc}}) plain[control] = false;
  return plain;
}();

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
  } while (p < end && kPlain[*p]);
  g.writePos = pos;
  g.col = static_cast<int16_t>(col);
  g.locationPending = true;
  return p;
}
}  // namespace

void AnsiInit() {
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
  AnsiPlaceCursor();
}

void AnsiPlaceCursor() {
  g.placePending = g.locationPending = false;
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
  while (p < end) {
    if (g.parser == ParserState::kGround && kPlain[*p] && !mayEcho && !AvatarInsertMode()) {
      p = WritePlainRun(p, end);
      continue;
    }
    if (g.parser == ParserState::kGround && *p == kEsc) {
      Ground(*p++, captureFlag, printerFlag);
      if (p == end || *p != '[') continue;
      // A whole CSI at once, the common case.
      BeginCsi();
      p = ReadCsiParameters(p + 1, end);
      if (p < end) CsiOther(*p++, captureFlag, printerFlag);
    } else if (g.parser == ParserState::kAfterEsc && *p == '[') {
      BeginCsi();
      ++p;
    } else if (InCsiParameters()) {
      p = ReadCsiParameters(p, end);
      if (p < end) CsiOther(*p++, captureFlag, printerFlag);
    } else {
      PutByte(*p++, captureFlag, printerFlag);
    }
  }
  FlushCursor();
}

void AnsiEndSequence() {
  g.parser = ParserState::kGround;
  g.music = MusicState::kNone;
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
  PutByte(byte, capture, printer);
}

void GroundByte(uint8_t byte, const int16_t& capture, const int16_t& printer) {
  Ground(byte, capture, printer);
}

void SetInSequence(bool inSequence) {
  g.parser = inSequence ? ParserState::kSequence : ParserState::kGround;
}

size_t WindowCells() {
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
  PutCell(CellOffset(g.col, g.row), ch, g.attr);
  if (++g.col > g.right) {
    g.col = g.left;
    NextRow();
  }
}

void ClearToEndOfLine() {
  ChargeRepeat(static_cast<size_t>(g.right) - static_cast<size_t>(g.col) + 1);
  uint32_t offset = CellOffset(g.col, g.row);
  for (int c = g.col; c <= g.right; ++c, offset += 2) PutCell(offset, ' ', g.attr);
}

void DeleteCell() {
  ChargeRepeat(WindowWidth());
  for (int c = g.col; c < g.right; ++c) CopyCell(CellOffset(c, g.row), CellOffset(c + 1, g.row));
  PutCell(CellOffset(g.right, g.row), ' ', g.attr);
}

void ScrollArea(ScrollDirection direction, int top, int left, int bottom, int right, uint8_t lines,
                uint8_t attr) {
  HidePointer();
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
