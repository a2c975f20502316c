/*
 * Feeds byte strings to the terminal interpreter on a headless machine and checks what they cause:
 * cells, cursor, attribute, tones, echo, pointer hiding and replies. The bytes go in through
 * AnsiWriteString, or through the fixture's Write when echo is off, and the results are read back
 * from the headless screen, the recorded tones and the video ports. Hooks report into globals that
 * outlive a test, so the echo fixture empties its strings before each run. Hooks are installed
 * after the terminal has been reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "emulation/ansi.h"
#include "emulation/ansi_fixture.h"
#include "platform/headless.h"
#include "platform/interrupts.h"
#include "platform/lowmem.h"
#include "platform/ports.h"
#include "platform/speaker.h"
#include "platform/timer.h"
#include "platform/video.h"

namespace {
// The two bytes that open AVATAR sequences: 22 starts a command, 25 a character repeat (character,
// count). Together, 22 25 start a pattern repeat: length, pattern, count.
constexpr int V = 22, Y = 25;

std::string g_captured, g_printed;
// Handed to AnsiWriteString as the printer flag and cleared from inside the printer hook, so the
// interpreter has to read the caller's variable again for each byte.
int16_t g_printerOn = 0;
void CaptureToText(uint8_t byte) {
  g_captured.push_back(static_cast<char>(byte));
}
void PrintToText(uint8_t byte) {
  g_printed.push_back(static_cast<char>(byte));
}
// A printer that times out at its first byte: the check switches echo off.
void PrinterTimesOut(uint8_t byte) {
  PrintToText(byte);
  g_printerOn = 0;
}

int g_hides = 0, g_shows = 0;
void CountHide() {
  ++g_hides;
}
void CountShow() {
  ++g_shows;
}

// Interrupt 0x33 is the mouse driver: function 1 shows the pointer, 2 hides it, 4 moves it to
// pixel cx, dx. Cells are 8 pixels, so 40 * 8 is column 41 counted from 1.
void MouseCall(uint16_t function, uint16_t cx = 0, uint16_t dx = 0) {
  Registers in, out;
  in.ax = function;
  in.cx = cx;
  in.dx = dx;
  CallInterrupt(0x33, in, out);
}

// The CRT controller's cursor location registers 14 and 15.
int CursorLocation() {
  // A register number goes to the index port before its value is read from the data port. The
  // result counts character cells, not bytes, from the start of video memory.
  OutPortByte(0x3D4, 14);
  int high = InPortByte(0x3D5);
  OutPortByte(0x3D4, 15);
  return high << 8 | InPortByte(0x3D5);
}

class AnsiEchoTest : public AnsiTest {
 protected:
  void SetUp() override {
    AnsiTest::SetUp();
    g_captured.clear();
    g_printed.clear();
    AnsiSetEchoHooks(CaptureToText, PrintToText);
  }
};
}  // namespace

// Controls, sequences, repeated characters and tunes leave no echo. The '?' does, because it
// cannot continue the CSI before it and is shown as text. The closing 0 and 127 are characters
// too; they come from Bytes because a string literal would end at the 0.
TEST_F(AnsiEchoTest, EchoesShownCharactersAndCarriageReturnsOnly) {
  const int16_t on = 1;
  std::string bytes = "AB\r\n\b\t\a\x0c" + Csi("1m") + "C" + Bytes({Y, 'x', 3}) +
                      Bytes({V, Y, 1, 'p', 2}) + Bytes({V, 6}) + Csi("?") + At(3, 3) + "\r" +
                      Csi("MFCDE\x0e") + Bytes({0, 127});
  AnsiWriteString(bytes, on, on);
  EXPECT_EQ(g_captured, "AB\rC?\r" + Bytes({0, 127}));
  EXPECT_EQ(g_printed, g_captured);
}

TEST_F(AnsiEchoTest, FlagsOtherThanOneAreOff) {
  const int16_t two = 2, minusOne = -1, on = 1;
  // Both values are non-zero, so a plain truth test of the flags would fail here; 1 alone means
  // on.
  AnsiWriteString("ab\r", two, minusOne);
  EXPECT_EQ(g_captured, "");
  EXPECT_EQ(g_printed, "");
  AnsiWriteString("c", on, two);
  EXPECT_EQ(g_captured, "c");
  EXPECT_EQ(g_printed, "");
}

TEST_F(AnsiEchoTest, PrinterSwitchedOffByItsCheckStopsAtOnce) {
  AnsiSetEchoHooks(CaptureToText, PrinterTimesOut);
  const int16_t on = 1;
  g_printerOn = 1;
  // The hook clears the flag while 'a' is printed, so 'b' and 'c' skip the printer but still reach
  // the capture and the screen.
  AnsiWriteString("abc", on, g_printerOn);
  EXPECT_EQ(g_printed, "a");
  EXPECT_EQ(g_captured, "abc");
  EXPECT_EQ(HeadlessRowText(2).substr(0, 3), "abc");
}

TEST_F(AnsiTest, WithoutHooksNothingIsEchoed) {
  const int16_t on = 1;
  AnsiWriteString("abc\r", on, on);  // must not crash or call anything
  EXPECT_EQ(HeadlessRowText(2).substr(0, 3), "abc");
}

TEST_F(AnsiTest, SequencesContinueAcrossCalls) {
  // After the CSI move come 22, 8, 7, 9: an AVATAR move to row 7, column 9. If the state were lost
  // between calls, the 8, 7 and 9 would act as backspace, bell and tab. Unlike the CSI row, the
  // AVATAR row is a screen row, not one counted from the window's top.
  for (std::string part : {"\x1b", "[", "5", ";1", "0", "H", "\x16", "\x08", "\x07", "\x09"})
    Write(part);
  EXPECT_EQ(AnsiCursorColumn(), 9);
  EXPECT_EQ(AnsiCursorRow(), 7);
}

TEST_F(AnsiTest, BellSoundsTheSignalTone) {
  HeadlessClearTones();
  Write("\a");
  auto tones = HeadlessTones();
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_EQ(tones[0].frequency, 3140);
  EXPECT_NEAR(tones[0].seconds, 1.25 / kTicksPerSecond, 1e-9);
  // Checks the length as a plain number as well, so that a wrong kTicksPerSecond cannot hide in
  // the line above.
  EXPECT_NEAR(tones[0].seconds, 0.069, 0.001);
}

TEST_F(AnsiTest, PointerIsHiddenAroundScrollsAndCursorMoves) {
  AnsiSetPointerHooks(CountHide, CountShow);
  // In turn: a line feed on the last row, which scrolls, a cursor move, a clear, and an AVATAR
  // scroll by one line of rows 2 to 5.
  Write(At(1, 42) + "x\n" + Csi("5C") + "\x0c" + Bytes({V, 10, 1, 2, 1, 5, 80}));
  EXPECT_GT(g_hides, 3);
  EXPECT_EQ(g_hides, g_shows);
  int hidesBefore = g_hides;
  Write("plain text");
  EXPECT_EQ(g_hides, hidesBefore) << "single cells are written without hiding the pointer";
}

TEST_F(AnsiTest, ScrollDoesNotCarryTheMousePointer) {
  MouseCall(4, 40 * 8, 19 * 8);  // over column 41, row 20
  MouseCall(1);
  ASSERT_NE(HeadlessAttr(20, 41), 6) << "the pointer shows";
  // The Q is put just below the pointer, and the line feed on row 42 lifts it into the pointer's
  // cell at row 20. An image left in video memory during the scroll would land on row 19. The
  // pointer is hidden before the cells are read, so they show the text itself.
  Write(At(41, 21) + "Q" + At(1, 42) + "\n");
  MouseCall(2);
  EXPECT_EQ(HeadlessChar(20, 41), 'Q');
  EXPECT_EQ(HeadlessAttr(19, 41), 6) << "the pointer image was scrolled with the text";
}

TEST_F(AnsiTest, RejectedWindowKeepsTheOldOne) {
  struct Window {
    int left, top, right, bottom;
  };
  for (Window w :
       {Window{10, 5, 9, 20}, Window{10, 20, 30, 19}, Window{1, 2, 81, 42}, Window{1, 2, 80, 51},
        Window{0, 2, 80, 42}, Window{1, 0, 80, 42}, Window{-5, -5, 3, 3}}) {
    // Parks the cursor away from the corner, which shows that even a rejected window sends it home
    // to column 1, row 2.
    Write(At(30, 20));
    AnsiSetWindow(-1, static_cast<int16_t>(w.left), static_cast<int16_t>(w.top),
                  static_cast<int16_t>(w.right), static_cast<int16_t>(w.bottom));
    EXPECT_EQ(AnsiCursorColumn(), 1);
    EXPECT_EQ(AnsiCursorRow(), 2);
    // An oversized position is clamped to the window's last cell, so it reveals which bounds are
    // in force.
    Write(Csi("99;99H"));
    EXPECT_EQ(AnsiCursorColumn(), 80);
    EXPECT_EQ(AnsiCursorRow(), 42);
  }
}

TEST_F(AnsiTest, SmallWindowBoundsEverything) {
  AnsiSetWindow(-1, 11, 6, 20, 8);
  FillBorderRows();
  // The window is 10 columns by 3 rows, so 36 characters wrap and scroll, and the repeat of 40
  // overruns it again. After the clear, the fill asks for 255 by 255 cells from the cursor behind
  // 'q' and is clipped to columns 12 to 20, giving nine '#' in row 6.
  Write("0123456789abcdefghijklmnopqrstuvwxyz" + Bytes({Y, '*', 40}) + Csi("1;44m") + "\x0c" + "q" +
        Bytes({V, 13, 0x4E, '#', 255, 255}) + Csi("99;99H"));
  EXPECT_EQ(AnsiCursorColumn(), 20);
  EXPECT_EQ(AnsiCursorRow(), 8);
  for (int row = 6; row <= 8; ++row) {
    EXPECT_EQ(HeadlessRowText(row).substr(0, 10), std::string(10, ' ')) << row;
    EXPECT_EQ(HeadlessRowText(row).substr(20), std::string(60, ' ')) << row;
  }
  EXPECT_EQ(HeadlessRowText(6).substr(10, 10), "q#########");
  EXPECT_EQ(HeadlessRowText(5), std::string(80, ' '));
  EXPECT_EQ(HeadlessRowText(9), std::string(80, ' '));
  ExpectBorderRowsUntouched();
}

TEST_F(AnsiTest, WholeScreenWindowAndOtherPage) {
  // A left edge of -1 selects the whole screen, whereas -5 is rejected above. CSI rows then equal
  // screen rows, so the next line does without At, which subtracts one.
  AnsiSetWindow(-1, -1, 0, 0, 0);
  Write(Csi("50;80H") + "Z");  // the bottom-right cell of the screen scrolls it all
  EXPECT_EQ(HeadlessChar(49, 80), 'Z');
  EXPECT_EQ(AnsiCursorRow(), 50);
  AnsiSetWindow(1, 1, 2, 80, 42);  // page 1 starts at the BIOS page size
  Write("P");
  EXPECT_EQ(HeadlessChar(2, 1, 1), 'P');
  EXPECT_NE(HeadlessChar(2, 1, 0), 'P');
  uint16_t pageSize = PeekWord(bios::kSegment, bios::kPageSize);
  // The BIOS page size is in bytes, two to a cell, hence the half. Row 2 adds 80 cells, and the
  // 'P' has moved the cursor one column on.
  EXPECT_EQ(CursorLocation(), pageSize / 2 + 80 + 1);
}

namespace {
// A nested repeat of the byte: 255 copies, nested levels deep.
std::string NestedRepeat(char byte, int levels) {
  // Each level adds four bytes (22, 25, length, count), and the length has to fit in one byte.
  // Level n wraps 1 + 4 * (n - 1) bytes, so 64 levels is the limit.
  std::string pattern(1, byte);
  for (int level = 0; level < levels; ++level)
    pattern = Bytes({V, Y, static_cast<int>(pattern.size())}) + pattern + Bytes({255});
  return pattern;
}
}  // namespace

TEST_F(AnsiTest, NestedRepeatsExpandInFull) {
  std::string tens = Bytes({V, Y, 1, 'a', 10});
  // The inner repeat is 5 bytes long and draws ten characters; the outer one takes it 30 times.
  Write(Bytes({V, Y, static_cast<int>(tens.size())}) + tens + Bytes({30}) + "b");
  // 300 characters: three full rows and 60 more.
  EXPECT_EQ(HeadlessRowText(5), std::string(60, 'a') + "b" + std::string(19, ' '));
  EXPECT_EQ(AnsiCursorColumn(), 62);
  EXPECT_EQ(AnsiCursorRow(), 5);
}

// What the worst nestings may cost, counted in pointer hides (each BIOS
// scroll or clear hides the pointer once): within the budget of screens, and
// the bytes after the repeat are taken as usual.
TEST_F(AnsiTest, ARepeatDoesAtMostItsScreensOfWork) {
  AnsiSetPointerHooks(CountHide, CountShow);
  const int windowCells = 80 * 41;
  // The budget is counted in cells. The limits below follow from the price of each action: a line
  // feed or a full row of text costs 80 cells, a clear or a whole-window scroll costs 80 * 41 =
  // 3280.
  const int budget = kAnsiRepeatScreens * windowCells;
  struct Case {
    const char* name;
    std::string inner;
    int levels;
    int maxHides;  // the scrolls and clears the budget pays for
  } cases[] = {
      {"form feeds", "\x0c", 3, kAnsiRepeatScreens + 1},
      {"line feeds", "\n", 3, budget / 80 + 1},
      {"line feeds, deepest", "\n", 60, budget / 80 + 1},
      {"window scrolls", Bytes({V, 10, 1, 2, 1, 42, 80}), 3, budget / windowCells + 1},
      {"text", "x", 4, budget / 80 + 1},
  };
  for (const Case& c : cases) {
    ResetTerminal();
    AnsiSetPointerHooks(CountHide, CountShow);
    FillBorderRows();
    std::string bomb = c.inner;
    // Stops wrapping before the pattern outgrows its one-byte length.
    for (int level = 0; level < c.levels && bomb.size() + 4 <= 255; ++level)
      bomb = Bytes({V, Y, static_cast<int>(bomb.size())}) + bomb + Bytes({255});
    // Zeroed after the reset, so that clearing the window there is not charged to the repeat.
    g_hides = 0;
    Write(bomb);
    EXPECT_LE(g_hides, c.maxHides + 1) << c.name;  // + 1: the placing of the cursor
    // Were any of the cut repeat still waiting for input, it would swallow these bytes.
    Write(Csi("H") + "OK");
    EXPECT_EQ(HeadlessRowText(2).substr(0, 2), "OK") << c.name;
    ExpectBorderRowsUntouched();
  }
}

TEST_F(AnsiTest, ACutRepeatHasFilledTheWindowAndWhatFollowsIsDrawnAfterIt) {
  // Three levels ask for 255 * 255 * 255 = 16,581,375 characters, so the budget cuts the repeat
  // short.
  Write(NestedRepeat('x', 3) + "!");
  for (int row = 2; row < AnsiCursorRow(); ++row)
    ASSERT_EQ(HeadlessRowText(row), std::string(80, 'x')) << "row " << row;
  EXPECT_EQ(HeadlessChar(AnsiCursorRow(), AnsiCursorColumn() - 1), '!');
  EXPECT_GT(AnsiCursorRow(), 40);
}

TEST_F(AnsiTest, ATuneInsideARepeatIsNotPlayed) {
  HeadlessClearTones();
  std::string tune = Csi("MFT255L64C") + "\x0e";
  Write(Bytes({V, Y, static_cast<int>(tune.size())}) + tune + Bytes({255}) + "after");
  EXPECT_TRUE(HeadlessTones().empty());
  EXPECT_EQ(HeadlessRowText(2).substr(0, 5), "after");
  // The same bytes played on their own prove that the tune is valid and that the repeat is what
  // silenced it.
  Write(tune);
  EXPECT_FALSE(HeadlessTones().empty());  // outside a repeat it plays
}

TEST_F(AnsiTest, OverlongMusicTextIsAbandonedAndTheBytesAfterItAreShown) {
  HeadlessClearTones();
  // The 'N' is the first byte past the limit: it ends the music state and is drawn, and so is the
  // 14, which has no tune left to finish.
  Write(Csi("MF") + std::string(kAnsiMusicTextLimit, 'C') + "NO CARRIER" + "\x0e");
  EXPECT_TRUE(HeadlessTones().empty());
  EXPECT_EQ(HeadlessRowText(2).substr(0, 11), "NO CARRIER\x0e");
  EXPECT_FALSE(AnsiTunePlaying());
  // Legato gives one tone per note, and a quarter note at tempo 255 lasts 240 / (255 * 4) = 0.235
  // seconds. Ten seconds are full after 43 notes, fewer than the queue of 64 holds, so the whole
  // tune is queued without polling.
  Write(Csi("MFMLT255") + std::string(kAnsiMusicTextLimit - 8, 'C') + "\x0e");
  EXPECT_TRUE(AnsiTunePlaying());
  double queued = 0;
  for (const RecordedTone& tone : HeadlessTones()) queued += tone.seconds;
  EXPECT_NEAR(queued, kMusicForegroundMicros / 1e6, 1e-4) << "the text plays its ten seconds";
}

TEST_F(AnsiTest, EndingASequenceLetsTheNextBytesStartAfresh) {
  struct Case {
    const char* name;
    std::string halfRead;
  } cases[] = {
      {"CSI", Csi("5;1")},
      {"after ESC", "\x1b"},
      {"music", Csi("MFCDE")},
      {"music intro", Csi("M")},
      {"AVATAR code", Bytes({V})},
      {"AVATAR argument", Bytes({V, 1})},
      {"character repeat", Bytes({Y})},
      {"pattern", Bytes({V, Y, 5, 'a', 'b'})},
      {"insert mode", Bytes({V, 9})},
  };
  for (const Case& c : cases) {
    ResetTerminal();
    HeadlessClearTones();
    Write(c.halfRead);
    AnsiEndSequence();
    // The 14 would end and play a tune still being read; in the ground state it is just a
    // character. The blank expected after it shows that no pending repeat drew more.
    Write(Csi("H") + "ok\x0e");
    EXPECT_EQ(HeadlessRowText(2).substr(0, 4), "ok\x0e ") << c.name;
    // An AVATAR attribute command still waiting for its argument would have taken the ESC as the
    // colour.
    EXPECT_EQ(AnsiAttribute(), 6) << c.name;
    EXPECT_TRUE(HeadlessTones().empty()) << c.name;
  }
}

TEST_F(AnsiTest, MusicTextGoesToThePlayer) {
  HeadlessClearTones();
  Write(Csi("MFT120CDE\x0e"));
  auto tones = HeadlessTones();
  ASSERT_EQ(tones.size(), 6u);  // three notes, each with its silence
  EXPECT_EQ(tones[0].frequency, 1047);
  EXPECT_EQ(tones[2].frequency, 1175);
  EXPECT_EQ(tones[4].frequency, 1319);
  Write(Csi("MF\x0e") + Csi("MB") + Csi("MFC") + "\x1b[1;44m" + Csi("MFC\x16\x0e"));
  // Empty, not music, abandoned: nothing; a fault after a note: the note.
  EXPECT_EQ(HeadlessTones().size(), 8u);
  // The ESC that broke off the tune still opened its own sequence: bold turns 6 into 0x0E, and
  // blue background adds 0x10.
  EXPECT_EQ(AnsiAttribute(), 0x1E);
}

TEST_F(AnsiTest, BellFloodNeverWaitsForTheSpeaker) {
  uint64_t start = HeadlessNow();
  Write(std::string(500, '\a'));
  // 500 bells sound for 34 seconds; the queue holds 128 of them.
  EXPECT_LT(HeadlessNow() - start, 1'000'000u);
  EXPECT_LE(SpeakerPending(), 2 * kMusicQueueNotes);
  EXPECT_LT(HeadlessTones().size(), 200u);
}

class MonochromeAnsiTest : public AnsiTest {
  HeadlessOptions Options() override {
    HeadlessOptions o;
    o.settings.videoColors = "mono";
    return o;
  }
  // Goes straight to HeadlessTest, because AnsiTest's SetUp would switch to colour mode 3 with 50
  // rows. The window ends at row 24 to suit the 25-row screen.
  void SetUp() override {
    HeadlessTest::SetUp();
    AnsiInit();
    AnsiSetWindow(-1, 1, 2, 80, 24);
  }
};

TEST_F(MonochromeAnsiTest, ColoursAreIgnoredAndTheMonoCursorPortIsUsed) {
  Write(Csi("31;44m") + "x" + Csi("1;5;7m") + Csi("10;20H"));
  EXPECT_EQ(HeadlessAttr(2, 1), 6);
  // Bold and blink make 0x8E of 6, and reverse swaps the halves to 0xE8.
  EXPECT_EQ(AnsiAttribute(), 0xE8);
  OutPortByte(0x3B4, 15);
  // Window row 10 is screen row 11, so the cell offset is 10 * 80 + 19 = 819, whose low byte is
  // 51.
  EXPECT_EQ(InPortByte(0x3B5), (10 * 80 + 19) & 0xFF);
}

TEST_F(AnsiTest, CursorPositionReportGoesOutThroughTheReplyHook) {
  // Static, so the lambda can reach it without a capture.
  static std::string replies;
  replies.clear();
  Write(Csi("6n"));  // without a hook the reply goes nowhere
  AnsiSetReplyHook([](const std::string& reply) { replies += reply; });
  Write(Csi("6n"));
  Write(At(12, 5) + Csi("6n") + Csi("0;0n") + At(80, 42) + Csi("255n"));
  // Replies give screen rows, so the home position reads 02;01, with at least two digits per
  // number. The parameters 0;0 and 255 get the same report as 6.
  EXPECT_EQ(replies, "\x1b[02;01R\x1b[05;12R\x1b[05;12R\x1b[42;80R");
  AnsiSetReplyHook(nullptr);
}
