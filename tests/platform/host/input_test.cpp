// Bytes as terminals send them, decoded into DOS keys and mouse states.
#include "platform/host/input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace {
// Decode takes its clock in microseconds while TimeoutMillis answers in milliseconds, so times
// below are written as a number of milliseconds times kMs.
constexpr uint64_t kMs = 1000;

// The length comes from the string, not from a terminator, so an extended key keeps its leading
// zero byte: zero and 'H' give "00 48".
std::string Hex(const std::string& key) {
  std::string text;
  char byte[4];
  // The unsigned type matters: a plain char holding 82h may be negative and would print as
  // ffffff82, cut short by the four-byte buffer.
  for (unsigned char c : key) {
    std::snprintf(byte, sizeof byte, "%s%02x", text.empty() ? "" : " ", c);
    text += byte;
  }
  return text;
}

// The keys the bytes make, in the DOS key texts' hex, a key per entry.
std::vector<std::string> Keys(InputDecoder& decoder, const std::string& bytes, uint64_t now = 0) {
  std::vector<InputEvent> events;
  decoder.Push(bytes.data(), bytes.size());
  decoder.Decode(now, events);
  std::vector<std::string> keys;
  // A mouse event becomes the word "mouse", so one that turns up among expected keys fails the
  // comparison.
  for (const InputEvent& e : events) keys.push_back(e.mouse ? "mouse" : Hex(e.key));
  return keys;
}

// The bytes are a C string and end at the first zero, which is why the zero byte is tested apart
// from the table.
struct KeyCase {
  const char* bytes;
  std::vector<std::string> keys;
};

// In xterm sequences the number after the semicolon is one plus the modifier bits: 2 is Shift, 3
// Alt, 5 Ctrl. So "1;2P" is Shift-F1, 00 54. Alt with a character that has no DOS code of its own,
// such as the full stop, comes out as Esc and the character, and a character outside the code
// page, such as the euro sign, as a question mark.
TEST(HostInputTest, TerminalSequencesBecomeDosKeys) {
  const KeyCase cases[] = {
      {"\x1b[A", {"00 48"}},
      {"\x1bOA", {"00 48"}},
      {"\x1b[B", {"00 50"}},
      {"\x1b[D", {"00 4b"}},
      {"\x1b[C", {"00 4d"}},
      {"\x1b[H", {"00 47"}},
      {"\x1b[1~", {"00 47"}},
      {"\x1b[F", {"00 4f"}},
      {"\x1b[4~", {"00 4f"}},
      {"\x1b[5~", {"00 49"}},
      {"\x1b[6~", {"00 51"}},
      {"\x1b[2~", {"00 52"}},
      {"\x1b[3~", {"00 53"}},
      {"\x1bOP", {"00 3b"}},
      {"\x1b[11~", {"00 3b"}},
      {"\x1b[21~", {"00 44"}},
      {"\x1b[23~", {"00 85"}},
      {"\x1b[24~", {"00 86"}},
      {"\x1b[1;2P", {"00 54"}},
      {"\x1b[15;5~", {"00 62"}},
      {"\x1b[1;3Q", {"00 69"}},
      {"\x1b[Z", {"00 0f"}},
      {"\x1b[1;5F", {"00 75"}},
      {"\x1b[5;5~", {"00 84"}},
      {"\x1b[6;5~", {"00 76"}},
      {"\x1b[1;5H", {"00 77"}},
      {"\x1b[1;5D", {"00 73"}},
      {"\x1b[1;5C", {"00 74"}},
      {"\x1b[1;2A", {"00 48"}},
      {"\x1b[1;3A", {"00 98"}},
      {"\r", {"0d"}},
      {"\x7f", {"08"}},
      {"\x08", {"08"}},
      {"\t", {"09"}},
      {"\x03", {"03"}},
      {"\x1a", {"1a"}},
      {"\x1c", {"1c"}},
      {"\x13", {"13"}},
      {"\x11", {"11"}},
      {"\x1d", {"1d"}},
      {"\n", {"0a"}},
      {"a", {"61"}},
      {"Z", {"5a"}},
      {"\xc3\xa9", {"82"}},
      {"\xc2\xbd", {"ab"}},
      {"\xe2\x94\x82", {"b3"}},
      {"\xe2\x82\xac", {"3f"}},
      {"\x1bx", {"00 2d"}},
      {"\x1b"
       "1",
       {"00 78"}},
      {"\x1b.", {"1b", "2e"}},
      {"\x1b\x7f", {"00 0e"}},
      {"ab\x1b[Ac", {"61", "62", "00 48", "63"}},
  };
  for (const KeyCase& c : cases) {
    // A fresh decoder for each case keeps an unfinished sequence from spilling into the next one.
    InputDecoder decoder("xterm-256color");
    EXPECT_EQ(Keys(decoder, c.bytes), c.keys) << Hex(c.bytes);
  }
  InputDecoder decoder("xterm-256color");
  // The explicit length is needed, since a literal "\0" would convert to an empty string.
  EXPECT_EQ(Keys(decoder, std::string(1, '\0')), std::vector<std::string>{"00 03"});
}

