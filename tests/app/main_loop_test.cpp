/*
 * Runs the main loop pass by pass on a virtual clock with a scripted modem on COM1, and checks how
 * it shares its time between received bytes, typed keys, clicks, the status line and flow control.
 * HeadlessComSend puts bytes on the line; RunPasses or MainLoopPass lets the terminal read them,
 * while HeadlessAdvanceSeconds moves time alone so that they pile up. Sent() takes what the
 * terminal transmitted and empties it, so a test calls it first to drop bytes it does not want to
 * count.
 */
#include "app/main_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/main_screen.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"
#include "platform/timer.h"
#include "serial/com.h"
#include "terminal_fixture.h"

namespace {
class MainLoopTest : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    PrepareFiles();
    // Needs the files from PrepareFiles; without them start-up would ask the first-run questions.
    // Failing here skips the test body.
    ASSERT_EQ(RunStartUp(), -1);
    RunPasses(0.5);
    // Drops the modem strings that start-up sends.
    Sent();
  }
};
}  // namespace

TEST_F(MainLoopTest, MainScreenShowsTitleButtonsAndStatusLine) {
  RunPasses(1.5);
  EXPECT_EQ(HeadlessRowText(1), Row80(std::string(26, ' ') + "ZV CLICKDECK  Version 2.4"));
  // Bit 7 is a bright background here, not blinking: bright white on bright blue.
  EXPECT_EQ(HeadlessAttr(1, 1), 0x9F);
  EXPECT_EQ(HeadlessRowText(45).substr(1, 6), "QUIT  ");
  EXPECT_EQ(HeadlessRowText(48).substr(75, 4), "CLS ");
  std::string status = HeadlessRowText(50);
  EXPECT_EQ(status.substr(0, 22), "COM1:9600,N,8,1 ANSI  ");
  EXPECT_EQ(status.substr(59, 7), "Offline");
  std::string clock = status.substr(72, 8);
  RunPasses(1);
  EXPECT_NE(HeadlessRowText(50).substr(72, 8), clock);  // the clock ticks
  EXPECT_EQ(HeadlessRowText(43), std::string(80, ' '));
}

TEST_F(MainLoopTest, KeyFilterSendsOnlyWhatTheModemShouldGet) {
  struct Case {
    const char* name;
    std::string key, sent;
  } cases[] = {
      {"letter", "a", "a"},
      {"Enter", "\r", "\r"},
      {"Backspace", "\x08", "\x08"},
      {"Esc", "\x1B", "\x1B"},
      {"Ctrl-]", "\x1D", "\x1D"},
      {"127", "\x7F", "\x7F"},
      {"Tab", "\t", ""},
      {"line feed", "\n", ""},
      {"Ctrl-A", "\x01", ""},
      {"up arrow", ExtendedKey(scan::kUp), ""},
      {"F1", ExtendedKey(scan::kF1), ""},
      {"Delete", ExtendedKey(scan::kDel), ""},
      {"above 127", "\x82", ""},
  };
  for (const Case& c : cases) {
    Terminal.IdleSeconds = 50;
    HeadlessKey(c.key);
    RunPasses(0.2);
    EXPECT_EQ(Sent(), c.sent) << c.name;
    // The 0.2 seconds may hold a status tick that counts up again, so the check is for less than
    // 50 and not for 0.
    EXPECT_LT(Terminal.IdleSeconds, 50) << c.name;  // any key is activity
  }
}

TEST_F(MainLoopTest, XoffOnceFromFiveHundredWaitingAndXonOnceBelow) {
  HeadlessComSend(1, std::string(600, 'x'));
  // At 9600 baud and 10 bits a byte, 600 bytes need 0.63 seconds.
  HeadlessAdvanceSeconds(1.0);  // the main loop does not run: the bytes collect
  ASSERT_EQ(ComReceiveCount(), 600);
  int passes = 0;
  // The limit on passes turns a loop that stops reading into a failed check instead of a hang.
  while (ComReceiveCount() > 0 && passes < 1000) {
    MainLoopPass();
    ++passes;
  }
  RunPasses(0.5);
  EXPECT_EQ(Sent(), "\x13\x11");
  EXPECT_EQ(Terminal.XoffSent, 0);
  // The next time the buffer fills, the same again.
  HeadlessComSend(1, std::string(600, 'y'));
  HeadlessAdvanceSeconds(1.0);
  RunPasses(1.0);
  EXPECT_EQ(Sent(), "\x13\x11");
}

