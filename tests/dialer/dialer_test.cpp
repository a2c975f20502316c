// The dialing directory and the dial sequence, driven as the user does:
// the Dial button, a double click on a board, DIAL, with a scripted modem.
#include "dialer/dialer.h"

#include <gtest/gtest.h>

#include "dialer_fixture.h"
#include "emulation/ansi.h"
#include "platform/keyboard.h"
#include "winkit/windows.h"

namespace {
// Goes out before any dial: a test that opens the directory and never dials still finds it in the
// transcript. With atv0 a Hayes modem answers in digits, which is why the scripted answers are
// numbers.
constexpr const char* kOpening = "atv0\r\n";
constexpr const char* kDialFirst = "ATZ\r\natv0\r\natdt555-0101\r";
// Differs from the start of a dial in its lower case. TimeOf compares case, so "ATZ" finds the
// moment a dial began and "atz" the moment of the reset after a failure.
constexpr const char* kReset = "atz\r\natv0\r\n";

// One modem answer and what the dialer makes of it. Resets and connects are separate because Busy
// is neither: it ends the dial without a reset.
struct AnswerCase {
  const char* name;
  std::string answer;  // what the modem sends for the dial
  const char* shown;   // on row 5 of the dial window
  bool resets;
  bool connects;
};

class AnswerTest : public DialerTest, public ::testing::WithParamInterface<AnswerCase> {};

// Google Test appends this to the test's name, so the names in the table must differ from each
// other and hold no blanks or punctuation.
std::string CaseName(const ::testing::TestParamInfo<AnswerCase>& info) {
  return info.param.name;
}
}  // namespace

TEST_P(AnswerTest, TheResultIsShownAndEndsTheDialAsTheTableSays) {
  const AnswerCase& c = GetParam();
  modem.answer = c.answer;
  modem.carrierWithAnswer = c.connects;
  HeadlessComSend(1, "before\r\n");  // the terminal cursor leaves the top-left corner
  RunPasses(0.5);
  StartProbing();
  // A connect closes the directory by itself, while a failed dial leaves it open until EXIT is
  // clicked. The 60 seconds put that click after the 45-second limit of the wait, so it cannot cut
  // a slow failure short.
  DialAndExit(1, 60);

  EXPECT_TRUE(SomeSnapshotHas(std::string("MODEM STATUS  ") + c.shown)) << c.shown;
  EXPECT_EQ(SomeSnapshotHas("Resetting Modem"), c.resets);
  EXPECT_EQ(modem.Transcript(), kOpening + std::string(kDialFirst) + (c.resets ? kReset : ""));
  EXPECT_FALSE(DirectoryShown());
  EXPECT_EQ(HeadlessRowText(2).substr(0, 6), "before") << "the screen is as it was";
  if (c.connects) {
    // The line end after "before" had moved the cursor to row 3. A connect puts it back to row 2,
    // column 1, but leaves the text on that row standing.
    EXPECT_EQ(AnsiCursorRow(), 2);
    EXPECT_EQ(AnsiCursorColumn(), 1);
    EXPECT_LT(modem.TimeOf("atdt") - modem.TimeOf("ATZ"), 3.5) << "no wait for the deadline";
  } else {
    EXPECT_EQ(AnsiCursorRow(), 3) << "the terminal window is left alone";
  }
}

// The codes 1, 10, 11 and 12 begin with the same digit, so an answer can be told only by its text
// up to the CR. The blanks after "Connect" in the first row matter too: without them the expected
// text would also match "Connect 2400".
INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerTest,
    ::testing::Values(AnswerCase{"Connect", "1\r", "Connect  ", false, true},
                      AnswerCase{"Connect2400", "10\r", "Connect 2400", false, true},
                      AnswerCase{"Connect4800", "11\r", "Connect 4800", false, true},
                      AnswerCase{"Connect9600", "12\r", "Connect 9600", false, true},
                      AnswerCase{"Busy", "7\r", "Busy   ", false, false},
                      AnswerCase{"Error", "4\r", "Error  ", true, false},
                      AnswerCase{"NoDialtone", "6\r", "No Dialtone", true, false},
                      AnswerCase{"NoCarrier", "3\r", "Timed out or No Carrier", true, false},
                      AnswerCase{"NoAnswer", "8\r", "Timed out or No Carrier", true, false}),
    CaseName);