TEST(HostInputTest, LoneEscapeWaitsForTheSequenceDelay) {
  InputDecoder decoder("xterm-256color");
  EXPECT_TRUE(Keys(decoder, "\x1b", 100 * kMs).empty());
  EXPECT_EQ(decoder.TimeoutMillis(100 * kMs), InputDecoder::kEscapeMillis);
  EXPECT_TRUE(Keys(decoder, "", 110 * kMs).empty());
  // The Esc came at 100 ms, so 10 of its 25 ms are used up and 15 remain. At exactly 125 ms it is
  // delivered, and -1 then means that nothing is waiting.
  EXPECT_EQ(decoder.TimeoutMillis(110 * kMs), 15);
  EXPECT_EQ(Keys(decoder, "", 125 * kMs), std::vector<std::string>{"1b"});
  EXPECT_EQ(decoder.TimeoutMillis(125 * kMs), -1);
  // A sequence that comes in two reads, within the delay, is one key.
  EXPECT_TRUE(Keys(decoder, "\x1b[", 200 * kMs).empty());
  EXPECT_EQ(Keys(decoder, "A", 210 * kMs), std::vector<std::string>{"00 48"});
  // Esc twice quickly is two Escs.
  EXPECT_TRUE(Keys(decoder, "\x1b\x1b", 300 * kMs).empty());
  EXPECT_EQ(Keys(decoder, "", 330 * kMs), (std::vector<std::string>{"1b", "1b"}));
}

// The expected cell counts from 0 although reports count from 1. In buttons, bit 0 is left, bit 1
// right and bit 2 middle.
struct MouseCase {
  const char* bytes;
  int column, row;
  uint16_t buttons;
};

TEST(HostInputTest, SgrMouseReportsGiveCellAndButtons) {
  // One decoder serves all the steps, because a report names one button and the others held must
  // be remembered: right down after left down gives 1 + 2 = 3. The order of the table therefore
  // matters.
  InputDecoder decoder("xterm-256color");
  const MouseCase steps[] = {
      {"\x1b[<0;11;6M", 10, 5, 1},      // left down
      {"\x1b[<32;12;6M", 11, 5, 1},     // dragged
      {"\x1b[<2;12;6M", 11, 5, 3},      // right down too
      {"\x1b[<0;12;7m", 11, 6, 2},      // left up
      {"\x1b[<34;1;1M", 0, 0, 2},       // dragged with the right
      {"\x1b[<2;1;1m", 0, 0, 0},        // right up
      {"\x1b[<35;80;50M", 79, 49, 0},   // moved, nothing down
      {"\x1b[<1;5;5M", 4, 4, 4},        // middle down
      {"\x1b[<35;6;5M", 5, 4, 0},       // motion report says no button is down
      {"\x1b[<64;7;5M", 6, 4, 0},       // wheel: moves only
      {"\x1b[<16;3;3M", 2, 2, 1},       // Ctrl-click is a click
      {"\x1b[<0;300;900M", 79, 49, 1},  // beyond the screen: its edge
      {"\x1b[<0;0;0m", 0, 0, 0},
  };
  for (const MouseCase& s : steps) {
    std::vector<InputEvent> events;
    decoder.Push(s.bytes, std::strlen(s.bytes));
    decoder.Decode(0, events);
    // This must be an assertion that stops the test, as events[0] is read next. The message skips
    // the Esc so that printing it does not drive the terminal.
    ASSERT_EQ(events.size(), 1u) << s.bytes + 1;
    EXPECT_TRUE(events[0].mouse);
    EXPECT_EQ(events[0].column, s.column) << s.bytes + 1;
    EXPECT_EQ(events[0].row, s.row) << s.bytes + 1;
    EXPECT_EQ(events[0].buttons, s.buttons) << s.bytes + 1;
  }
}