// Passes until the terminal has sent something; answers the time it took.
double SecondsUntilSent(std::string& sent, double limit = 5) {
  // The caller passes an empty string: with anything in it no pass runs. At the limit the string
  // is still empty and the time is about 5 seconds. Only the first bytes found are taken; later
  // ones are left for Sent().
  auto now = [] { return HeadlessNow() / 1e6; };
  double start = now();
  while (sent.empty() && now() - start < limit) {
    MainLoopPass();
    sent = HeadlessComTake(1);
  }
  return now() - start;
}

TEST_F(MainLoopTest, ARemoteXoffHoldsTypedKeysWhileTheLoopGoesOn) {
  double start = Now();
  HeadlessComSend(1, "\x13");
  RunPasses(0.05);
  HeadlessType("ab");
  HeadlessComSend(1, "drawn");
  RunPasses(0.3);
  EXPECT_EQ(Sent(), "");  // the keys wait in the keyboard buffer
  EXPECT_EQ(HeadlessRowText(2).substr(0, 6),
            "\x13"
            "drawn");
  // A click on CLS runs its command meanwhile.
  HeadlessMouse(48, 77, 1, Now());
  HeadlessMouse(48, 77, 0, Now() + 0.03);
  RunPasses(0.2);
  EXPECT_EQ(HeadlessRowText(2), std::string(80, ' '));
  std::string sent;
  SecondsUntilSent(sent);
  // 18 ticks after the XOFF: XON, then the keys.
  EXPECT_NEAR(Now() - start, 18 / kTicksPerSecond, 0.06);
  RunPasses(0.1);
  // The literal is in two parts because a hex escape would swallow the a and b after it.
  EXPECT_EQ(sent + Sent(),
            "\x11"
            "ab");
}

// A second XOFF within a hold does not lengthen it: the XON still comes 18 ticks after the first.
// In the last case the XOFF at 0.4 starts a new hold, after the XON that is measured at 0.2. The
// allowance of 0.06 seconds is about one tick.
TEST_F(MainLoopTest, TheHoldEndsAtTheRemotesXonOrAfterEighteenTicks) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, std::string>> stream;  // seconds from now, bytes
    double xonAfter;
  } cases[] = {
      {"XOFF alone", {{0, "\x13"}}, 18 / kTicksPerSecond},
      {"the remote's XON", {{0, "\x13"}, {0.3, "\x11"}}, 0.3},
      {"XOFF within the hold", {{0, "\x13"}, {0.5, "\x13"}}, 18 / kTicksPerSecond},
      {"XOFF after XON", {{0, "\x13"}, {0.2, "\x11"}, {0.4, "\x13"}}, 0.2},
  };
  for (const Case& c : cases) {
    double start = Now();
    for (const auto& [at, bytes] : c.stream) {
      // A structured binding cannot be captured by a lambda before C++20, and the lambda runs
      // later, so it gets its own copy.
      std::string b = bytes;
      HeadlessAt(start + at, [b] { HeadlessComSend(1, b); });
    }
    HeadlessKey("k", start + 0.1);
    std::string sent;
    double waited = SecondsUntilSent(sent);
    EXPECT_NEAR(waited, c.xonAfter, 0.06) << c.name;
    EXPECT_EQ(sent.substr(0, 1), "\x11") << c.name;
    RunPasses(1.5);  // every hold of the case is over
    Sent();
  }
}

