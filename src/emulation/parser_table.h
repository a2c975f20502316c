// The interpreter's parser as one table: each state lists the transitions of
// every byte value, each a named action and the state that follows. The
// byte-at-a-time step (ansi.cpp) runs it, and the fast paths of
// AnsiWriteString take their byte sets from it, so the two cannot disagree.
#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace parser {
enum class State : uint8_t {
  kGround,
  kEscape,           // after ESC
  kCsi,              // ESC [ and its parameters
  kAvatarCommand,    // after ^V: the command code
  kAvatarArguments,  // the argument bytes of an AVATAR command or repeat
  kMusicIntro,       // after ESC [ M
  kMusicText,        // after ESC [ M F, up to 14
};

enum class Action : uint8_t {
  kNone,  // the change of state alone
  kPrint,
  kBell,
  kBackspace,
  kTab,
  kLineFeed,
  kFormFeed,  // attribute 3, the window cleared
  kCarriageReturn,
  kRepeatBegin,  // ^Y: the character and its count follow
  // The sequence is dropped and the byte taken as in the ground state.
  kGroundAgain,
  kCsiBegin,
  kCsiDigit,  // at 199 or more already, as kGroundAgain
  kCsiSeparator,
  kCursorPosition,
  kCursorUp,
  kCursorDown,
  kCursorForward,
  kCursorBack,
  kSaveCursor,
  kRestoreCursor,
  kEraseWindow,
  kEraseLine,
  kGraphicRendition,
  kReportCursor,
  // The AVATAR part decides whether argument bytes follow (they stay in
  // kAvatarArguments) or the command has run (the state it left).
  kAvatarCode,
  kAvatarArgument,
  kMusicBegin,
  kMusicCollect,  // past the length limit, as kMusicAbandon
  kMusicPlay,
  kMusicAbandon,  // the text dropped, the byte taken as in the ground state
};

struct Transition {
  uint8_t first, last;  // the bytes, both included
  Action action;
  State next;
};

constexpr uint8_t kEsc = 27, kAvatarIntroducer = 22, kRepeatIntroducer = 25, kMusicEnd = 14;

// The transitions in byte order, together covering 0 to 255.
constexpr Transition kGroundTransitions[] = {
    {0, 6, Action::kPrint, State::kGround},
    {7, 7, Action::kBell, State::kGround},
    {8, 8, Action::kBackspace, State::kGround},
    {9, 9, Action::kTab, State::kGround},
    {10, 10, Action::kLineFeed, State::kGround},
    {11, 11, Action::kPrint, State::kGround},
    {12, 12, Action::kFormFeed, State::kGround},
    {13, 13, Action::kCarriageReturn, State::kGround},
    {14, 21, Action::kPrint, State::kGround},
    {kAvatarIntroducer, kAvatarIntroducer, Action::kNone, State::kAvatarCommand},
    {23, 24, Action::kPrint, State::kGround},
    {kRepeatIntroducer, kRepeatIntroducer, Action::kRepeatBegin, State::kAvatarArguments},
    {26, 26, Action::kPrint, State::kGround},
    {kEsc, kEsc, Action::kNone, State::kEscape},
    {28, 255, Action::kPrint, State::kGround},
};

constexpr Transition kEscapeTransitions[] = {
    {0, '[' - 1, Action::kGroundAgain, State::kGround},
    {'[', '[', Action::kCsiBegin, State::kCsi},
    {'[' + 1, 255, Action::kGroundAgain, State::kGround},
};

constexpr Transition kCsiTransitions[] = {
    {0, '0' - 1, Action::kGroundAgain, State::kGround},
    {'0', '9', Action::kCsiDigit, State::kCsi},
    {':', ':', Action::kGroundAgain, State::kGround},
    {';', ';', Action::kCsiSeparator, State::kCsi},
    {'<', '@', Action::kGroundAgain, State::kGround},
    {'A', 'A', Action::kCursorUp, State::kGround},
    {'B', 'B', Action::kCursorDown, State::kGround},
    {'C', 'C', Action::kCursorForward, State::kGround},
    {'D', 'D', Action::kCursorBack, State::kGround},
    {'E', 'G', Action::kGroundAgain, State::kGround},
    {'H', 'H', Action::kCursorPosition, State::kGround},
    {'I', 'I', Action::kGroundAgain, State::kGround},
    {'J', 'J', Action::kEraseWindow, State::kGround},
    {'K', 'K', Action::kEraseLine, State::kGround},
    {'L', 'L', Action::kGroundAgain, State::kGround},
    // The parameters read so far are dropped.
    {'M', 'M', Action::kNone, State::kMusicIntro},
    {'N', 'e', Action::kGroundAgain, State::kGround},
    {'f', 'f', Action::kCursorPosition, State::kGround},
    {'g', 'l', Action::kGroundAgain, State::kGround},
    {'m', 'm', Action::kGraphicRendition, State::kGround},
    {'n', 'n', Action::kReportCursor, State::kGround},
    {'o', 'r', Action::kGroundAgain, State::kGround},
    {'s', 's', Action::kSaveCursor, State::kGround},
    {'t', 't', Action::kGroundAgain, State::kGround},
    {'u', 'u', Action::kRestoreCursor, State::kGround},
    {'v', 255, Action::kGroundAgain, State::kGround},
};

