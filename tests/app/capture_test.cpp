/*
 * Runs the terminal program without a screen or modem and checks its capture feature from outside:
 * clicks, keys and received bytes go in, and the .CAP files, caption colours, window texts and
 * sent bytes are compared. Clicks and keys are queued with a delay and take effect while RunPasses
 * runs, so the delays within a test set the order of events and the run must outlast the latest
 * one.
 */
#include "app/capture.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "terminal_fixture.h"

namespace {
// The capture window's input field and buttons on the screen.
constexpr int kFieldRow = 4, kFieldColumn = 17, kButtonRow = 8, kOkColumn = 5, kCancelColumn = 11;
constexpr int kCapOn = 24, kCapOf = 31;
// White on green and white on red; the two captions swap these colours when capture changes.
constexpr uint8_t kOnColours = 0x2F, kOffColours = 0x4F;

class CaptureTest : public RunningTerminalTest {
 protected:
  // CapOn, the name typed into the field and OK, then passes until done.
  void CaptureTo(const std::string& name) {
    // The steps are spaced out so that the window is open before the field is clicked, and the
    // name is typed before OK.
    ClickAt(0, 45, kCapOn);
    ClickAt(0.5, kFieldRow, kFieldColumn);
    HeadlessType(name + "\r", Now() + 1.0);
    ClickAt(1.5, kButtonRow, kOkColumn);
    RunPasses(2.0);
  }
  void CaptureOff() {
    ClickAt(0, 45, kCapOf);
    RunPasses(0.5);
  }
  void Receive(const std::string& bytes) {
    HeadlessComSend(1, bytes);
    RunPasses(0.5);
  }
  // The CapOn and CapOf captions show capture on (or off).
  void ExpectCaptions(bool on) const {
    EXPECT_EQ(HeadlessAttr(45, 23), on ? kOnColours : kOffColours);
    EXPECT_EQ(HeadlessAttr(45, 30), on ? kOffColours : kOnColours);
  }
  bool AnyCaptureFile() const {
    for (const auto& entry : std::filesystem::directory_iterator(root_))
      if (entry.is_regular_file() && entry.path().extension() == ".CAP") return true;
    return false;
  }
};

// The file-size limit of the process (ulimit -f) while it lives.
class FileSizeLimit {
 public:
  // Lowers just the soft limit and keeps the hard one, so the destructor can raise it again
  // without special rights.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit{bytes, old_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

 private:
  rlimit old_{};
};
}  // namespace

TEST_F(CaptureTest, LogHoldsWhatTheScreenShowsUntilCapOf) {
  CaptureTo("LOG");
  EXPECT_EQ(Terminal.CaptureOn, 1);
  ExpectCaptions(true);
  ASSERT_TRUE(Exists("LOG.CAP"));
  Receive("AB\r\nC");
  EXPECT_EQ(ReadFile("LOG.CAP"), "AB\r\nC");
  EXPECT_EQ(HeadlessRowText(3).substr(0, 1), "C");
  CaptureOff();
  EXPECT_EQ(Terminal.CaptureOn, 0);
  ExpectCaptions(false);
  // Sent after CapOf, so it must not reach the file.
  Receive("D");
  EXPECT_EQ(ReadFile("LOG.CAP"), "AB\r\nC");
  EXPECT_EQ(Sent(), "");  // offline: no XOFF or XON
}

TEST_F(CaptureTest, AnExistingFileIsEmptiedAndTheRemoteIsPausedWithCarrier) {
  WriteFile("OLD.CAP", "yesterday's call");
  Carrier(true);
  // Empties the record of sent bytes, so that the next comparison sees the capture's own bytes
  // alone.
  Sent();
  CaptureTo("old");
  // XOFF then XON: the remote is held while the name is asked for, and again for the closing
  // further down. The name typed in small letters has to reach the existing OLD.CAP.
  EXPECT_EQ(Sent(), "\x13\x11");
  Receive("today");
  EXPECT_EQ(ReadFile("OLD.CAP"), "today");
  CaptureOff();
  EXPECT_EQ(Sent(), "\x13\x11");
}

TEST_F(CaptureTest, OkWithAnEmptyNameKeepsAskingAndCancelCreatesNothing) {
  std::string duringWindow;
  ClickAt(0, 45, kCapOn);
  ClickAt(0.6, kButtonRow, kOkColumn);
  // The snapshot at 1.2 falls between OK at 0.6 and Cancel at 1.5, which shows that OK left the
  // window open.
  HeadlessAt(Now() + 1.2, [&] { duringWindow = HeadlessScreenText(); });
  ClickAt(1.5, kButtonRow, kCancelColumn);
  RunPasses(2.5);
  EXPECT_NE(duringWindow.find("Capture File Name"), std::string::npos);
  EXPECT_NE(duringWindow.find("> .CAP extension will be added"), std::string::npos);
  EXPECT_EQ(HeadlessScreenText().find("Capture File Name"), std::string::npos);
  EXPECT_EQ(Terminal.CaptureOn, 0);
  ExpectCaptions(false);
  EXPECT_FALSE(AnyCaptureFile());
  EXPECT_EQ(Sent(), "");
}