// The dialer pauses after sending the dial command, and both answers arrive inside that pause.
// Input thrown away at its end would take the answer along, and the dial would run on to its time
// limit.
TEST_F(DialerTest, AnAnswerWithinThePauseAfterTheDialCommandIsHeard) {
  struct Case {
    double after;
    std::string answer;
  } cases[] = {{0.05, "12\r"}, {0.8, "1\r"}};
  for (const Case& c : cases) {
    modem.answer = c.answer;
    modem.answerAfter = c.after;
    StartProbing();
    DialAndExit(1, 60);  // EXIT only if the answer was missed
    EXPECT_TRUE(SomeSnapshotHas("Connect")) << c.after;
    EXPECT_FALSE(DirectoryShown()) << c.after;
  }
}

TEST_F(DialerTest, TheEchoOfTheDialCommandIsNoAnswer) {
  DirectoryTable t = Entries();
  // The echo then ends in "1" and CR, just what the modem sends for Connect. It comes back at
  // once, three seconds before the real answer, so a dialer that looked only at the tail of its
  // input would report a connection.
  t[1].Phone = FitField("1", kPhoneWidth);  // echoed as "atdt1\r"
  // Rewriting the file after the start works because the directory is read when the Dial button
  // opens it.
  WriteDirectory(t);
  modem.answer = "7\r";
  StartProbing();
  DialAndExit(1, 12);
  EXPECT_FALSE(SomeSnapshotHas("Connect"));
  EXPECT_TRUE(SomeSnapshotHas("Busy   "));
}

TEST_F(DialerTest, AnAnswerThatNeverComesEndsFortyFiveSecondsAfterTheDialBegan) {
  modem.answer = "";
  StartProbing();
  DialAndExit(1, 60);
  EXPECT_TRUE(SomeSnapshotHas("Timed out or No Carrier"));
  // The deadline is set just before ATZ goes out; the reset follows a pause
  // after the result.
  double waited = modem.TimeOf("atz") - modem.TimeOf("ATZ");
  EXPECT_GT(waited, 45.5);
  EXPECT_LT(waited, 47.5);
}

namespace {
// Puts midnight inside the wait. A dial begun at 86375 seconds with 45 seconds to go would end at
// 86420, but the time of day starts again from 0 at 86400. A plain comparison with that deadline
// would never come true.
class MidnightTest : public DialerTest {
 protected:
  HeadlessOptions Options() override {
    HeadlessOptions options;
    options.startTimeOfDay = 86400 - 30;  // the dial starts about 25 seconds before midnight
    return options;
  }
};
}  // namespace

TEST_F(MidnightTest, MidnightInsideTheWaitStillEndsIt) {
  // No Carrier does not end the wait early: although this answer comes after three seconds, the
  // reset is expected only when the 45 seconds are over.
  modem.answer = "3\r";
  DialAndExit(1, 60);
  double waited = modem.TimeOf("atz") - modem.TimeOf("ATZ");
  EXPECT_GT(waited, 45.5);
  EXPECT_LT(waited, 47.5);
  EXPECT_FALSE(DirectoryShown());
}

TEST_F(DialerTest, EscDuringTheWaitHangsUpWhenTheWaitEndsEvenAfterAConnect) {
  modem.answer = "12\r";
  modem.carrierWithAnswer = true;
  StartProbing();
  double at = OpenAndChoose(Now(), 1);
  ClickAt(at, kButtonRow, kDial);
  HeadlessKey("\x1B", at + 5);  // while the modem has not answered yet
  // No click on EXIT is queued here, so the directory has to close without one.
  RunPasses(15);
  EXPECT_FALSE(SomeSnapshotHas("Connect 9600")) << "Esc acts before the result is shown";
  EXPECT_FALSE(DirectoryShown());
  EXPECT_EQ(modem.Transcript(), kOpening + std::string(kDialFirst));
  // DTR went down once the answer had come, for about one and a half seconds.
  ASSERT_EQ(modem.dtr().size(), 3u);
  // The first entry of dtr() is the state found when the modem started, so three entries mean one
  // drop and one return. The drop may not come before the answer: Esc is pressed earlier but takes
  // effect only when the wait ends.
  double answered = modem.TimeOf("atdt") + modem.answerAfter;
  EXPECT_GE(modem.dtr()[1].first, answered);
  EXPECT_FALSE(modem.dtr()[1].second);
  double down = modem.dtr()[2].first - modem.dtr()[1].first;
  EXPECT_GT(down, 1.2);
  EXPECT_LT(down, 1.8);
  // The entry's password is handed back even though the call was hung up.
  EXPECT_EQ(Terminal.EntryPassword, "secret");
}