TEST_F(MainLoopTest, AChangeOfCarrierEndsAHalfReadSequence) {
  struct Case {
    const char* name;
    std::string before, after;
    bool carrierBefore;
  } cases[] = {
      {"music, carrier lost", "\x1b[MFCDEFG", "\r\nNO CARRIER\r\n", true},
      {"AVATAR repeat, carrier lost",
       "\x16\x19"
       "0abc",
       "\r\nNO CARRIER\r\n", true},
      {"CSI, carrier found", "\x1b[12", "34 CONNECT", false},
  };
  for (const Case& c : cases) {
    HeadlessComLines(1, true, true, c.carrierBefore, false);
    // The form feed clears the window, so text from the case before cannot satisfy the search.
    HeadlessComSend(1, "\x0c" + c.before);
    RunPasses(0.2);
    HeadlessComLines(1, true, true, !c.carrierBefore, false);
    // The loop must see the new carrier state before the next bytes come, or they would continue
    // the old sequence: "12" and "34" would join into one parameter.
    RunPasses(0.05);
    HeadlessComSend(1, c.after);
    RunPasses(0.2);
    std::string shown = c.after.substr(c.after.find_first_not_of("\r\n"), 10);
    EXPECT_NE(HeadlessScreenText().find(shown), std::string::npos) << c.name;
  }
}

TEST_F(MainLoopTest, ReceivedBytesReachTheTerminalWindowAndResetTheIdleCount) {
  Terminal.IdleSeconds = 50;
  HeadlessComSend(1, "\x1B[1;33mhello\x1B[0m");
  RunPasses(0.5);
  EXPECT_EQ(HeadlessRowText(2).substr(0, 5), "hello");
  EXPECT_EQ(HeadlessAttr(2, 1) & 0x0F, 14);  // bright yellow
  EXPECT_LT(Terminal.IdleSeconds, 50);
}

TEST_F(MainLoopTest, IdleCountGrowsWithoutActivityAndMotionResetsIt) {
  RunPasses(10.2);
  EXPECT_GE(Terminal.IdleSeconds, 9);
  HeadlessMouse(20, 40, 0);
  RunPasses(0.2);
  EXPECT_LE(Terminal.IdleSeconds, 1);
}

TEST_F(MainLoopTest, CursorPositionRequestIsAnswered) {
  HeadlessComSend(1, "\x1B[5;10H\x1B[6n");
  RunPasses(0.5);
  // Row 5 of the terminal window is row 6 of the screen, since the window starts at row 2.
  EXPECT_EQ(Sent(), "\x1B[06;10R");  // screen coordinates
}

namespace {
// 75 seconds of whole notes at the slowest tempo, in the foreground.
const std::string kLongTune = "\x1b[MFT32L1" + std::string(10, 'C') + "\x0e";
}  // namespace

// At T32 a quarter note lasts 60 / 32 = 1.9 seconds and a whole note 7.5, so the tune is still in
// its first notes during this test. The key does two things: it goes to the modem at once and it
// skips the tune, which lets AFTER through.
TEST_F(MainLoopTest, ATuneHoldsTheBytesAfterItWhileKeysClicksAndTheClockGoOn) {
  HeadlessComSend(1, "\x0c" + kLongTune + "AFTER");
  RunPasses(0.5);
  ASSERT_TRUE(AnsiTunePlaying());
  std::string clock = HeadlessRowText(50).substr(72, 8);
  ClickAt(0.1, 48, 77);  // CLS runs at once; the tune plays on
  RunPasses(2);
  EXPECT_NE(HeadlessRowText(50).substr(72, 8), clock);
  EXPECT_TRUE(AnsiTunePlaying());
  EXPECT_EQ(HeadlessScreenText().find("AFTER"), std::string::npos);
  double typed = Now();
  HeadlessKey("k");
  std::string sent;
  EXPECT_LT(SecondsUntilSent(sent), 0.05);
  EXPECT_EQ(sent, "k");
  RunPasses(0.2);
  EXPECT_FALSE(AnsiTunePlaying()) << "the key skipped the tune";
  EXPECT_EQ(HeadlessRowText(2).substr(0, 5), "AFTER");
  EXPECT_LT(Now() - typed, 1.0);
}

