/*
 * Plays the user at button rows 45 and 48: clicks and keys are queued at virtual times, RunPasses
 * lets the main loop meet them, and then the tests look at the screen, the Terminal fields, the
 * UART registers and Sent(), the bytes that reached the modem. Input for a window must be queued
 * before the RunPasses that opens it, because one pass does not return until the window has
 * closed. StartProbing must come before those passes if the test is to find text of a window that
 * is gone by the end.
 */
#include "app/commands.h"

#include <gtest/gtest.h>

#include "platform/disk.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/ports.h"
#include "platform/textprint.h"
#include "platform/video.h"
#include "serial/com.h"
#include "serial/port_control.h"
#include "terminal_fixture.h"

namespace {
// Positions of the Quit and Hangup windows' buttons.
constexpr int kYesRow = 21, kYesColumn = 31, kNoColumn = 43;

class CommandsTest : public RunningTerminalTest {
 protected:
  // Drive D: for the shell to wander off to.
  HeadlessOptions Options() override {
    // The folder must exist under root_ before the settings name it as drive 3, which is D: since
    // drives count from 0 for A:.
    std::filesystem::create_directory(root_ + "/d");
    HeadlessOptions options;
    options.settings.drive[3] = root_ + "/d";
    return options;
  }
  void DoubleClickAt(double inSeconds, int row, int column) {
    ClickAt(inSeconds, row, column);
    ClickAt(inSeconds + 0.1, row, column);
  }
  // Reads the speed COM1 really has. Bit 7 of the line control register (0x3FB) turns ports 0x3F8
  // and 0x3F9 into the low and high byte of the divisor; writing 0x03 turns them back into data
  // ports at 8 data bits, no parity, and without it the next byte read or sent would go to the
  // divisor.
  uint16_t Divisor() {
    OutPortByte(0x3FB, 0x83);
    uint16_t divisor = static_cast<uint16_t>(InPortByte(0x3F8) | InPortByte(0x3F9) << 8);
    OutPortByte(0x3FB, 0x03);
    return divisor;
  }
};
}  // namespace

TEST_F(CommandsTest, QuitFramesDoNothingAndItsCaptionColumnsAskFirst) {
  struct Case {
    int column;
    bool asks;
  } cases[] = {{1, false}, {8, false}, {2, true}, {7, true}};
  for (const Case& c : cases) {
    // Column 2 leaves the request at 1, which would otherwise still be there for column 7.
    Terminal.QuitRequested = 0;
    ClickAt(0, 45, c.column);
    ClickAt(1.0, kYesRow, kYesColumn);  // YES only exists while the window is open
    RunPasses(2.0);
    EXPECT_EQ(Terminal.QuitRequested, c.asks ? 1 : 0) << c.column;
  }
}

TEST_F(CommandsTest, EscIsIgnoredInTheQuitWindowAndNoKeepsRunning) {
  std::string before = HeadlessScreenText();
  StartProbing();
  ClickAt(0, 45, 3);
  // The main loop would send Esc on to the modem, so the empty Sent() at the end shows that the
  // window took the key.
  HeadlessKey("\x1B", Now() + 1.0);
  ClickAt(2.5, kYesRow, kNoColumn);
  RunPasses(4.0);
  EXPECT_TRUE(SomeSnapshotHas("Do You Really Want To Quit"));
  EXPECT_EQ(Terminal.QuitRequested, 0);
  // NO closed it: the main screen is back as it was (but for the clock).
  EXPECT_EQ(HeadlessScreenText().substr(0, 81 * 49), before.substr(0, 81 * 49));
  EXPECT_EQ(Sent(), "");
}

TEST_F(CommandsTest, HangupAsksThenDropsDtrForASecondThatAKeyEnds) {
  StartProbing();
  ClickAt(0, 48, 3);
  ClickAt(1.5, kYesRow, kYesColumn);
  double start = Now();
  // One pass is enough to ask for: it holds the 1.5 seconds until YES and the second with DTR
  // down, about 2.5 in all.
  RunPasses(0.1);
  EXPECT_TRUE(SomeSnapshotHas("Do You Really Want To Hangup"));
  EXPECT_GE(Now() - start, 2.4);  // the window, then a second with DTR down
  // Bit 0 of the modem control register is DTR: it must be on again afterwards.
  EXPECT_EQ(InPortByte(0x3FC) & 0x01, 1);
  EXPECT_EQ(Sent(), "");

  HeadlessKey("k", Now() + 0.3);
  start = Now();
  HangUp();
  EXPECT_LT(Now() - start, 0.5);
  EXPECT_EQ(InPortByte(0x3FC) & 0x01, 1);
  RunPasses(0.3);
  EXPECT_EQ(Sent(), "k");  // the key that ended the wait goes to the modem
}