TEST_F(CaptureTest, CapOnWhileCapturingClosesTheFirstFileWithAllItHolds) {
  CaptureTo("FIRST");
  Receive("one\r");
  CaptureTo("SECOND");
  Receive("two");
  // A received carriage return is stored with a line feed after it.
  EXPECT_EQ(ReadFile("FIRST.CAP"), "one\r\n");
  EXPECT_EQ(ReadFile("SECOND.CAP"), "two");

  // Cancelled the second time round: the open file is closed all the same.
  ClickAt(0, 45, kCapOn);
  ClickAt(0.6, kButtonRow, kCancelColumn);
  RunPasses(1.5);
  EXPECT_EQ(Terminal.CaptureOn, 0);
  EXPECT_FALSE(CaptureFileOpen());
  Receive("three");
  EXPECT_EQ(ReadFile("SECOND.CAP"), "two");
}

TEST_F(CaptureTest, AFileThatCannotBeCreatedIsReportedAndCaptureStaysOff) {
  // A directory of that name makes creation fail with "Access Denied". AnyCaptureFile skips it
  // because it is not a regular file.
  std::filesystem::create_directory(PathOf("TAKEN.CAP"));
  struct Case {
    const char* name;
    const char* reason;
  } cases[] = {
      {"A*B", "Invalid File Name"}, {"A.B", "Invalid File Name"}, {"NO\\WAY", "Invalid File Name"},
      {"A B", "Invalid File Name"}, {"taken", "Access Denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartProbing();
    // CaptureTo runs for 2 seconds and the next passes for 1.5, so a key at 3.0 arrives with the
    // error window already up.
    HeadlessKey("k", Now() + 3.0);  // closes the error window
    CaptureTo(c.name);
    RunPasses(1.5);
    EXPECT_TRUE(SomeSnapshotHas("Cannot Create File"));
    EXPECT_TRUE(SomeSnapshotHas(c.reason));
    EXPECT_TRUE(SomeSnapshotHas("Capture is Off"));
    EXPECT_EQ(HeadlessScreenText().find("Capture Error"), std::string::npos);
    EXPECT_EQ(Terminal.CaptureOn, 0);
    ExpectCaptions(false);
    EXPECT_EQ(Sent(), "");  // the key was the window's
  }
  EXPECT_FALSE(AnyCaptureFile());
}

TEST_F(CaptureTest, AFailedWriteSwitchesCaptureOffAndKeepsWhatWasWritten) {
  struct Case {
    rlim_t limit;
    // Of the twelve characters before the line end, the first ten fit the limit of 10 bytes.
    std::string received, kept;
  } cases[] = {
      {10, "0123456789AB\r\nmore", "0123456789"},
      {11, "0123456789\r\nmore", "0123456789\r"},  // the line feed did not fit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    CaptureTo("FULL");
    StartProbing();
    // The first key closes the error window. The second must then go out to the remote, which
    // proves that the failure was reported once.
    HeadlessKey("k", Now() + 1.0);
    HeadlessKey("z", Now() + 2.0);  // a second window would take this one
    {
      // The limit covers the writing alone; it is lifted at the end of the block, before the
      // results are read.
      FileSizeLimit limit(c.limit);
      Receive(c.received);
      RunPasses(2.5);
    }
    EXPECT_TRUE(SomeSnapshotHas("Cannot Write File"));
    EXPECT_TRUE(SomeSnapshotHas("Disk is Full"));
    EXPECT_TRUE(SomeSnapshotHas("shutting off capture"));
    EXPECT_EQ(ReadFile("FULL.CAP"), c.kept);
    EXPECT_EQ(Terminal.CaptureOn, 0);
    ExpectCaptions(false);
    // The text after the failed write still reaches the screen.
    EXPECT_EQ(HeadlessRowText(3).substr(0, 4), "more");
    EXPECT_EQ(Sent(), "z");
    ClickAt(0, 48, 77);  // CLS for the next case
    RunPasses(0.5);
  }
}

TEST_F(CaptureTest, TheShutdownClosesTheCaptureFile) {
  CaptureTo("LAST");
  Receive("bye\r");
  EXPECT_TRUE(CaptureFileOpen());
  // The shutdown may end by throwing ProgramEnded, which is caught so that the file can still be
  // examined.
  try {
    ShutDown();
  } catch (const ProgramEnded&) {
  }
  EXPECT_FALSE(CaptureFileOpen());
  EXPECT_EQ(ReadFile("LAST.CAP"), "bye\r\n");
}

TEST(CaptureNameTest, OnlyNamesDosCanCreateAreTaken) {
  // Eight characters is the longest name taken, and bytes above 0x7F are allowed.
  for (const char* name : {"LOG", "a", "12345678", "MY-CALL", "{x}~$!", "\x80\xE9"})
    EXPECT_TRUE(ValidCaptureName(name)) << name;
  // Nine characters are too many, and a dot is refused because the extension is added by the
  // program.
  for (const char* name :
       {"",   "123456789", "A.B", "A B", "A:B", "A/B", "A\\B", "A?", "A*", "A\"",
        "A<", "A>",        "A|",  "A+",  "A=",  "A,",  "A;",   "A[", "A]", "\x01"})
    EXPECT_FALSE(ValidCaptureName(name)) << name;
}