TEST_F(MainLoopTest, ATuneEndsWithTheCarrierOrAfterTenSeconds) {
  struct Case {
    const char* name;
    bool dropCarrier;
    double endsWithin;
  } cases[] = {{"carrier lost", true, 2.2}, {"ten seconds", false, 10.1}};
  for (const Case& c : cases) {
    // The first case ends with the carrier down, so it is raised again here.
    Carrier(true);
    double start = Now();
    HeadlessComSend(1, "\x0c" + kLongTune + "AFTER");
    RunPasses(2);
    ASSERT_TRUE(AnsiTunePlaying()) << c.name;
    if (c.dropCarrier) Carrier(false);
    while (HeadlessRowText(2).substr(0, 5) != "AFTER" && Now() - start < 20) MainLoopPass();
    EXPECT_LT(Now() - start, c.endsWithin) << c.name;
    // The lower bound shows that the limit ended the tune and nothing earlier: 1.8 seconds for the
    // carrier dropped at 2, 9.7 for the ten-second limit.
    EXPECT_GT(Now() - start, c.endsWithin - 0.4) << c.name;
    EXPECT_EQ(SpeakerPending(), 0) << c.name << ": the rest is skipped";
  }
}

TEST_F(MainLoopTest, ARemoteThatDoesNotReadGetsNoMoreThanFitsAndTheLoopNeverWaits) {
  // CTS off holds everything the terminal sends.
  HeadlessComLines(1, false, true, true, false);
  RunPasses(0.2);
  std::string requests;
  // Answering 200 requests would take 1600 bytes at 8 each, over three times the 512 the transmit
  // buffer holds. The requests themselves are 800 bytes and arrive in 0.84 seconds, within the run
  // below.
  for (int i = 0; i < 200; ++i) requests += "\x1b[6n";
  HeadlessComSend(1, requests + "SHOWN");
  double start = Now();
  RunPasses(1);
  for (int i = 0; i < 600; ++i) HeadlessKey("k");
  RunPasses(1);
  EXPECT_EQ(HeadlessRowText(2).substr(0, 5), "SHOWN");
  EXPECT_LT(Now() - start, 2.2) << "no pass waited for room";
  EXPECT_EQ(ComTransmitCount(), 512) << "keys filled what the reports left";
  // The call goes: nothing of it is left to send, and the next one starts
  // with an empty buffer.
  HeadlessComLines(1, true, true, false, false);
  RunPasses(0.2);
  EXPECT_EQ(ComTransmitCount(), 0);
  Sent();
  Carrier(true);
  HeadlessKey("n");
  RunPasses(0.2);
  EXPECT_EQ(Sent(), "n");
}

TEST_F(MainLoopTest, RepliesGoFirstWhenTheTransmitBufferFillsAndStopWithTheCall) {
  HeadlessComLines(1, false, true, true, false);
  RunPasses(0.2);
  HeadlessComSend(1, "\x1b[6n\x1b[6n");
  RunPasses(0.5);
  // The second report was still queued behind the 8 bytes of the first. Behind the 76 that wait
  // below, 16 and 60 keys, a third is not.
  EXPECT_EQ(ComTransmitCount(), 16) << "two reports wait";
  HeadlessType(std::string(60, 'k'));
  RunPasses(0.5);
  HeadlessComSend(1, "\x1b[6n");
  RunPasses(0.5);
  EXPECT_EQ(ComTransmitCount(), 76) << "past the backlog a report is dropped";
  HeadlessComLines(1, true, true, true, false);
  HeadlessKey("x");  // the next byte queued wakes the transmitter
  RunPasses(0.5);
  EXPECT_EQ(Sent(), "\x1b[02;01R\x1b[02;01R" + std::string(60, 'k') + "x");
  // What the call that went leaves in the receive buffer is shown but not
  // answered; the first request after it is.
  HeadlessComSend(1, "\x1b[6nLAST");
  // The carrier falls before the loop has read the request, so these bytes belong to the call that
  // is over.
  HeadlessComLines(1, true, true, false, false);
  RunPasses(0.5);
  EXPECT_NE(HeadlessScreenText().find("LAST"), std::string::npos);
  EXPECT_EQ(Sent(), "");
  // Still without carrier, yet answered: the silence above was for the old call's leftovers and
  // not for the missing carrier. Only the start is compared, as LAST has moved the cursor.
  HeadlessComSend(1, "\x1b[6n");
  RunPasses(0.2);
  EXPECT_EQ(Sent().substr(0, 2), "\x1b[");
}
