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
#include "serial/com.h"

namespace {
constexpr int V = 22, Y = 25;

std::string g_captured, g_printed;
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

void MouseCall(uint16_t function, uint16_t cx = 0, uint16_t dx = 0) {
  Registers in, out;
  in.ax = function;
  in.cx = cx;
  in.dx = dx;
  CallInterrupt(0x33, in, out);
}

// The CRT controller's cursor location registers 14 and 15.
int CursorLocation() {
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
  EXPECT_NEAR(tones[0].seconds, 0.069, 0.001);
}

TEST_F(AnsiTest, PointerIsHiddenAroundScrollsAndCursorMoves) {
  AnsiSetPointerHooks(CountHide, CountShow);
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
    Write(At(30, 20));
    AnsiSetWindow(-1, static_cast<int16_t>(w.left), static_cast<int16_t>(w.top),
                  static_cast<int16_t>(w.right), static_cast<int16_t>(w.bottom));
    EXPECT_EQ(AnsiCursorColumn(), 1);
    EXPECT_EQ(AnsiCursorRow(), 2);
    Write(Csi("99;99H"));
    EXPECT_EQ(AnsiCursorColumn(), 80);
    EXPECT_EQ(AnsiCursorRow(), 42);
  }
}

TEST_F(AnsiTest, SmallWindowBoundsEverything) {
  AnsiSetWindow(-1, 11, 6, 20, 8);
  FillBorderRows();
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
  AnsiSetWindow(-1, -1, 0, 0, 0);
  Write(Csi("50;80H") + "Z");  // the bottom-right cell of the screen scrolls it all
  EXPECT_EQ(HeadlessChar(49, 80), 'Z');
  EXPECT_EQ(AnsiCursorRow(), 50);
  AnsiSetWindow(1, 1, 2, 80, 42);  // page 1 starts at the BIOS page size
  Write("P");
  EXPECT_EQ(HeadlessChar(2, 1, 1), 'P');
  EXPECT_NE(HeadlessChar(2, 1, 0), 'P');
  uint16_t pageSize = PeekWord(bios::kSegment, bios::kPageSize);
  EXPECT_EQ(CursorLocation(), pageSize / 2 + 80 + 1);
}

namespace {
// A nested repeat of the byte: 255 copies, nested levels deep.
std::string NestedRepeat(char byte, int levels) {
  std::string pattern(1, byte);
  for (int level = 0; level < levels; ++level)
    pattern = Bytes({V, Y, static_cast<int>(pattern.size())}) + pattern + Bytes({255});
  return pattern;
}
}  // namespace

TEST_F(AnsiTest, NestedRepeatsExpandInFull) {
  Write(NestedRepeat('a', 3).substr(0, 3) + NestedRepeat('a', 2) + Bytes({1}));
  // 255 x 255 = 65025 characters: 812 full rows and 65 more.
  EXPECT_EQ(AnsiCursorColumn(), 66);
  EXPECT_EQ(AnsiCursorRow(), 42);
  EXPECT_EQ(HeadlessRowText(42), std::string(65, 'a') + std::string(15, ' '));
  EXPECT_EQ(HeadlessRowText(2), std::string(80, 'a'));
}

TEST_F(AnsiTest, ExpandedPatternIsCappedAt64KiB) {
  std::string threeLevels = NestedRepeat('a', 3);
  Write(Bytes({V, Y, static_cast<int>(threeLevels.size())}) + threeLevels + Bytes({1}));
  // Of the 255^3 characters the first 65536 bytes of the pattern are kept
  // (the cut may leave part of a nested repeat at the end): 819 rows and
  // up to 16 more characters.
  EXPECT_GE(AnsiCursorColumn(), 12);
  EXPECT_LE(AnsiCursorColumn(), 17);
  EXPECT_EQ(AnsiCursorRow(), 42);
}

TEST_F(AnsiTest, OneRepeatProducesAtMostItsBudget) {
  AnsiSetPointerHooks(CountHide, CountShow);
  AnsiSetWindow(-1, 1, 2, 10, 2);  // a small window keeps the clearing cheap
  g_hides = 0;
  std::string ff = NestedRepeat('\x0c', 2);  // every form feed clears with the BIOS
  Write(Bytes({V, Y, static_cast<int>(ff.size())}) + ff + Bytes({255}));
  EXPECT_LE(g_hides, static_cast<int>(kAnsiRepeatOutputLimit) + 1);
  EXPECT_GT(g_hides, static_cast<int>(kAnsiRepeatOutputLimit) * 9 / 10);
  AnsiSetWindow(-1, 1, 2, 80, 42);
  FillBorderRows();
  std::string bomb = NestedRepeat('x', 5);
  Write(Bytes({V, Y, static_cast<int>(bomb.size())}) + bomb + Bytes({255}) + Csi("H") + "OK");
  EXPECT_EQ(HeadlessRowText(2).substr(0, 3), "OKx");
  ExpectBorderRowsUntouched();
}

TEST_F(AnsiTest, OverlongMusicTextIsDroppedAndTheTerminalGoesOn) {
  HeadlessClearTones();
  Write(Csi("MF") + std::string(kAnsiMusicTextLimit + 1, 'C') + "\x0e" + "x");
  EXPECT_TRUE(HeadlessTones().empty());
  EXPECT_EQ(HeadlessRowText(2).substr(0, 2), "x ");
  Write(Csi("MFMLT255") + std::string(kAnsiMusicTextLimit - 8, 'C') + "\x0e");
  EXPECT_EQ(HeadlessTones().size(), kAnsiMusicTextLimit - 8);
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
  EXPECT_EQ(AnsiAttribute(), 0x1E);
}

TEST_F(AnsiTest, BellFloodWaitsForTheSpeaker) {
  Write(std::string(500, '\a'));
  EXPECT_LE(SpeakerPending(), 2 * kMusicQueueNotes);
  EXPECT_EQ(HeadlessTones().size(), 500u);
}

class MonochromeAnsiTest : public AnsiTest {
  HeadlessOptions Options() override {
    HeadlessOptions o;
    o.colour = false;
    return o;
  }
  void SetUp() override {
    HeadlessTest::SetUp();
    AnsiInit();
    AnsiSetWindow(-1, 1, 2, 80, 24);
  }
};

TEST_F(MonochromeAnsiTest, ColoursAreIgnoredAndTheMonoCursorPortIsUsed) {
  Write(Csi("31;44m") + "x" + Csi("1;5;7m") + Csi("10;20H"));
  EXPECT_EQ(HeadlessAttr(2, 1), 6);
  EXPECT_EQ(AnsiAttribute(), 0xE8);
  OutPortByte(0x3B4, 15);
  EXPECT_EQ(InPortByte(0x3B5), (10 * 80 + 19) & 0xFF);
}

TEST_F(AnsiTest, CursorPositionReportGoesOutThroughTheSerialPort) {
  ASSERT_EQ(ComOpen(1, 4000, 512), kComOpened);
  Write(Csi("6n"));
  Write(At(12, 5) + Csi("6n") + Csi("0;0n") + At(80, 42) + Csi("255n"));
  HeadlessAdvanceSeconds(0.2);
  EXPECT_EQ(HeadlessComTake(1), "\x1b[02;01R\x1b[05;12R\x1b[05;12R\x1b[42;80R");
  ComClose();
  Write(Csi("6n"));  // a closed port sends nothing and nothing breaks
  EXPECT_EQ(AnsiCursorRow(), 42);
}
