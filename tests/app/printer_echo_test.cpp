#include "app/printer_echo.h"

#include <gtest/gtest.h>

#include "platform/printer.h"
#include "terminal_fixture.h"

namespace {
using namespace printer_status;
constexpr uint8_t kReady = kSelected | kNotBusy, kBusy = kSelected, kOffLine = 0,
                  kNoPaper = kSelected | kOutOfPaper | kNotBusy;
constexpr int kPrOn = 11, kPrOf = 18;
constexpr uint8_t kOnColours = 0x2F, kOffColours = 0x4F;

class PrinterEchoTest : public RunningTerminalTest {
 protected:
  void Click(int column) {
    ClickAt(0, 48, column);
    RunPasses(0.5);
  }
  void Receive(const std::string& bytes, double seconds = 0.5) {
    HeadlessComSend(1, bytes);
    RunPasses(seconds);
  }
  // PrON, then the printer answers these statuses in turn; the probe watches.
  void EchoOnAnswering(const std::vector<uint8_t>& statuses) {
    Click(kPrOn);
    StartProbing();
    HeadlessPrinterStatus(statuses);
  }
  // The bytes arrive; a key one second later and another two seconds later
  // are there to close the windows.
  void ReceiveWithTwoKeys(const std::string& bytes, const char* first, const char* second) {
    HeadlessKey(first, Now() + 1.0);
    HeadlessKey(second, Now() + 2.0);
    Receive(bytes, 3.0);
  }
  void ExpectCaptions(bool on) const {
    EXPECT_EQ(HeadlessAttr(48, 10), on ? kOnColours : kOffColours);
    EXPECT_EQ(HeadlessAttr(48, 17), on ? kOffColours : kOnColours);
  }
  // PrON finds the printer not ready: the off-line window until a key, and
  // echo stays off.
  void ExpectPrOnRefused() {
    StartProbing();
    HeadlessKey("k", Now() + 1.0);
    Click(kPrOn);
    RunPasses(1.0);
    EXPECT_TRUE(SomeSnapshotHas("Printer is Offline"));
    EXPECT_EQ(Terminal.PrinterOn, 0);
    ExpectCaptions(false);
    EXPECT_EQ(Sent(), "");  // the key was the window's
  }
};

class NoPrinterPortTest : public PrinterEchoTest {
  HeadlessOptions Options() override {
    HeadlessOptions options;
    options.settings.lpt1 = "none";
    return options;
  }
};
}  // namespace

TEST_F(PrinterEchoTest, AReadyPrinterGetsWhatTheScreenShowsUntilPrOf) {
  Click(kPrOn);
  EXPECT_EQ(Terminal.PrinterOn, 1);
  ExpectCaptions(true);
  Receive("AB\r\nC\x1B[1mD\x08\t\a");
  EXPECT_EQ(HeadlessPrinted(), "AB\r\nCD");
  Click(kPrOf);
  EXPECT_EQ(Terminal.PrinterOn, 0);
  ExpectCaptions(false);
  Receive("E");
  EXPECT_EQ(HeadlessPrinted(), "AB\r\nCD");
}

TEST_F(PrinterEchoTest, ABusyPrinterIsAskedAgainUntilReadyWithoutAWindow) {
  EchoOnAnswering({kBusy, kBusy, kBusy, kReady});
  Receive("X");
  EXPECT_EQ(HeadlessPrinted(), "X");
  EXPECT_FALSE(SomeSnapshotHas("Printer Error"));
}

TEST_F(PrinterEchoTest, OffLineAndOutOfPaperWaitForAKeyAndAskAgain) {
  EchoOnAnswering({kOffLine, kNoPaper, kReady});
  ReceiveWithTwoKeys("X", "1", "2");
  EXPECT_TRUE(SomeSnapshotHas("Printer is Offline"));
  EXPECT_TRUE(SomeSnapshotHas("OR Turned off"));
  EXPECT_TRUE(SomeSnapshotHas("Printer is Out of "));
  EXPECT_TRUE(SomeSnapshotHas("Please fix  then press"));
  EXPECT_EQ(HeadlessPrinted(), "X");
  EXPECT_EQ(Terminal.PrinterOn, 1);
  EXPECT_EQ(Sent(), "");  // both keys were the windows'
}

TEST_F(PrinterEchoTest, ATimeOutShowsItsWindowOnceAndSwitchesEchoOff) {
  // A check after the time-out would find the printer off line and wait in
  // that window for the second key.
  EchoOnAnswering({kTimeOut, kOffLine});
  ReceiveWithTwoKeys("ABC", "k", "z");
  EXPECT_TRUE(SomeSnapshotHas("Printer is Timed  "));
  EXPECT_TRUE(SomeSnapshotHas("shutting off print keys"));
  EXPECT_FALSE(SomeSnapshotHas("Printer is Offline"));
  EXPECT_EQ(HeadlessPrinted(), "");
  EXPECT_EQ(Terminal.PrinterOn, 0);
  ExpectCaptions(false);
  EXPECT_EQ(HeadlessRowText(2).substr(0, 3), "ABC");
  EXPECT_EQ(Sent(), "z");
}

TEST_F(PrinterEchoTest, PrOnWithAPrinterThatIsNotReadyShowsTheOffLineWindow) {
  for (uint8_t status : {kOffLine, kNoPaper, static_cast<uint8_t>(kReady | kIoError)}) {
    SCOPED_TRACE(static_cast<int>(status));
    HeadlessPrinterStatus({status});
    ExpectPrOnRefused();
  }
}

TEST_F(NoPrinterPortTest, PrOnWithoutAPortShowsTheOffLineWindow) {
  ExpectPrOnRefused();
}

TEST_F(PrinterEchoTest, ReadyLooksAtOnLinePaperAndErrorOnly) {
  struct Case {
    uint8_t status;
    int16_t ready;
  } cases[] = {{kReady, -1},
               {kBusy, -1},  // busy and time-out are PrinterCheck's business
               {static_cast<uint8_t>(kSelected | kTimeOut), -1},
               {kOffLine, 0},
               {kNoPaper, 0},
               {static_cast<uint8_t>(kReady | kIoError), 0}};
  for (const Case& c : cases) {
    HeadlessPrinterStatus({c.status});
    EXPECT_EQ(PrinterReady(1), c.ready) << static_cast<int>(c.status);
  }
  HeadlessPrinterStatus({kReady});
  EXPECT_EQ(PrinterReady(2), 0);  // no LPT2 in the BIOS table
}
