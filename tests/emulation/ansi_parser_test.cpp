// The parser's table serves two ways through the interpreter: the step of
// one byte (InterpretByte) and AnsiWriteString, which takes runs of text and
// of CSI parameters at once. In every state, reached by a sequence that ends
// there, every byte value goes in both ways (with a tail of text, controls
// and sequences after it), and what each leaves must be the same: video
// memory, the cursor, the attribute, the parser's state, the hardware cursor
// and what went out (echo, replies, tones).
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "emulation/ansi.h"
#include "emulation/ansi_fixture.h"
#include "emulation/interpreter.h"
#include "emulation/parser_table.h"
#include "platform/headless.h"
#include "platform/ports.h"
#include "platform/speaker.h"
#include "platform/video.h"

namespace {
constexpr int V = 22, Y = 25, ESC = 27;
using parser::State;

std::string g_echo, g_replies;
void EchoToText(uint8_t byte) {
  g_echo.push_back(static_cast<char>(byte));
}
void ReplyToText(const std::string& reply) {
  g_replies += reply;
}

// All that the interpreter leaves behind.
struct Snapshot {
  std::vector<uint8_t> memory;
  int col = 0, row = 0, attr = 0, hardwareCursor = 0;
  State state = State::kGround;
  bool tune = false;
  std::string echo, replies, tones;

