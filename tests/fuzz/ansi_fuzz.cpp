// Any byte stream through the interpreter, echo off, into a small window in
// the middle of the 80x50 screen: no crash, no sanitizer report, the cursor
// inside the window and every byte of video memory outside it as it was.
// The bytes go in as the main loop gives them: what follows a tune waits
// until the tune has ended (by itself, by a key or by a lost carrier, as
// the byte after it chooses), and no tune holds them past its time.
// The window is small because a repeat may do a few screens of it: the
// worst inputs stay cheap, so the fuzzer gets through thousands a second.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "emulation/ansi.h"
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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = (Start(), true);
  (void)started;
  MusicReset();
  AnsiInit();
  AnsiSetWindow(-1, kLeft, kTop, kRight, kBottom);
  uint8_t* memory = VideoMemory();
  std::memcpy(memory, g_marked, sizeof g_marked);

  const int16_t off = 0;
  const auto* text = reinterpret_cast<const char*>(data);
  for (size_t at = 0; at < size;) {
    // Up to the next byte that may end a tune.
    const void* found = std::memchr(text + at, 0x0e, size - at);
    size_t end = found ? static_cast<const char*>(found) - text + 1 : size;
    AnsiWriteString(std::string(text + at, end - at), off, off);
    at = end;
    if (AnsiTunePlaying()) HoldWhileTheTunePlays(at < size ? data[at] : 0);
  }

  if (!OutsideUntouched(memory)) Fail("video memory changed outside the window");
  if (AnsiCursorColumn() < kLeft || AnsiCursorColumn() > kRight || AnsiCursorRow() < kTop ||
      AnsiCursorRow() > kBottom)
    Fail("cursor left the window");
  SpeakerSilence();
  HeadlessClearTones();
  return 0;
}
