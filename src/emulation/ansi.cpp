#include "emulation/ansi.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>

#include "emulation/music.h"
#include "platform/interrupts.h"
#include "platform/lowmem.h"
#include "platform/ports.h"
#include "platform/speaker.h"
#include "platform/timer.h"
#include "platform/video.h"
#include "serial/com.h"

namespace {
constexpr uint8_t kEsc = 27;
constexpr uint32_t kVideoMask = kVideoMemorySize - 1;
static_assert((kVideoMemorySize & kVideoMask) == 0, "video memory wraps at a power of two");

enum ParserState { kGround, kAfterEsc, kSequence };
enum MusicState { kNoMusic, kMusicIntro, kMusicText };
// AVATAR bytes needed: the next byte is a command code.
constexpr int kAvatarCode = -1;
// The commands of the repeat forms, beyond the codes the remote sends.
constexpr int kRepeatChar = 26, kPatternLength = 25, kPatternBody = 27, kPatternCount = 28;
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
  uint16_t crtPort = 0x3D4;
  uint8_t* memory = VideoMemory();

  int parser = kGround;
  int16_t params[kMaxParams + 1] = {};
  int paramCount = 0;
  int16_t number = 0;
  bool digitSeen = false;

  int avatarNeeded = 0;
  int avatarCommand = 0;
  std::string avatarArgs;
  std::string pattern;
  bool insert = false;

  int music = kNoMusic;
  std::string musicText;

  // The hardware cursor lags behind within one call: a full placement or
  // only the location registers are still to be done (FlushCursor).
  bool placePending = false;
  bool locationPending = false;

  // Pattern repeats under way, and what the outermost one may still do (in
  // cells, see kAnsiRepeatScreens).
  int repeatDepth = 0;
  size_t repeatBudget = 0;
};
Ansi g;

AnsiEchoHook g_captureEcho = nullptr, g_printerEcho = nullptr;
AnsiPointerHook g_mouseHide = nullptr, g_mouseShow = nullptr;

void MouseDriverCall(uint16_t function) {
  Registers in, out;
  in.ax = function;
  CallInterrupt(0x33, in, out);
}
void HidePointer() {
  g_mouseHide ? g_mouseHide() : MouseDriverCall(2);
}
void ShowPointer() {
  g_mouseShow ? g_mouseShow() : MouseDriverCall(1);
}

void FlushCursor();

