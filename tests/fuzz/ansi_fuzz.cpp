// Any byte stream through the interpreter, echo off, into a small window in
// the middle of the 80x50 screen: no crash, no sanitizer report, the cursor
// inside the window and every byte of video memory outside it as it was.
// The bytes go in as the main loop gives them: what follows a tune waits
// until the tune has ended (by itself, by a key or by a lost carrier, as
// the byte after it chooses), and no tune holds them past its time.
// The window is small because a repeat may do a few screens of it: the
// worst inputs stay cheap, so the fuzzer gets through thousands a second.
// The same bytes then go once more, one at a time through the parser's
// step, and must leave the same video memory, cursor, attribute and state
// as AnsiWriteString with its runs of text and parameters.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "emulation/ansi.h"
#include "emulation/interpreter.h"
#include "emulation/music.h"
#include "platform/headless.h"
#include "platform/speaker.h"
#include "platform/video.h"

namespace {
constexpr int kLeft = 31, kTop = 21, kRight = 50, kBottom = 25;
constexpr size_t kRowBytes = 160;

uint8_t g_marked[kVideoMemorySize];

struct Range {
  size_t start, end;
};
// The parts of video memory outside the window: before its first row,
// between its rows and after its last.
std::vector<Range> g_outside;

void FindOutside() {
  size_t start = 0;
  for (int row = kTop; row <= kBottom; ++row) {
    size_t left = (row - 1) * kRowBytes + (kLeft - 1) * 2;
    g_outside.push_back({start, left});
    start = left + (kRight - kLeft + 1) * 2;
  }
  g_outside.push_back({start, kVideoMemorySize});
}

bool OutsideUntouched(const uint8_t* memory) {
  for (const Range& r : g_outside)
    if (std::memcmp(memory + r.start, g_marked + r.start, r.end - r.start) != 0) return false;
  return true;
}

void Start() {
  HeadlessOptions options;
  // A tune waits for the speaker in virtual time: with no empty polls
  // before the clock jumps, the wait costs a few polls a note.
  options.idlePollsBeforeJump = 1;
  HeadlessStart(options);
  VideoLoad8x8Font();
  VideoSetBlink(false);
  for (int i = 0; i < kVideoMemorySize; ++i) g_marked[i] = static_cast<uint8_t>(i * 7 + 3);
  FindOutside();
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// Plays the tune out in virtual time, or ends it early.
void HoldWhileTheTunePlays(uint8_t next) {
  uint64_t start = HeadlessNow();
  if (next & 1) (next & 2) ? AnsiEndTune() : AnsiEndSequence();
  while (AnsiTunePlaying()) {
    if (HeadlessNow() - start > kMusicForegroundMicros + 500000) Fail("a tune held past its time");
    HeadlessAdvance(250000);
  }
}

// The input as the main loop gives it, from the state AnsiInit leaves: up to
// each byte that may end a tune, then a hold while the tune plays.
void Feed(const uint8_t* data, size_t size, bool oneByOne) {
  SpeakerSilence();
  HeadlessClearTones();
  MusicReset();
  AnsiInit();
  AnsiSetWindow(-1, kLeft, kTop, kRight, kBottom);
  std::memcpy(VideoMemory(), g_marked, sizeof g_marked);
  const int16_t off = 0;
  const auto* text = reinterpret_cast<const char*>(data);
  for (size_t at = 0; at < size;) {
    const void* found = std::memchr(text + at, 0x0e, size - at);
    size_t end = found ? static_cast<const char*>(found) - text + 1 : size;
    if (oneByOne) {
      for (size_t i = at; i < end; ++i) InterpretByte(data[i], off, off);
      AnsiWriteString("", off, off);  // the cursor put in place, as after a call
    } else {
      AnsiWriteString(std::string(text + at, end - at), off, off);
    }
    at = end;
    if (AnsiTunePlaying()) HoldWhileTheTunePlays(at < size ? data[at] : 0);
  }
}

struct Outcome {
  std::vector<uint8_t> memory;
  int col, row, attr;
  parser::State state;
};

Outcome Take() {
  const uint8_t* memory = VideoMemory();
  return {{memory, memory + kVideoMemorySize},
          AnsiCursorColumn(),
          AnsiCursorRow(),
          AnsiAttribute(),
          ParserState()};
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = (Start(), true);
  (void)started;
  Feed(data, size, false);
  if (!OutsideUntouched(VideoMemory())) Fail("video memory changed outside the window");
  if (AnsiCursorColumn() < kLeft || AnsiCursorColumn() > kRight || AnsiCursorRow() < kTop ||
      AnsiCursorRow() > kBottom)
    Fail("cursor left the window");
  Outcome asStrings = Take();

  Feed(data, size, true);
  Outcome oneByOne = Take();
  if (asStrings.memory != oneByOne.memory) Fail("one byte at a time drew otherwise");
  if (asStrings.col != oneByOne.col || asStrings.row != oneByOne.row)
    Fail("one byte at a time left the cursor elsewhere");
  if (asStrings.attr != oneByOne.attr) Fail("one byte at a time left another attribute");
  if (asStrings.state != oneByOne.state) Fail("one byte at a time left another state");
  SpeakerSilence();
  HeadlessClearTones();
  return 0;
}