TEST(HostInputTest, ResetForgetsHalfSequencesAndHeldButtons) {
  InputDecoder decoder("xterm-256color");
  Keys(decoder, "\x1b[<0;1;1M");
  Keys(decoder, "\x1b[1;");
  decoder.Reset();
  EXPECT_EQ(decoder.TimeoutMillis(0), -1);
  // Had the half sequence survived the reset, this letter would have been read as part of it.
  EXPECT_EQ(Keys(decoder, "x"), std::vector<std::string>{"78"});
  std::vector<InputEvent> events;
  decoder.Push("\x1b[<35;2;2M", 10);
  decoder.Decode(0, events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].buttons, 0);
}

TEST(HostInputTest, ALongPasteIsDecodedWhole) {
  InputDecoder decoder("xterm-256color");
  std::string paste(100000, 'p');
  // There is one Push and one Decode for the whole paste, so no byte may be dropped or left for a
  // later call.
  std::vector<std::string> keys = Keys(decoder, paste);
  EXPECT_EQ(keys.size(), paste.size());
}

// Sequences that crash libtermkey 0.22, or make it answer garbage.
TEST(HostInputTest, SequencesNoKeySendsDoNoHarm) {
  for (const char* bytes : {"\x1b[*Z", "\x1b[ A", "\x1b[?$A", "\x1b[1;2 ~", "\x9b*Z", "\x1b[\x93*B",
                            "\x1b[\x1b[*H", "\x1b[?H", "\x1b[>1;2A", "\x1b[=Z", "\x9b?1;2c"}) {
    InputDecoder decoder("xterm-256color");
    EXPECT_EQ(Keys(decoder, bytes, 0), std::vector<std::string>{}) << Hex(bytes);
    // What the delay releases here is ignored; the point is that the next plain letter decodes
    // alone, so the bad sequence has left nothing behind.
    Keys(decoder, "", 100 * kMs);
    EXPECT_EQ(Keys(decoder, "a", 100 * kMs), std::vector<std::string>{"61"}) << Hex(bytes);
  }
}

// Garbage decodes to valid DOS keys and mouse states, and nothing hangs.
TEST(HostInputTest, GarbageGivesOnlyValidEvents) {
  for (const char* term : {"xterm-256color", "tmux-256color", "no-such-terminal", ""}) {
    InputDecoder decoder(term);
    std::mt19937 random(3);
    std::string bytes;
    for (int i = 0; i < 200000; ++i) {
      int r = static_cast<int>(random() % 8);
      // Three draws in eight give Esc, a bracket or a semicolon, so that many sequences get under
      // way; purely random bytes would seldom start one.
      bytes.push_back(r == 0 ? '\x1b' : r == 1 ? '[' : r == 2 ? ';' : static_cast<char>(random()));
    }
    std::vector<InputEvent> events;
    // Pieces of 700 bytes cut sequences at arbitrary places. The last piece is shorter: 285 pieces
    // make 199500 bytes and leave 500.
    for (size_t at = 0; at < bytes.size(); at += 700) {
      decoder.Push(bytes.data() + at, std::min<size_t>(700, bytes.size() - at));
      decoder.Decode(at * kMs, events);
    }
    // The last piece was decoded at 199500 ms and this call comes at 200100 ms, long enough for a
    // pending Esc to be released.
    decoder.Decode(bytes.size() * kMs + 100 * kMs, events);
    EXPECT_FALSE(events.empty());
    for (const InputEvent& e : events) {
      if (e.mouse) {
        EXPECT_TRUE(e.column >= 0 && e.column < 80 && e.row >= 0 && e.row < 50);
        EXPECT_LE(e.buttons, 7);
      } else {
        // A key is one byte, or a zero and a scan code. A zero alone would be a prefix with its
        // second half lost.
        ASSERT_TRUE(e.key.size() == 1 || (e.key.size() == 2 && e.key[0] == '\0')) << Hex(e.key);
        EXPECT_NE(e.key, std::string(1, '\0'));
      }
    }
  }
}
}  // namespace