// An echo hook may show a window: the cursor is put in place first.
void Echo(uint8_t byte, const int16_t& capture, const int16_t& printer) {
  if (capture == 1 && g_captureEcho) {
    FlushCursor();
    g_captureEcho(byte);
  }
  if (printer == 1 && g_printerEcho) {
    FlushCursor();
    g_printerEcho(byte);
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
  OutPortByte(g.crtPort, 14);
  OutPortByte(static_cast<uint16_t>(g.crtPort + 1), location >> 8);
  OutPortByte(g.crtPort, 15);
  OutPortByte(static_cast<uint16_t>(g.crtPort + 1), location & 0xFF);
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

void ClampToWindow(int16_t& col, int16_t& row) {
  col = std::clamp(col, g.left, g.right);
  row = std::clamp(row, g.top, g.bottom);
}

// Inside a repeat, work costs the repeat's budget: what it would draw.
void Charge(size_t cells) {
  if (g.repeatDepth > 0) g.repeatBudget -= std::min(cells, g.repeatBudget);
}

size_t WindowWidth() {
  return static_cast<size_t>(g.right - g.left + 1);
}

size_t AreaCells(int top, int left, int bottom, int right) {
  return static_cast<size_t>(std::max(0, bottom - top + 1) * std::max(0, right - left + 1));
}

// BIOS scroll over a 1-based rectangle; 0 lines blanks it.
void ScrollArea(int direction, int top, int left, int bottom, int right, uint8_t lines,
                uint8_t attr) {
  HidePointer();
  auto t = static_cast<uint8_t>(top - 1), l = static_cast<uint8_t>(left - 1);
  auto b = static_cast<uint8_t>(bottom - 1), r = static_cast<uint8_t>(right - 1);
  if (direction == 0)
    VideoScrollUp(lines, attr, t, l, b, r);
  else
    VideoScrollDown(lines, attr, t, l, b, r);
  ShowPointer();
}

void ScrollWindowUp() {
  Charge(WindowWidth());
  ScrollArea(0, g.top, g.left, g.bottom, g.right, 1, g.attr);
}

// Row + 1; at the bottom the window scrolls and the row stays.
void NextRow() {
  if (++g.row > g.bottom) {
    g.row = g.bottom;
    ScrollWindowUp();
  }
}

void ClearToEndOfLine() {
  Charge(static_cast<size_t>(g.right - g.col + 1));
  uint32_t offset = CellOffset(g.col, g.row);
  for (int c = g.col; c <= g.right; ++c, offset += 2) PutCell(offset, ' ', g.attr);
}

void InsertCell() {
  Charge(WindowWidth());
  for (int c = g.right; c > g.col; --c) CopyCell(CellOffset(c, g.row), CellOffset(c - 1, g.row));
}

void DeleteCell() {
  Charge(WindowWidth());
  for (int c = g.col; c < g.right; ++c) CopyCell(CellOffset(c, g.row), CellOffset(c + 1, g.row));
  PutCell(CellOffset(g.right, g.row), ' ', g.attr);
}

void WriteCell(uint8_t ch, const int16_t& capture, const int16_t& printer) {
  if (g.insert) InsertCell();
  Charge(1);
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
  ComWrite(reply);
}

void ClearWindow() {
  Charge(AreaCells(g.top, g.left, g.bottom, g.right));
  ScrollArea(0, g.top, g.left, g.bottom, g.right, 0, g.attr);
  g.col = g.left;
  g.row = g.top;
  MoveCursor();
}

void Ground(uint8_t byte, const int16_t& capture, const int16_t& printer);
void PutByte(uint8_t byte, const int16_t& capture, const int16_t& printer);

// --- CSI ---

void BeginCsi() {
  g.parser = kSequence;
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
      g.attr |= 0x08;
    } else if (p == 5) {
      g.attr |= 0x80;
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
  g.parser = kGround;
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
    g.parser = kGround;
    Ground(byte, capture, printer);
  } else if (byte == 'M') {
    g.music = kMusicIntro;
  } else {
    CsiFinal(byte, capture, printer);
  }
}

void Csi(uint8_t byte, const int16_t& capture, const int16_t& printer) {
  if (ReadCsiParameters(&byte, &byte + 1) == &byte) CsiOther(byte, capture, printer);
}

bool InCsiParameters() {
  return g.parser == kSequence && g.music == kNoMusic && g.avatarNeeded == 0;
}

// --- ANSI music ---

void Music(uint8_t byte, const int16_t& capture, const int16_t& printer) {
  if (g.music == kMusicIntro) {
    if (byte == 'F') {
      g.music = kMusicText;
      g.musicText.clear();
      return;
    }
    g.music = kNoMusic;
    g.parser = kGround;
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
  g.music = kNoMusic;
  g.parser = kGround;
  if (abandoned) {
    Ground(byte, capture, printer);
  } else if (g.repeatDepth == 0) {
    FlushCursor();  // the terminal stands still while a tune plays
    PlayMusic(text);
  }
}

// --- AVATAR ---

void CollectArguments(int command, int count) {
  g.avatarCommand = command;
  g.avatarNeeded = count;
  g.avatarArgs.clear();
}

void AvatarCode(uint8_t code, const int16_t& capture, const int16_t& printer) {
  g.avatarNeeded = 0;
  if ((code >= 1 && code <= 8) || (code >= 10 && code <= 14)) g.insert = false;
  g.parser = kGround;  // the codes that take arguments go back to collecting
  switch (code) {
    case 1:
      CollectArguments(1, 1);
      break;
    case 2:
      g.attr |= 0x80;
      return;
    case 3:
      g.row = std::max<int16_t>(static_cast<int16_t>(g.row - 1), g.top);
      break;
    case 4:
      g.row = std::min<int16_t>(static_cast<int16_t>(g.row + 1), g.bottom);
      break;
    case 5:
      g.col = std::max<int16_t>(static_cast<int16_t>(g.col - 1), g.left);
      break;
    case 6:
      g.col = std::min<int16_t>(static_cast<int16_t>(g.col + 1), g.right);
      break;
    case 7:
      ClearToEndOfLine();
      break;
    case 8:
      CollectArguments(8, 2);
      break;
    case 9:
      g.insert = true;
      return;
    case 10:
    case 11:
      CollectArguments(code, 5);
      break;
    case 12:
      CollectArguments(12, 3);
      break;
    case 13:
      CollectArguments(13, 4);
      break;
    case 14:
      DeleteCell();
      break;
    case kPatternLength:
      CollectArguments(kPatternLength, 1);
      break;
    default:
      Ground(code, capture, printer);
      return;
  }
  if (g.avatarNeeded > 0)
    g.parser = kSequence;
  else
    MoveCursor();
}

void RepeatPattern(const std::string& pattern, int count);

// ^Y: the character count times from the cursor, wrapping and scrolling.
void RepeatChar(uint8_t ch, int count) {
  if (g.repeatDepth > 0) count = static_cast<int>(std::min<size_t>(count, g.repeatBudget));
  Charge(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    PutCell(CellOffset(g.col, g.row), ch, g.attr);
    if (++g.col > g.right) {
      g.col = g.left;
      NextRow();
    }
  }
  MoveCursor();
}

// The rectangle from the cursor to (cursor + columns, cursor + lines).
void AreaCorner(uint8_t lines, uint8_t columns, int16_t& col, int16_t& row) {
  col = static_cast<int16_t>(g.col + columns);
  row = static_cast<int16_t>(g.row + lines);
  ClampToWindow(col, row);
}

void RunAvatar() {
  auto arg = [](int i) { return static_cast<uint8_t>(g.avatarArgs[i]); };
  g.avatarNeeded = 0;
  g.parser = kGround;
  switch (g.avatarCommand) {
    case 1:
      g.attr = arg(0);
      break;
    case 8:
      g.row = arg(0);
      g.col = arg(1);
      ClampToWindow(g.col, g.row);
      break;
    case 10:
    case 11: {
      int16_t top = arg(1), left = arg(2), bottom = arg(3), right = arg(4);
      ClampToWindow(left, top);
      ClampToWindow(right, bottom);
      Charge(AreaCells(top, left, bottom, right));
      ScrollArea(g.avatarCommand == 10 ? 0 : 1, top, left, bottom, right, arg(0), g.attr);
      break;
    }
    case 12: {
      int16_t col, row;
      AreaCorner(arg(1), arg(2), col, row);
      Charge(AreaCells(g.row, g.col, row, col));
      ScrollArea(0, g.row, g.col, row, col, 0, arg(0));
      break;
    }
    case 13: {
      int16_t col, row;
      AreaCorner(arg(2), arg(3), col, row);
      Charge(AreaCells(g.row, g.col, row, col));
      for (int r = g.row; r <= row; ++r)
        for (int c = g.col; c <= col; ++c) PutCell(CellOffset(c, r), arg(1), arg(0));
      break;
    }
    case kRepeatChar:
      RepeatChar(arg(0), arg(1));
      return;
    case kPatternLength:
      // An empty pattern goes straight on to its count byte.
      CollectArguments(arg(0) > 0 ? kPatternBody : kPatternCount, arg(0) > 0 ? arg(0) : 1);
      g.pattern.clear();
      g.parser = kSequence;
      return;
    case kPatternBody:
      g.pattern = std::move(g.avatarArgs);
      CollectArguments(kPatternCount, 1);
      g.parser = kSequence;
      return;
    case kPatternCount: {
      int count = arg(0);
      std::string pattern = std::move(g.pattern);
      g.pattern.clear();
      g.avatarArgs.clear();
      RepeatPattern(pattern, count);
      break;
    }
    default:
      break;
  }
  MoveCursor();
}

void AvatarArgument(uint8_t byte) {
  g.avatarArgs.push_back(static_cast<char>(byte));
  if (static_cast<int>(g.avatarArgs.size()) == g.avatarNeeded) RunAvatar();
}

// At the front of the pattern still to give on, a nested repeat (22, 25,
// length m, m bytes, count k) becomes its m bytes written k times; false when
// the pattern does not hold all of it. Expanding costs the repeat's budget
// what it adds, and no more of the pattern is kept than the budget could
// still give on.
bool ExpandNestedRepeat(std::deque<char>& rest) {
  if (rest.size() < 3 || rest[0] != 22 || rest[1] != 25) return false;
  size_t length = static_cast<uint8_t>(rest[2]);
  size_t countAt = 3 + length;
  if (countAt >= rest.size()) return false;
  size_t count = static_cast<uint8_t>(rest[countAt]);
  std::string body(rest.begin() + 3, rest.begin() + static_cast<std::ptrdiff_t>(countAt));
  rest.erase(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(countAt) + 1);
  size_t produced = std::min(length * count, g.repeatBudget);
  Charge(produced);
  rest.resize(std::min(rest.size(), g.repeatBudget));
  std::string expansion(produced, '\0');
  for (size_t i = 0; i < produced; ++i) expansion[i] = body[i % length];
  rest.insert(rest.begin(), expansion.begin(), expansion.end());
  return true;
}

// Each byte of the pattern, count times, through the interpreter without
// echo. The first pass expands nested repeats as it reaches them and the
// later passes give on the expanded pattern. The work is bounded: repeats
// started inside repeats nest at most kAnsiRepeatDepthLimit deep, and all of
// them together do at most kAnsiRepeatScreens screens' worth (Charge); the
// rest is dropped.
void RepeatPattern(const std::string& pattern, int count) {
  if (g.repeatDepth >= kAnsiRepeatDepthLimit || count == 0) return;
  if (g.repeatDepth == 0)
    g.repeatBudget = kAnsiRepeatScreens * AreaCells(g.top, g.left, g.bottom, g.right);
  ++g.repeatDepth;
  const int16_t echoOff = 0;
  std::deque<char> rest(pattern.begin(), pattern.end());
  std::string expanded;
  while (!rest.empty() && g.repeatBudget > 0) {
    if (ExpandNestedRepeat(rest)) continue;
    char byte = rest.front();
    rest.pop_front();
    expanded.push_back(byte);
    Charge(1);
    PutByte(static_cast<uint8_t>(byte), echoOff, echoOff);
  }
  for (int pass = 1; pass < count; ++pass)
    for (char byte : expanded) {
      if (g.repeatBudget == 0) break;
      Charge(1);
      PutByte(static_cast<uint8_t>(byte), echoOff, echoOff);
    }
  --g.repeatDepth;
}

// --- the ground state ---

void Ground(uint8_t byte, const int16_t& capture, const int16_t& printer) {
  switch (byte) {
    case 22:
      g.avatarNeeded = kAvatarCode;
      g.avatarArgs.clear();
      g.parser = kSequence;
      break;
    case 25:
      CollectArguments(kRepeatChar, 2);
      g.parser = kSequence;
      break;
    case 12:
      g.attr = 3;
      ClearWindow();
      break;
    case kEsc:
      g.parser = kAfterEsc;
      g.avatarNeeded = 0;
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
        Charge(1);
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
      Charge(1);
      if (SpeakerPending() < 2 * kMusicQueueNotes) SpeakerBeep(3140, 1.25 / kTicksPerSecond);
      break;
    default:
      WriteCell(byte, capture, printer);
      break;
  }
}
void PutByte(uint8_t byte, const int16_t& captureFlag, const int16_t& printerFlag) {
  switch (g.parser) {
    case kGround:
      Ground(byte, captureFlag, printerFlag);
      return;
    case kAfterEsc:
      if (byte == '[') {
        BeginCsi();
        return;
      }
      g.parser = kGround;
      Ground(byte, captureFlag, printerFlag);
      return;
    default:
      if (g.music != kNoMusic)
        Music(byte, captureFlag, printerFlag);
      else if (g.avatarNeeded == kAvatarCode)
        AvatarCode(byte, captureFlag, printerFlag);
      else if (g.avatarNeeded > 0)
        AvatarArgument(byte);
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
  g = Ansi{};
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
    if (g.parser == kGround && kPlain[*p] && !mayEcho && !g.insert) {
      p = WritePlainRun(p, end);
      continue;
    }
    if (g.parser == kGround && *p == kEsc) {
      Ground(*p++, captureFlag, printerFlag);
      if (p == end || *p != '[') continue;
      // A whole CSI at once, the common case.
      BeginCsi();
      p = ReadCsiParameters(p + 1, end);
      if (p < end) CsiOther(*p++, captureFlag, printerFlag);
    } else if (g.parser == kAfterEsc && *p == '[') {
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

void AnsiPutByte(uint8_t byte, const int16_t& captureFlag, const int16_t& printerFlag) {
  PutByte(byte, captureFlag, printerFlag);
  FlushCursor();
}

void AnsiEndSequence() {
  g.parser = kGround;
  g.music = kNoMusic;
  g.musicText.clear();
  g.avatarNeeded = 0;
  g.avatarArgs.clear();
  g.pattern.clear();
  g.insert = false;
}

void AnsiSetEchoHooks(AnsiEchoHook captureEcho, AnsiEchoHook printerEcho) {
  g_captureEcho = captureEcho;
  g_printerEcho = printerEcho;
}

void AnsiSetPointerHooks(AnsiPointerHook mouseHide, AnsiPointerHook mouseShow) {
  g_mouseHide = mouseHide;
  g_mouseShow = mouseShow;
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
