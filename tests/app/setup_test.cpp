// The settings dialogs as the user meets them: the first-run chain at
// start-up and the Setup button.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/headless.h"
#include "platform/ports.h"
#include "serial/com.h"
#include "terminal_fixture.h"

namespace {
class SetupTest : public TerminalTest {
 protected:
  HeadlessOptions Options() override {
    HeadlessOptions options;
    options.settings.com = {"script", "script", "none", "none"};
    return options;
  }
  // A click at an absolute virtual time.
  void ClickAt(double at, int row, int column) {
    HeadlessMouse(row, column, 1, at);
    HeadlessMouse(row, column, 0, at + 0.03);
  }
  void DoubleClickAt(double at, int row, int column) {
    ClickAt(at, row, column);
    ClickAt(at + 0.1, row, column);
  }
  uint16_t Divisor(uint16_t base) {
    OutPortByte(base + 3, 0x83);
    uint16_t divisor = static_cast<uint16_t>(InPortByte(base) | InPortByte(base + 1) << 8);
    OutPortByte(base + 3, 0x03);
    return divisor;
  }

  // What the user does in the chain, from `at` on, two seconds a step: the
  // name, a speed line (0: OK alone), a port line (0: OK alone), what to type
  // after "AT" in the two string windows. Answers the time after the chain.
  struct Answers {
    std::string name;
    int speedLine, portLine;
    std::string init, reset;
    bool refuseBareAtFirst = false;
  };
  // Only queues input and runs nothing, so it has to be called before the dialogs open. The steps
  // add up to 11 seconds, or 13 with the refused "AT": a chain begun at 10 ends at 21 or 23. Each
  // click must find its window open, so a change to one step's time shifts all the later ones.
  double AnswerChain(double at, const Answers& a) {
    HeadlessType(a.name + "\r", at);
    at += 2;
    if (a.speedLine > 0) DoubleClickAt(at, 4 + a.speedLine, 4);
    ClickAt(at + 1, 16, 4);  // OK
    at += 2;
    if (a.portLine > 0) DoubleClickAt(at, 8 + a.portLine, 7);
    ClickAt(at + 1, 20, 8);  // OK
    at += 2;
    if (a.refuseBareAtFirst) {
      // The window stays open after this OK, and the string is then entered in it as usual.
      ClickAt(at, 25, 13);  // OK with "AT" alone
      at += 2;
    }
    ClickAt(at, 15, 13);  // into the field, after "AT"
    // Typed half a second after the click has put the cursor behind "AT", so "Z" makes "ATZ".
    HeadlessType(a.init + "\r", at + 0.5);
    ClickAt(at + 1.5, 25, 13);  // OK
    at += 2;
    ClickAt(at, 20, 18);
    HeadlessType(a.reset + "\r", at + 0.5);
    ClickAt(at + 1.5, 30, 18);
    return at + 3;
  }
  // Modem Setup buttons, row 19.
  static constexpr int kSave = 5, kCancel = 13, kChange = 22;
};
}  // namespace

TEST_F(SetupTest, FirstRunChainWritesTheFileAndStartUpGoesOnWithIt) {
  PrepareFiles(false);
  StartProbing();
  double at = AnswerChain(10, {"Bob Smith", 3, 1, "Z", "H0", true});
  ClickAt(at, 19, kSave);
  ASSERT_EQ(RunStartUp(), -1);
  // Made new, the file has the upper-case name DOS gives it.
  EXPECT_EQ(ReadFile("ZVT.CFG"), " 2400\r\n1\r\nATZ\r\nATH0\r\nBob Smith\r\n");
  EXPECT_TRUE(SomeSnapshotHas("ENTER YOUR NAME"));
  EXPECT_TRUE(SomeSnapshotHas("Double Click on Port"));
  EXPECT_TRUE(SomeSnapshotHas("Enter Modem Reset String"));
  EXPECT_TRUE(SomeSnapshotHas("Modem Setup"));
  EXPECT_FALSE(SomeSnapshotHas("CANCEL"));
  EXPECT_EQ(Terminal.SpeedText, "2400");
  EXPECT_EQ(Terminal.UserName, "Bob Smith");
  RunPasses(0.5);
  EXPECT_EQ(Sent(), "ATZ\ratv1\r\n");
  EXPECT_EQ(Divisor(0x3F8), 48);
}