TEST_F(DialerTest, AFailedDialWhileTheModemHasCarrierLeavesTheDirectory) {
  HeadlessComLines(1, true, true, true, false);
  modem.answer = "7\r";
  StartProbing();
  double at = OpenAndChoose(Now(), 1);
  ClickAt(at, kButtonRow, kDial);
  // Again nothing clicks EXIT. With carrier already up, even a Busy closes the directory, whereas
  // without carrier it would stay open for another try.
  RunPasses(12);
  EXPECT_TRUE(SomeSnapshotHas("Busy   "));
  EXPECT_FALSE(DirectoryShown());
  EXPECT_EQ(modem.Transcript(), kOpening + std::string(kDialFirst));
}

TEST_F(DialerTest, DialAndChangeDoNothingBeforeALineIsChosen) {
  std::string before = HeadlessScreenText();
  StartProbing();
  // Entry 0 opens the directory without choosing a line.
  double at = OpenAndChoose(Now(), 0);
  ClickAt(at, kButtonRow, kDial);
  ClickAt(at + 1, kButtonRow, kChange);
  HeadlessKey("\x1B", at + 2);  // Esc does not close the directory either
  ClickAt(at + 3, kButtonRow, kExit);
  RunPasses(5);
  EXPECT_TRUE(SomeSnapshotHas("DIALING DIRECTORY"));
  // The two blanks keep this from matching the title "DIALING DIRECTORY", which is on the screen
  // here.
  EXPECT_FALSE(SomeSnapshotHas("DIALING  "));
  EXPECT_FALSE(SomeSnapshotHas("CHANGE INFORMATION"));
  EXPECT_EQ(modem.Transcript(), kOpening);
  // Each row takes 81 characters in the screen text, 80 cells and a separator. Comparing 49 rows
  // leaves out row 50, where the clock has moved on.
  EXPECT_EQ(HeadlessScreenText().substr(0, 81 * 49), before.substr(0, 81 * 49));
}

TEST_F(DialerTest, EveryDialHandsBackTheEntrysSpeedAndPassword) {
  // The port's divisor is 115200 / speed, so 2400 gives 48. Entry 2 has a blank speed and entry 3
  // has letters; both leave the 48 set by entry 1. Speed and password come back without the blanks
  // around them.
  struct Case {
    int entry;
    std::string speed, password;
    uint16_t divisor;  // the port keeps its speed for a speed that is no number
  } cases[] = {{1, "2400", "secret", 48}, {2, "", "pass word", 48}, {3, "abcde", "", 48}};
  modem.answer = "7\r";  // busy: the values change whatever the outcome
  ClickAt(Now(), 45, 45);
  double at = Now() + 1;
  for (const Case& c : cases) {
    DoubleClickAt(at, c.entry + 4, 10);
    ClickAt(at + 1, kButtonRow, kDial);
    // Runs eight seconds after DIAL, when Busy has been shown and before the next round's double
    // click. It holds c by reference, which is valid because RunPasses below runs it while the
    // cases still exist.
    HeadlessAt(at + 9, [&c, this] {
      EXPECT_EQ(Terminal.SpeedText, c.speed) << c.entry;
      EXPECT_EQ(Terminal.EntryPassword, c.password) << c.entry;
      EXPECT_EQ(Divisor(), c.divisor) << c.entry;
    });
    at += 10;
  }
  ClickAt(at, kButtonRow, kExit);
  RunPasses(at - Now() + 2);
  EXPECT_GT(modem.TimeOf("atdt555-0103"), 0) << modem.Transcript();
  EXPECT_EQ(Terminal.SpeedText, "abcde");
}