TEST_F(CommandsTest, AHeldButtonRepeatsAboutEveryFourTicks) {
  HeadlessMouse(48, 59, 1, Now());
  // Held for 1 second, about 18.2 ticks, a repeat each 4 ticks gives 4 or 5 backspaces; the bounds
  // leave room for the first delay.
  HeadlessMouse(48, 59, 0, Now() + 1.0);
  RunPasses(1.5);
  std::string sent = Sent();
  EXPECT_EQ(sent.find_first_not_of('\x08'), std::string::npos);
  EXPECT_GE(sent.size(), 3u);
  EXPECT_LE(sent.size(), 5u);
}

TEST_F(CommandsTest, PauseAndContSendFlowControlOnlyWithCarrier) {
  struct Case {
    bool carrier;
    int column;
    std::string sent;
    int16_t pauseOn;
    uint8_t pauseAttr, contAttr;
  } cases[] = {
      {false, 11, "", 1, 0x2F, 0x4F},
      {false, 18, "", 0, 0x4F, 0x2F},
      {true, 11, "\x13", 1, 0x2F, 0x4F},
      {true, 18, "\x11", 0, 0x4F, 0x2F},
  };
  for (const Case& c : cases) {
    Carrier(c.carrier);
    // Throws away what the carrier change may have sent, so that the next Sent() holds the click's
    // bytes alone.
    Sent();
    // The button is down for 0.02 seconds, far less than the four ticks of a repeat, so the
    // command runs once.
    ClickAt(0, 45, c.column, 0.02);
    RunPasses(0.5);
    EXPECT_EQ(Sent(), c.sent) << c.carrier << c.column;
    EXPECT_EQ(Terminal.PauseOn, c.pauseOn);
    EXPECT_EQ(HeadlessAttr(45, 10), c.pauseAttr);
    EXPECT_EQ(HeadlessAttr(45, 17), c.contAttr);
  }
}

TEST_F(CommandsTest, SendButtonsSendTheirBytes) {
  struct Case {
    const char* name;
    int column;
    std::string userName, password, sent;
  } cases[] = {
      {"Name", 45, "Bob", "", "Bob\r\n"},
      {"Name at 49", 49, "Bob", "", "Bob\r\n"},
      {"Name at 44", 44, "Bob", "", ""},
      {"empty Name", 46, "", "", ""},
      {"Pasw", 52, "", "secret", "secret\r\n"},
      {"empty Pasw", 52, "", "", ""},
      {"BaSp", 59, "", "", "\x08"},
      {"ESC", 65, "", "", "\x1B\r"},
      {"ENTR", 71, "", "", "\r"},
  };
  for (const Case& c : cases) {
    Terminal.UserName = c.userName;
    Terminal.EntryPassword = c.password;
    // Columns 45 to 49 count as Name while 44 is its frame. An empty name or password sends
    // nothing at all, not even the CR LF.
    ClickAt(0, 48, c.column, 0.02);
    RunPasses(0.5);
    EXPECT_EQ(Sent(), c.sent) << c.name;
  }
}

TEST_F(CommandsTest, AnswerOnlyWithoutCarrier) {
  ClickAt(0, 45, 59, 0.02);
  RunPasses(0.5);
  EXPECT_EQ(Sent(), "ATA\r\n");
  // With carrier up the same click must stay silent: ATA would reach the remote as typed text.
  Carrier(true);
  ClickAt(0, 45, 59, 0.02);
  RunPasses(0.5);
  EXPECT_EQ(Sent(), "");
}

TEST_F(CommandsTest, ClsClearsTheTerminalWindowOnly) {
  HeadlessComSend(1, "text on the screen");
  RunPasses(0.5);
  ClickAt(0, 48, 77, 0.02);
  RunPasses(0.5);
  EXPECT_EQ(HeadlessRowText(2), std::string(80, ' '));
  EXPECT_EQ(HeadlessRowText(48).substr(75, 4), "CLS ");
}