TEST_F(SetupTest, ASettingsFileThatCannotBeUsedIsKeptAsideAndTheChainRuns) {
  struct Case {
    const char* name;
    std::string contents;  // "" with fifo: a FIFO in the file's place
    std::string said;
    bool fifo = false;
  } cases[] = {
      {"empty", "", "zvt.cfg is empty."},
      {"one line", "2400\r\n", "zvt.cfg names no COM port."},
      {"port 7", "9600\r\n7\r\nATZ\r\nATH0\r\nBob\r\n", "zvt.cfg: port \"7\" is not 1 to 4."},
      {"garbage", std::string("\x01\xfe\x1b[2J,\x9b\x07\r\n\xff\xfe", 14), "is not 1 to 4."},
      {"huge speed", "99999999999999999999\r\n1\r\nATZ\r\nATH0\r\nBob\r\n",
       "zvt.cfg: no line speed \"99999...\"."},
      {"speed 0", "0\r\n1\r\nATZ\r\nATH0\r\nBob\r\n", "zvt.cfg: no line speed \"0\"."},
      {"speed 7", "7\r\n1\r\nATZ\r\nATH0\r\nBob\r\n", "zvt.cfg: no line speed \"7\"."},
      {"speed with letters", " 9600 bps\r\n1\r\nATZ\r\nATH0\r\nBob\r\n",
       "zvt.cfg: no line speed \"9600 ...\"."},
      {"FIFO", "", "zvt.cfg is not a plain file.", true},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    PrepareFiles(false);
    if (c.fifo)
      ASSERT_EQ(mkfifo(PathOf("zvt.cfg").c_str(), 0644), 0);
    else
      WriteFile("zvt.cfg", c.contents);
    StartProbing();
    bool keptWhileAsked = false;
    HeadlessAt(11, [&] { keptWhileAsked = Exists("zvt.cfg.bad") && !Exists("zvt.cfg"); });
    ClickAt(9.5, 14, 24);  // OK of the notice
    double at = AnswerChain(12, {"Bob", 4, 1, "Z", "H0"});
    ClickAt(at, 19, kSave);
    ASSERT_EQ(RunStartUp(), -1) << c.name;
    EXPECT_TRUE(SomeSnapshotHas(c.said)) << c.name;
    EXPECT_TRUE(SomeSnapshotHas("It is kept as zvt.cfg.bad; the")) << c.name;
    EXPECT_TRUE(keptWhileAsked) << c.name;
    EXPECT_EQ(ReadFile("ZVT.CFG"), " 9600\r\n1\r\nATZ\r\nATH0\r\nBob\r\n") << c.name;
    EXPECT_FALSE(Exists("zvt.cfg.bad")) << c.name;  // gone once the new one is saved
    EXPECT_EQ(Terminal.PortNumber, 1) << c.name;
    RunPasses(1.5);
    EXPECT_EQ(HeadlessRowText(50).substr(0, 22), "COM1:9600,N,8,1 ANSI  ") << c.name;
  }
}

TEST_F(SetupTest, ACommaInTheModemStringMovesTheLaterValues) {
  PrepareFiles(false);
  double at = AnswerChain(10, {"Ann", 4, 1, "Z,X4", "H0"});
  ClickAt(at, 19, kSave);
  ASSERT_EQ(RunStartUp(), -1);
  EXPECT_EQ(ReadFile("ZVT.CFG"), " 9600\r\n1\r\nATZ,X4\r\nATH0\r\nAnn\r\n");
  EXPECT_EQ(Terminal.InitString, "ATZ");
  EXPECT_EQ(Terminal.ResetString, "X4");
  EXPECT_EQ(Terminal.UserName, "ATH0");
}

