// Any byte stream through the interpreter, echo off, into the start-up
// window (rows 2 to 42): no crash, no sanitizer report, and every byte of
// video memory outside the window as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "emulation/ansi.h"
#include "emulation/music.h"
#include "platform/headless.h"
#include "platform/speaker.h"
#include "platform/video.h"

namespace {
constexpr int kColumns = 80, kTop = 2, kBottom = 42;

bool InWindow(size_t offset) {
  size_t row = offset / (2 * kColumns) + 1;
  return offset < static_cast<size_t>(2 * kColumns * 50) && row >= kTop && row <= kBottom;
}

void Start() {
  HeadlessOptions options;
  HeadlessStart(options);
  VideoLoad8x8Font();
  VideoSetBlink(false);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = (Start(), true);
  (void)started;
  MusicReset();
  AnsiInit();
  AnsiSetWindow(-1, 1, kTop, kColumns, kBottom);
  uint8_t* memory = VideoMemory();
  for (int i = 0; i < kVideoMemorySize; ++i) memory[i] = static_cast<uint8_t>(i * 7 + 3);
  static uint8_t before[kVideoMemorySize];
  std::memcpy(before, memory, sizeof before);

  const int16_t off = 0;
  AnsiWriteString(std::string(reinterpret_cast<const char*>(data), size), off, off);

  for (size_t i = 0; i < sizeof before; ++i)
    if (!InWindow(i) && memory[i] != before[i]) {
      std::fprintf(stderr, "video memory changed outside the window at offset %zu\n", i);
      std::abort();
    }
  if (AnsiCursorColumn() < 1 || AnsiCursorColumn() > kColumns || AnsiCursorRow() < kTop ||
      AnsiCursorRow() > kBottom) {
    std::fprintf(stderr, "cursor left the window\n");
    std::abort();
  }
  SpeakerSilence();
  HeadlessClearTones();
  return 0;
}