TEST_F(DialerTest, TheDirectoryListsTheEntriesAndShowsTheChosenOne) {
  StartProbing();
  double at = OpenAndChoose(Now(), 2);
  // Entry 1's row in its colours (on light cyan): phone red, speed
  // magenta, password brown.
  HeadlessAt(at, [] {
    EXPECT_EQ(HeadlessAttr(5, 30), 0xB4);
    EXPECT_EQ(HeadlessAttr(5, 49), 0xB5);
    EXPECT_EQ(HeadlessAttr(5, 57), 0xB6);
  });
  ClickAt(at + 1, kButtonRow, kExit);
  RunPasses(4);
  std::string shown = LastSnapshotWith("Selected Second Board");
  ASSERT_FALSE(shown.empty());
  auto row = [&](int r) { return shown.substr(static_cast<size_t>((r - 1) * 81), 80); };
  EXPECT_NE(row(1).find("DIALING DIRECTORY"), std::string::npos);
  // Screen column = window column + 1.
  EXPECT_EQ(row(3).substr(1, 1), "#");
  EXPECT_EQ(row(3).substr(29, 5), "PHONE");
  EXPECT_EQ(row(5).substr(1, 4), " 1 \xBA");
  EXPECT_EQ(row(5).substr(5, 20), "First Board         ");
  EXPECT_EQ(row(5).substr(29, 15), "555-0101       ");
  EXPECT_EQ(row(5).substr(48, 5), " 2400");
  EXPECT_EQ(row(5).substr(56, 8), "******  ");
  // Entry 2's password has two leading blanks and nine more characters, so eleven stars. The
  // password handed back by a dial loses those blanks and is two shorter.
  EXPECT_EQ(row(6).substr(56, 13), "***********  ") << "leading blanks count, trailing do not";
  // Entry n stands on row n + 4, the same sum the clicks use, so the thirtieth is on row 34.
  EXPECT_EQ(row(34).substr(1, 3), " 30");
  EXPECT_EQ(row(41).substr(1, 30), "Selected Second Board         ");
  EXPECT_EQ(row(42).substr(10, 3), " 2 ");
  EXPECT_EQ(row(47).substr(3, 4), "EXIT");
  EXPECT_EQ(row(49)[1], '\xCD') << "the bottom frame stays whole";
}

TEST_F(DialerTest, InfoShowsTheDialerInformationWindowAndExitComesBackToTheDirectory) {
  StartProbing();
  double at = OpenAndChoose(Now(), 1);
  std::string directory;
  // Taken before INFO is clicked and compared with the screen after its Exit, to show that closing
  // the window restores what it covered.
  HeadlessAt(at, [&] { directory = HeadlessScreenText(); });
  ClickAt(at + 0.5, kButtonRow, kInfo);
  ClickAt(at + 2, 46, 5);  // Exit
  std::string after;
  HeadlessAt(at + 3, [&] { after = HeadlessScreenText(); });
  ClickAt(at + 4, kButtonRow, kExit);
  RunPasses(at + 5 - Now());
  std::string info = LastSnapshotWith("Dialer  Information Window");
  ASSERT_FALSE(info.empty());
  EXPECT_EQ(info.substr(3 * 81 + 2, 6), "BUTTON");
  EXPECT_EQ(info.substr(6 * 81 + 2, 24), "EXIT  DIAL  CHANGE  INFO");
  EXPECT_EQ(after.substr(0, 81 * 49), directory.substr(0, 81 * 49));
  EXPECT_FALSE(DirectoryShown());
}

TEST_F(DialerTest, ADirectoryThatCannotBeReadSaysSoAndShowsBlankEntries) {
  std::filesystem::remove(PathOf("DIALER.ZVX"));
  // A directory under the file's name exists but cannot be read as a file, whatever rights the
  // tests run with.
  std::filesystem::create_directory(PathOf("DIALER.ZVX"));
  StartProbing();
  double at = Now();
  ClickAt(at, 45, 45);
  // The message has to be answered before the directory window can take the click on EXIT.
  ClickAt(at + 1, 14, 24);  // OK of the message
  ClickAt(at + 2, kButtonRow, kExit);
  RunPasses(4);
  EXPECT_TRUE(SomeSnapshotHas("DIALER.ZVX could not be read."));
  std::string blank = LastSnapshotWith("DIALING DIRECTORY");
  // Row 5 starts at 4 * 81, and the board name of entry 1 begins five cells further on.
  EXPECT_EQ(blank.substr(4 * 81 + 5, 20), std::string(20, ' '));
  EXPECT_FALSE(DirectoryShown());
}

TEST_F(DialerTest, ADirectoryWindowThatCannotOpenEndsTheTerminalWithItsCode) {
  // Uses up every window the kit has, so the one the dialer asks for cannot be opened.
  for (int i = 0; i < Kit.MaxWindows; ++i) {
    int bg = 1, fg = 0;
    ASSERT_GT(Blankwin(1, 1, 3, 3, bg, fg, 1, 1, 0, 2), 0);
  }
  // Stays -1 if nothing is thrown, which tells a plain return from an end with a code.
  int ended = -1;
  try {
    Dialer(Terminal.SpeedText, Terminal.EntryPassword);
  } catch (const ProgramEnded& end) {
    ended = end.code;
  }
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(HeadlessRowText(1).substr(0, 20), "dialwindow error -1 ");
  // Bit 0 of COM1's modem control register, at 0x3FC, is DTR.
  EXPECT_EQ(InPortByte(0x3FC) & 0x01, 0) << "DTR dropped: the modem hangs up";
}