TEST_F(SetupTest, CancelAfterChangeKeepsTheNewValuesButNotInTheFile) {
  PrepareFiles();
  ASSERT_EQ(RunStartUp(), -1);
  RunPasses(0.5);
  Sent();
  // Gives the window something to lose, so that the blank row at the end means it was cleared.
  HeadlessComSend(1, "remote text");
  RunPasses(0.5);
  double at = Now();
  ClickAt(at, 45, 38);  // Setup
  ClickAt(at + 1, 19, kChange);
  at = AnswerChain(at + 2, {"Alice", 0, 0, "X4", "Z"});
  ClickAt(at, 19, kCancel);
  // RunPasses takes a length of time, so the absolute end of the chain is turned into seconds from
  // now.
  RunPasses(at - Now() + 1);
  EXPECT_EQ(ReadFile("zvt.cfg"), kConfig);
  EXPECT_EQ(Terminal.UserName, "Alice");
  EXPECT_EQ(Terminal.InitString, "ATX4");
  EXPECT_EQ(Terminal.ResetString, "ATZ");
  EXPECT_EQ(Sent(), "");                                // neither speed nor port changed
  EXPECT_EQ(HeadlessRowText(2), std::string(80, ' '));  // the window is cleared
}

TEST_F(SetupTest, ChangingOnlyTheSpeedSendsTheModemStringAtTheNewSpeed) {
  PrepareFiles();
  ASSERT_EQ(RunStartUp(), -1);
  RunPasses(0.5);
  Sent();
  double at = Now();
  ClickAt(at, 45, 38);
  ClickAt(at + 1, 19, kChange);
  at = AnswerChain(at + 2, {"Bob", 2, 0, "Z", "H0"});
  ClickAt(at, 19, kSave);
  RunPasses(at - Now() + 3);
  EXPECT_EQ(ReadFile("zvt.cfg"), " 1200\r\n1\r\nATZ\r\nATH0\r\nBob\r\n");
  EXPECT_EQ(Terminal.SpeedText, "1200");
  // 115200 / 1200 is 96.
  EXPECT_EQ(Divisor(0x3F8), 96);
  EXPECT_EQ(Sent(), "ATZ\r\n");
}

TEST_F(SetupTest, ChangingThePortReopensItWithSmallBuffers) {
  PrepareFiles();
  ASSERT_EQ(RunStartUp(), -1);
  RunPasses(0.5);
  Sent(1);
  double at = Now();
  ClickAt(at, 45, 38);
  ClickAt(at + 1, 19, kChange);
  // The speed is left alone, so COM2 must come up at 9600 with divisor 12.
  at = AnswerChain(at + 2, {"Bob", 0, 2, "Z", "H0"});
  ClickAt(at, 19, kSave);
  RunPasses(at - Now() + 3);
  EXPECT_EQ(Terminal.PortText, "2");
  EXPECT_EQ(Sent(2), "ATZ\r\n");
  EXPECT_EQ(Sent(1), "");
  EXPECT_EQ(Divisor(0x2F8), 12);
  EXPECT_EQ(InPortByte(0x2FC) & 0x01, 1);  // DTR on
  // The 600 bytes arrive in about 0.63 seconds while the loop stands still, and 88 of them find no
  // room. After start-up the same number fits in the buffer.
  HeadlessComSend(2, std::string(600, 'x'));
  HeadlessAdvanceSeconds(1.5);
  EXPECT_EQ(ComReceiveCount(), 512);  // the new receive buffer is 512 bytes
}

TEST_F(SetupTest, SaveThatCannotWriteSaysSoAndKeepsTheValues) {
  PrepareFiles(false);
  // A folder in the file's place that cannot be set aside either.
  std::filesystem::create_directory(PathOf("zvt.cfg"));
  std::filesystem::create_directories(PathOf("zvt.cfg.bad/full"));
  StartProbing();
  ClickAt(9.5, 14, 24);  // OK of the notice
  double at = AnswerChain(12, {"Bob", 3, 1, "Z", "H0"});
  ClickAt(at, 19, kSave);
  ClickAt(at + 3, 14, 24);  // OK of the message
  ASSERT_EQ(RunStartUp(), -1);
  EXPECT_TRUE(SomeSnapshotHas("zvt.cfg is not a plain file."));
  EXPECT_TRUE(SomeSnapshotHas("It cannot be set aside; the"));
  EXPECT_TRUE(SomeSnapshotHas("zvt.cfg could not be written."));
  EXPECT_EQ(Terminal.SpeedText, "2400");
  EXPECT_EQ(Terminal.UserName, "Bob");
  EXPECT_EQ(Terminal.InitString, "ATZ");
}