// The divisor is 115200 / speed without the fraction: 14400 gives 8, 300 gives 384, and 16800
// gives 6.86, thus 6.
TEST_F(CommandsTest, BaudWindowSetsTheChosenSpeedAndIgnoresEsc) {
  struct Case {
    int line;
    std::string speed;
    uint16_t divisor;
  } cases[] = {{5, "14400", 8}, {6, "16800", 6}, {1, "  300", 384}};
  for (const Case& c : cases) {
    StartProbing();
    ClickAt(0, 45, 77);
    DoubleClickAt(1.0, 4 + c.line, 4);
    HeadlessKey("\x1B", Now() + 1.6);
    ClickAt(2.2, 16, 4);  // OK
    RunPasses(3.5);
    EXPECT_TRUE(SomeSnapshotHas("Double Click on Speed"));
    EXPECT_EQ(Terminal.SpeedText, c.speed);
    EXPECT_EQ(Divisor(), c.divisor);
  }
  // The last case left 300; a little over a second lets the status line be drawn again with it.
  RunPasses(1.2);
  EXPECT_EQ(HeadlessRowText(50).substr(0, 10), "COM1:  300");
}

TEST_F(CommandsTest, ShellSavesTheScreenAndComesBackToTheStartDirectory) {
  std::filesystem::create_directory(PathOf("sub"));
  std::string before = HeadlessScreenText();
  std::string seenDuringShell;
  int driveInShell = -1;
  HeadlessOnExec([&](const std::string& line) {
    seenDuringShell = line.empty() ? HeadlessRowText(1) : "not the shell";
    // The directory is changed while C: is still current, so the terminal has two things to undo:
    // the directory on C: and the drive.
    DosChangeDirectory("\\sub");
    DosSelectDrive(3);  // D:
    driveInShell = DosGetCurrentDrive();
    TextColor(7, 0);
    TextCls();
    TextPrint("the user's shell");
    return 0;
  });
  ClickAt(0, 45, 52, 0.02);
  RunPasses(0.3);
  EXPECT_EQ(HeadlessExecLog().back(), "");
  EXPECT_EQ(seenDuringShell, std::string(80, ' '));  // the screen was cleared for it
  EXPECT_EQ(driveInShell, 3);
  EXPECT_EQ(TextRows(), 50);
  EXPECT_FALSE(VideoBlinkOn());        // bright backgrounds still show
  EXPECT_EQ(DosGetCurrentDrive(), 2);  // back on C:
  // Starts as something other than the expected empty string, so a call that fills in nothing
  // cannot pass. Drive 0 means the current one, and the empty answer is its root.
  std::string directory = "x";
  DosGetCurrentDirectory(0, directory);
  EXPECT_EQ(directory, "");
  EXPECT_EQ(HeadlessScreenText().substr(0, 81 * 49), before.substr(0, 81 * 49));
  EXPECT_EQ(Sent(), "");
}

TEST_F(CommandsTest, ShellWithCarrierPausesTheRemoteAroundIt) {
  Carrier(true);
  Sent();
  ClickAt(0, 45, 52, 0.02);
  RunPasses(0.5);
  // XOFF before the shell and XON after it; without carrier, as in the test above, neither is
  // sent.
  EXPECT_EQ(Sent(), "\x13\x11");
}

TEST_F(CommandsTest, DownAndUpRunTheTransferProgramWithoutFlowControlAroundIt) {
  Carrier(true);
  Sent();
  std::string before = HeadlessScreenText();
  ClickAt(0, 45, 71, 0.02);  // DOWN
  ClickAt(1.0, 21, 5);       // Zmodem
  ClickAt(1.5, 25, 5);       // Ok
  RunPasses(2.5);
  ClickAt(0, 45, 65, 0.02);  // UP
  ClickAt(1.0, 19, 5);       // Ymodem
  ClickAt(1.5, 25, 5);       // Ok
  // The upload ends here without a program, so the download stays the last line of the log.
  ClickAt(2.0, 22, 32);      // Cancel in the path window
  RunPasses(3.0);
  std::vector<std::string> log = HeadlessExecLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "gSZ port 1 speed 9600 restrict rz -m");
  EXPECT_EQ(log.size(), 3u) << "the splash pictures, then the download alone";
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(HeadlessScreenText().substr(0, 81 * 49), before.substr(0, 81 * 49));
}
