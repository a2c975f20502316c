// A headless machine in the terminal's screen mode: 80x50 colour text with
// blinking off and the interpreter's window on rows 2 to 42.
#pragma once
#include "emulation/ansi.h"
#include "support/headless_fixture.h"
#include "platform/textprint.h"
#include "platform/video.h"

class ScreenTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    TextWidth(80, 50);
    VideoSetBlink(false);
    AnsiInit();
    AnsiSetWindow(-1, 1, 2, 80, 42);
  }
};