constexpr Transition kAvatarCommandTransitions[] = {
    {0, 255, Action::kAvatarCode, State::kGround},
};

// Every byte, ESC included, is an argument.
constexpr Transition kAvatarArgumentTransitions[] = {
    {0, 255, Action::kAvatarArgument, State::kGround},
};

constexpr Transition kMusicIntroTransitions[] = {
    {0, 'F' - 1, Action::kGroundAgain, State::kGround},
    {'F', 'F', Action::kMusicBegin, State::kMusicText},
    {'F' + 1, 255, Action::kGroundAgain, State::kGround},
};

constexpr Transition kMusicTextTransitions[] = {
    {0, kMusicEnd - 1, Action::kMusicCollect, State::kMusicText},
    {kMusicEnd, kMusicEnd, Action::kMusicPlay, State::kGround},
    {kMusicEnd + 1, kEsc - 1, Action::kMusicCollect, State::kMusicText},
    {kEsc, kEsc, Action::kMusicAbandon, State::kGround},
    {kEsc + 1, 255, Action::kMusicCollect, State::kMusicText},
};

struct StateEntry {
  const char* name;
  std::span<const Transition> transitions;
};

// In the order of State.
constexpr StateEntry kStates[] = {
    {"ground", kGroundTransitions},
    {"escape", kEscapeTransitions},
    {"CSI", kCsiTransitions},
    {"AVATAR command", kAvatarCommandTransitions},
    {"AVATAR arguments", kAvatarArgumentTransitions},
    {"music intro", kMusicIntroTransitions},
    {"music text", kMusicTextTransitions},
};
constexpr size_t kStateCount = std::size(kStates);
static_assert(kStateCount == static_cast<size_t>(State::kMusicText) + 1, "a name for every state");

constexpr bool CoversEveryByteInOrder(std::span<const Transition> transitions) {
  int next = 0;
  for (const Transition& t : transitions) {
    if (t.first != next || t.last < t.first) return false;
    next = t.last + 1;
  }
  return next == 256;
}
static_assert([] {
  for (const StateEntry& s : kStates)
    if (!CoversEveryByteInOrder(s.transitions)) return false;
  return true;
}());

// The table looked up by state and byte.
struct Outcome {
  Action action;
  State next;
};
using StateTable = std::array<Outcome, 256>;

constexpr std::array<StateTable, kStateCount> Expand() {
  std::array<StateTable, kStateCount> table{};
  for (size_t s = 0; s < kStateCount; ++s)
    for (const Transition& t : kStates[s].transitions)
      for (int byte = t.first; byte <= t.last; ++byte) table[s][byte] = {t.action, t.next};
  return table;
}
inline constexpr std::array<StateTable, kStateCount> kTable = Expand();

constexpr const StateTable& TableOf(State state) {
  return kTable[static_cast<size_t>(state)];
}
constexpr const char* NameOf(State state) {
  return kStates[static_cast<size_t>(state)].name;
}

// The bytes that a state takes with the action; every one of them must
// lead to the state named, or a fast path that takes a run of them at once
// would part from the table.
constexpr std::array<bool, 256> BytesOf(State state, Action action, State next) {
  std::array<bool, 256> bytes{};
  for (int byte = 0; byte < 256; ++byte) {
    const Outcome& outcome = TableOf(state)[byte];
    if (outcome.action == action && outcome.next != next) return {};
    bytes[byte] = outcome.action == action;
  }
  return bytes;
}

constexpr bool Any(const std::array<bool, 256>& bytes) {
  for (bool b : bytes)
    if (b) return true;
  return false;
}

// What the ground state writes as characters: AnsiWriteString's runs of text.
inline constexpr std::array<bool, 256> kPrintBytes =
    BytesOf(State::kGround, Action::kPrint, State::kGround);
// What a CSI reads as its parameters: AnsiWriteString reads them at once.
inline constexpr std::array<bool, 256> kCsiDigitBytes =
    BytesOf(State::kCsi, Action::kCsiDigit, State::kCsi);
inline constexpr std::array<bool, 256> kCsiSeparatorBytes =
    BytesOf(State::kCsi, Action::kCsiSeparator, State::kCsi);
static_assert(Any(kPrintBytes) && Any(kCsiDigitBytes) && Any(kCsiSeparatorBytes),
              "the fast paths' bytes stay in their state");
}  // namespace parser