  bool operator==(const Snapshot&) const = default;
};

int HardwareCursor() {
  OutPortByte(0x3D4, 14);
  int high = InPortByte(0x3D5);
  OutPortByte(0x3D4, 15);
  return high << 8 | InPortByte(0x3D5);
}

Snapshot Take() {
  Snapshot s;
  s.memory.assign(VideoMemory(), VideoMemory() + kVideoMemorySize);
  s.col = AnsiCursorColumn();
  s.row = AnsiCursorRow();
  s.attr = AnsiAttribute();
  s.hardwareCursor = HardwareCursor();
  s.state = ParserState();
  s.tune = AnsiTunePlaying();
  s.echo = g_echo;
  s.replies = g_replies;
  std::ostringstream tones;
  for (const RecordedTone& t : HeadlessTones()) tones << t.frequency << '/' << t.seconds << ' ';
  s.tones = tones.str();
  return s;
}

// Where two snapshots part, for the failure message.
std::string Difference(const Snapshot& a, const Snapshot& b) {
  std::ostringstream out;
  for (size_t i = 0; i < a.memory.size(); ++i)
    if (a.memory[i] != b.memory[i]) {
      out << "video memory at offset " << i << " (row " << i / 160 + 1 << ", column "
          << i % 160 / 2 + 1 << "): " << int{a.memory[i]} << " / " << int{b.memory[i]} << "; ";
      break;
    }
  if (a.col != b.col || a.row != b.row)
    out << "cursor " << a.col << "," << a.row << " / " << b.col << "," << b.row << "; ";
  if (a.attr != b.attr) out << "attribute " << a.attr << " / " << b.attr << "; ";
  if (a.hardwareCursor != b.hardwareCursor) out << "hardware cursor differs; ";
  if (a.state != b.state)
    out << "state " << parser::NameOf(a.state) << " / " << parser::NameOf(b.state) << "; ";
  if (a.tune != b.tune) out << "tune " << a.tune << " / " << b.tune << "; ";
  if (a.echo != b.echo) out << "echo differs; ";
  if (a.replies != b.replies) out << "replies differ; ";
  if (a.tones != b.tones) out << "tones " << a.tones << " / " << b.tones << "; ";
  return out.str();
}

// A sequence that leaves the parser in the state, with what it holds.
struct Entry {
  const char* name;
  std::string bytes;
  State state;
};
void PrintTo(const Entry& entry, std::ostream* out) {
  *out << entry.name;
}

const std::vector<Entry>& Entries() {
  static const std::vector<Entry> entries = {
      {"Ground", "", State::kGround},
      // The byte inside a run of text.
      {"GroundAfterText", "ab", State::kGround},
      {"GroundAtTheWindowsLastCell", At(80, 42), State::kGround},
      {"GroundInInsertMode", "ABC" + Bytes({V, 9}) + "\r", State::kGround},
      {"Escape", Bytes({ESC}), State::kEscape},
      {"Csi", Csi(""), State::kCsi},
      {"CsiWithParameters", At(20, 10) + Csi("3;12"), State::kCsi},
      {"CsiAt199", Csi("5;199"), State::kCsi},
      {"CsiPastTenParameters", Csi("1;2;3;4;5;6;7;8;9;10;11;"), State::kCsi},
      {"AvatarCommand", Bytes({V}), State::kAvatarCommand},
      {"AvatarArgument", Bytes({V, 8, 5}), State::kAvatarArguments},
      {"CharacterRepeat", Bytes({Y}), State::kAvatarArguments},
      {"CharacterRepeatCount", Bytes({Y, '*'}), State::kAvatarArguments},
      {"PatternLength", Bytes({V, Y}), State::kAvatarArguments},
      {"PatternBody", Bytes({V, Y, 3, 'a'}), State::kAvatarArguments},
      // The pattern ends inside a sequence: what follows the repeat finishes it.
      {"PatternCount", Bytes({V, Y, 3, 'a', ESC, '['}), State::kAvatarArguments},
      {"MusicIntro", Csi("M"), State::kMusicIntro},
      {"MusicText", Csi("MF"), State::kMusicText},
      {"MusicTextWithNotes", Csi("MFT255L64CD"), State::kMusicText},
      {"MusicTextAtItsLimit", Csi("MF") + std::string(kAnsiMusicTextLimit, ' '), State::kMusicText},
  };
  return entries;
}

// After the byte: text that wraps, controls, a sequence, the end of a tune.
const std::string kTail =
    "xy\r\n" + Csi("2;5H") + "w" + std::string(90, 'r') + "\x0e" + "end" + Csi("6n") + "\t\b!";

class ParserAgreementTest : public AnsiTest, public ::testing::WithParamInterface<Entry> {
 protected:
  void Reset() {
    ResetTerminal();
    SpeakerSilence();
    HeadlessClearTones();
    g_echo.clear();
    g_replies.clear();
    AnsiSetEchoHooks(EchoToText, nullptr);
    AnsiSetReplyHook(ReplyToText);
  }
};

TEST_P(ParserAgreementTest, EveryByteGivesTheSameThroughAStringAndOneByOne) {
  const Entry& entry = GetParam();
  Reset();
  Write(entry.bytes);
  ASSERT_EQ(ParserState(), entry.state) << parser::NameOf(ParserState());
  for (int16_t capture : {0, 1}) {
    const int16_t printer = 0;
    for (int byte = 0; byte < 256; ++byte) {
      std::string bytes = entry.bytes + static_cast<char>(byte) + kTail;

      Reset();
      AnsiWriteString(bytes, capture, printer);
      Snapshot asString = Take();

      Reset();
      for (char b : bytes) InterpretByte(static_cast<uint8_t>(b), capture, printer);
      AnsiWriteString("", capture, printer);  // puts the hardware cursor in place
      Snapshot oneByOne = Take();

      ASSERT_TRUE(asString == oneByOne)
          << "byte " << byte << ", capture " << capture << ": " << Difference(asString, oneByOne);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Parser, ParserAgreementTest, ::testing::ValuesIn(Entries()),
                         [](const ::testing::TestParamInfo<Entry>& info) {
                           return std::string(info.param.name);
                         });

TEST(ParserTable, EveryStateHasAnEntryThatTheAgreementTestUses) {
  std::set<State> reached;
  for (const Entry& entry : Entries()) reached.insert(entry.state);
  for (size_t s = 0; s < parser::kStateCount; ++s)
    EXPECT_TRUE(reached.count(static_cast<State>(s)))
        << parser::NameOf(static_cast<State>(s)) << " has no entry sequence";
}

// The controls of the ground state: the rest of the 256 byte values are
// characters. In a run of text, as the fast path takes it, a control acts
// and is never drawn; every other byte is drawn where it stands.
TEST_F(AnsiTest, InARunOfTextOnlyControlsAreNotDrawn) {
  const std::set<int> controls = {7, 8, 9, 10, 12, 13, V, Y, ESC};
  const std::string before(20, 'a'), after(20, 'z');
  for (int byte = 0; byte < 256; ++byte) {
    ResetTerminal();
    Write(before + static_cast<char>(byte) + after);
    if (!controls.count(byte)) {
      EXPECT_EQ(HeadlessChar(2, 21), byte) << "byte " << byte << " is a character";
      continue;
    }
    for (int row = 2; row <= 42; ++row)
      for (int col = 1; col <= 80; ++col)
        ASSERT_NE(HeadlessChar(row, col), byte)
            << "control " << byte << " drawn at column " << col << ", row " << row;
  }
}
}  // namespace
