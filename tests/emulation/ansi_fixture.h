// The terminal window as start-up sets it: an 80x50 screen, rows 2 to 42.
#pragma once
#include <initializer_list>
#include <string>

#include "emulation/ansi.h"
#include "emulation/music.h"
#include "emulation/reset.h"
#include "platform/headless.h"
#include "platform/video.h"
#include "support/headless_fixture.h"

class AnsiTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ResetTerminal();
  }
  void ResetTerminal() {
    VideoSetMode(3);
    VideoLoad8x8Font();
    VideoSetBlink(false);
    ResetEmulation();
    AnsiSetWindow(-1, 1, 2, 80, 42);
    AnsiClearWindow();
  }
  // Marks the rows just outside the window, which nothing may change.
  static void FillBorderRows() {
    uint8_t* memory = VideoMemory();
    for (int row : {1, 43})
      for (int col = 1; col <= 80; ++col) {
        memory[((row - 1) * 80 + col - 1) * 2] = '#';
        memory[((row - 1) * 80 + col - 1) * 2 + 1] = 0x5A;
      }
  }
  static void ExpectBorderRowsUntouched() {
    for (int row : {1, 43}) {
      EXPECT_EQ(HeadlessRowText(row), std::string(80, '#')) << "row " << row << " is outside";
      for (int col = 1; col <= 80; ++col) ASSERT_EQ(HeadlessAttr(row, col), 0x5A);
    }
  }
  static void Write(const std::string& bytes) {
    const int16_t off = 0;
    AnsiWriteString(bytes, off, off);
  }
};

inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}
inline std::string Csi(const std::string& rest) {
  return "\x1b[" + rest;
}
// Moves the cursor to a screen cell of the window (rows 2 to 42).
inline std::string At(int col, int row) {
  return Csi(std::to_string(row - 1) + ";" + std::to_string(col) + "H");
}
