// The AVATAR/0+ commands: ^V and a command code with its argument bytes, ^Y
// (a character repeated) and ^V^Y (a pattern of bytes repeated, which may
// hold any sequence, nested repeats included).
#include <algorithm>
#include <deque>
#include <string>

#include "emulation/ansi.h"
#include "emulation/interpreter.h"
#include "emulation/parser_table.h"

namespace {
// The command codes after ^V.
enum AvatarCode : int {
  kSetAttribute = 1,  // 1 byte: the attribute
  kBlinkOn = 2,
  kCursorUp = 3,
  kCursorDown = 4,
  kCursorLeft = 5,
  kCursorRight = 6,
  kClearToEndOfLine = 7,
  kLocate = 8,  // 2 bytes: row, column
  kInsertOn = 9,
  kScrollAreaUp = 10,  // 5 bytes: lines, top, left, bottom, right
  kScrollAreaDown = 11,
  kClearArea = 12,       // 3 bytes: attribute, lines, columns
  kInitializeArea = 13,  // 4 bytes: attribute, character, lines, columns
  kDeleteChar = 14,
  kRepeatPattern = 25,  // 1 byte: the pattern's length, then the pattern, then the count
  // The stages of the repeats, beyond the codes the remote sends.
  kRepeatChar = 26,  // after ^Y, 2 bytes: character, count
  kPatternBody = 27,
  kPatternCount = 28,
};
constexpr uint8_t kIntroducer = parser::kAvatarIntroducer;
constexpr uint8_t kRepeatIntroducer = parser::kRepeatIntroducer;

struct Avatar {
  int needed = 0;  // the argument bytes the command takes
  int command = 0;
  std::string args;
  std::string pattern;
  bool insert = false;
  // Pattern repeats under way, and what the outermost one may still do.
  int repeatDepth = 0;
  size_t repeatBudget = 0;
};
Avatar g;

void CollectArguments(int command, int count) {
  g.command = command;
  g.needed = count;
  g.args.clear();
}

bool ClearsInsertMode(int code) {
  return (code >= kSetAttribute && code <= kLocate) ||
         (code >= kScrollAreaUp && code <= kDeleteChar);
}

// A command code: the commands without arguments act at once (false), the
// others collect their arguments (true).
bool Code(uint8_t code, const int16_t& capture, const int16_t& printer) {
  g.needed = 0;
  if (ClearsInsertMode(code)) g.insert = false;
  int16_t col = AnsiCursorColumn(), row = AnsiCursorRow();
  switch (code) {
    case kSetAttribute:
      CollectArguments(kSetAttribute, 1);
      return true;
    case kBlinkOn:
      SetAttribute(AnsiAttribute() | 0x80);
      return false;
    case kCursorUp:
      MoveCursorTo(col, static_cast<int16_t>(row - 1));
      return false;
    case kCursorDown:
      MoveCursorTo(col, static_cast<int16_t>(row + 1));
      return false;
    case kCursorLeft:
      MoveCursorTo(static_cast<int16_t>(col - 1), row);
      return false;
    case kCursorRight:
      MoveCursorTo(static_cast<int16_t>(col + 1), row);
      return false;
    case kClearToEndOfLine:
      ClearToEndOfLine();
      MoveCursorTo(col, row);
      return false;
    case kLocate:
      CollectArguments(kLocate, 2);
      return true;
    case kInsertOn:
      g.insert = true;
      return false;
    case kScrollAreaUp:
    case kScrollAreaDown:
      CollectArguments(code, 5);
      return true;
    case kClearArea:
      CollectArguments(kClearArea, 3);
      return true;
    case kInitializeArea:
      CollectArguments(kInitializeArea, 4);
      return true;
    case kDeleteChar:
      DeleteCell();
      MoveCursorTo(col, row);
      return false;
    case kRepeatPattern:
      CollectArguments(kRepeatPattern, 1);
      return true;
    default:
      GroundByte(code, capture, printer);
      return false;
  }
}

void RepeatPattern(const std::string& pattern, int count);

// ^Y: the character count times from the cursor, wrapping and scrolling.
void RepeatChar(uint8_t ch, int count) {
  if (InsideRepeat()) count = static_cast<int>(std::min<size_t>(count, g.repeatBudget));
  ChargeRepeat(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) PutAndAdvance(ch);
}

// The rectangle from the cursor to (cursor + columns, cursor + lines),
// pulled into the window.
void AreaCorner(uint8_t lines, uint8_t columns, int16_t& col, int16_t& row) {
  col = static_cast<int16_t>(AnsiCursorColumn() + columns);
  row = static_cast<int16_t>(AnsiCursorRow() + lines);
  ClampToWindow(col, row);
}

size_t AreaCells(int top, int left, int bottom, int right) {
  return static_cast<size_t>(std::max(0, bottom - top + 1) * std::max(0, right - left + 1));
}

// The command's arguments are in: it runs and the sequence ends (false), but
// for the stages of a pattern repeat, which take more (true).
bool Run() {
  auto arg = [](int i) { return static_cast<uint8_t>(g.args[static_cast<size_t>(i)]); };
  g.needed = 0;
  int16_t col = AnsiCursorColumn(), row = AnsiCursorRow();
  switch (g.command) {
    case kSetAttribute:
      SetAttribute(arg(0));
      break;
    case kLocate:
      col = arg(1);
      row = arg(0);
      break;
    case kScrollAreaUp:
    case kScrollAreaDown: {
      int16_t top = arg(1), left = arg(2), bottom = arg(3), right = arg(4);
      ClampToWindow(left, top);
      ClampToWindow(right, bottom);
      ChargeRepeat(AreaCells(top, left, bottom, right));
      ScrollArea(g.command == kScrollAreaUp ? ScrollDirection::kUp : ScrollDirection::kDown, top,
                 left, bottom, right, arg(0), AnsiAttribute());
      break;
    }
    case kClearArea: {
      int16_t right, bottom;
      AreaCorner(arg(1), arg(2), right, bottom);
      ChargeRepeat(AreaCells(row, col, bottom, right));
      ScrollArea(ScrollDirection::kUp, row, col, bottom, right, 0, arg(0));
      break;
    }
    case kInitializeArea: {
      int16_t right, bottom;
      AreaCorner(arg(2), arg(3), right, bottom);
      ChargeRepeat(AreaCells(row, col, bottom, right));
      for (int r = row; r <= bottom; ++r)
        for (int c = col; c <= right; ++c) PutCellAt(c, r, arg(1), arg(0));
      break;
    }
    case kRepeatChar:
      RepeatChar(arg(0), arg(1));
      col = AnsiCursorColumn();
      row = AnsiCursorRow();
      break;
    case kRepeatPattern:
      // An empty pattern goes straight on to its count byte.
      CollectArguments(arg(0) > 0 ? kPatternBody : kPatternCount, arg(0) > 0 ? arg(0) : 1);
      g.pattern.clear();
      return true;
    case kPatternBody:
      g.pattern = std::move(g.args);
      CollectArguments(kPatternCount, 1);
      return true;
    case kPatternCount: {
      int count = arg(0);
      std::string pattern = std::move(g.pattern);
      g.pattern.clear();
      g.args.clear();
      RepeatPattern(pattern, count);
      col = AnsiCursorColumn();
      row = AnsiCursorRow();
      break;
    }
    default:
      break;
  }
  MoveCursorTo(col, row);
  return false;
}

// At the front of the pattern still to give on, a nested repeat (22, 25,
// length m, m bytes, count k) becomes its m bytes written k times; false when
// the pattern does not hold all of it. Expanding costs the repeat's budget
// what it adds, and no more of the pattern is kept than the budget could
// still give on.
bool ExpandNestedRepeat(std::deque<char>& rest) {
  if (rest.size() < 3 || rest[0] != kIntroducer || rest[1] != kRepeatIntroducer) return false;
  size_t length = static_cast<uint8_t>(rest[2]);
  size_t countAt = 3 + length;
  if (countAt >= rest.size()) return false;
  size_t count = static_cast<uint8_t>(rest[countAt]);
  std::string body(rest.begin() + 3, rest.begin() + static_cast<std::ptrdiff_t>(countAt));
  rest.erase(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(countAt) + 1);
  size_t produced = std::min(length * count, g.repeatBudget);
  ChargeRepeat(produced);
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
// them together do at most kAnsiRepeatScreens screens' worth (ChargeRepeat);
// the rest is dropped.
void RepeatPattern(const std::string& pattern, int count) {
  if (g.repeatDepth >= kAnsiRepeatDepthLimit || count == 0) return;
  if (g.repeatDepth == 0) g.repeatBudget = kAnsiRepeatScreens * WindowCells();
  ++g.repeatDepth;
  const int16_t echoOff = 0;
  std::deque<char> rest(pattern.begin(), pattern.end());
  std::string expanded;
  while (!rest.empty() && g.repeatBudget > 0) {
    if (ExpandNestedRepeat(rest)) continue;
    char byte = rest.front();
    rest.pop_front();
    expanded.push_back(byte);
    ChargeRepeat(1);
    InterpretByte(static_cast<uint8_t>(byte), echoOff, echoOff);
  }
  for (int pass = 1; pass < count; ++pass)
    for (char byte : expanded) {
      if (g.repeatBudget == 0) break;
      ChargeRepeat(1);
      InterpretByte(static_cast<uint8_t>(byte), echoOff, echoOff);
    }
  --g.repeatDepth;
}
}  // namespace

void AvatarBeginRepeat() {
  CollectArguments(kRepeatChar, 2);
}

// Out of line: the parser's step stays small (see ansi.cpp's Act).
[[gnu::noinline]] bool AvatarCode(uint8_t code, const int16_t& capture, const int16_t& printer) {
  return Code(code, capture, printer);
}

[[gnu::noinline]] bool AvatarArgument(uint8_t byte) {
  g.args.push_back(static_cast<char>(byte));
  return static_cast<int>(g.args.size()) < g.needed || Run();
}

bool AvatarInsertMode() {
  return g.insert;
}

void AvatarReset() {
  g = Avatar{};
}

bool InsideRepeat() {
  return g.repeatDepth > 0;
}

void ChargeRepeat(size_t cells) {
  if (g.repeatDepth > 0) g.repeatBudget -= std::min(cells, g.repeatBudget);
}
