// The dialing directory in the real terminal: the virtual modem dials the
// numbers of its phone book, a loopback board answers, a refused port is
// busy and a number the book does not know never answers.
#include <unistd.h>

#include <chrono>

#include "e2e/clickdeck_fixture.h"
#include "support/net_peer.h"

namespace {
class DialerE2eTest : public ClickdeckTest {
 protected:
  void SetUp() override {
    board_ = net_peer::ListenLocal(boardPort_);
    PrepareDirectory();
    std::string directory = EntryLine("Loopback Board", "555-0101", "letmein", " 9600") +
                            EntryLine("Refusing Board", "555-0102", "", " 9600") +
                            EntryLine("Nobody Home", "555-0103", "", " 9600");
    for (int i = 4; i <= 30; ++i) directory += EntryLine("", "", "", "");
    dir_.Write("DIALER.ZVX", directory);
    dir_.Write("phonebook.txt",
               "555-0101 127.0.0.1:" + std::to_string(boardPort_) +
                   "\n555-0102 127.0.0.1:" + std::to_string(net_peer::ClosedPort()) + "\n");
    Start({"CLICKDECK_MODEM_PHONEBOOK=" + dir_ / "phonebook.txt", "CLICKDECK_MODEM_TELNET=off",
           "COLORTERM=truecolor"});
    ASSERT_TRUE(WaitForMainScreen()) << tmux_->Capture(false);
  }
  void TearDown() override {
    if (call_ >= 0) close(call_);
    close(board_);
  }

  bool WaitFor(const std::string& text, int millis = 15000) const {
    return tmux_->WaitForText(text, millis);
  }
  // Both clicks in one write to the pane, so that a busy machine cannot
  // stretch them apart into two single clicks.
  void DoubleClick(int row, int column) const {
    std::string at = std::to_string(column) + ";" + std::to_string(row);
    std::string click = "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
    tmux_->SendBytes(click + click);
  }
  // The Dial button, then a double click on the entry's line; done when
  // its number shows under the list.
  void OpenAndChoose(int entry) const {
    Click(45, 45);
    ASSERT_TRUE(WaitFor("DIALING DIRECTORY")) << tmux_->Capture(false);
    Choose(entry);
  }
  void Choose(int entry) const {
    DoubleClick(entry + 4, 10);
    // After the frame (three bytes of UTF-8) and nine blanks.
    std::string number = std::string(9, ' ') + " " + std::to_string(entry) + " ";
    ASSERT_TRUE(e2e::WaitUntil([&] { return Row(42).find(number) == 3; }, 15000))
        << tmux_->Capture(false);
  }
  void ClickDial() const { Click(47, 13); }

  int board_ = -1, boardPort_ = 0, call_ = -1;
};
}  // namespace

TEST_F(DialerE2eTest, DialReachesTheBoardAndPaswSendsTheEntrysPassword) {
  // The modem's answers to the start-up commands are on the screen.
  ASSERT_TRUE(e2e::WaitUntil([&] { return Row(2).find("AT") != std::string::npos; }))
      << tmux_->Capture(false);
  OpenAndChoose(1);
  ClickDial();
  call_ = net_peer::Accept(board_, 15);
  ASSERT_GE(call_, 0) << "the modem did not call the board";
  ASSERT_TRUE(WaitFor("Connect 9600")) << tmux_->Capture(false);
  ASSERT_TRUE(e2e::WaitUntil([&] { return !tmux_->ScreenHas("DIALING DIRECTORY"); }, 10000))
      << tmux_->Capture(false);
  EXPECT_TRUE(e2e::WaitUntil([&] { return Row(50).substr(59, 7) == "Online "; }, 20000));
  // The terminal cursor went to the top-left corner of the terminal window:
  // the board's first text is written there.
  ASSERT_TRUE(net_peer::WriteAll(call_, "Hello from the loopback board"));
  ASSERT_TRUE(e2e::WaitUntil([&] { return Row(2).rfind("Hello from the loopback board", 0) == 0; }))
      << tmux_->Capture(false);
  Click(48, 52);  // Pasw
  EXPECT_NE(net_peer::ReadFor(call_, 10, "letmein\r\n").find("letmein\r\n"), std::string::npos);
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(DialerE2eTest, ARefusedPortIsBusyAndANumberNobodyAnswersTimesOut) {
  OpenAndChoose(2);
  ClickDial();
  ASSERT_TRUE(WaitFor("Busy   ")) << tmux_->Capture(false);
  // The dial window closes over the directory, which stays for another try.
  ASSERT_TRUE(e2e::WaitUntil([&] { return !tmux_->ScreenHas("MODEM STATUS"); }, 10000));
  EXPECT_TRUE(tmux_->ScreenHas("DIALING DIRECTORY"));
  EXPECT_FALSE(tmux_->ScreenHas("Resetting Modem"));

  Choose(3);
  ClickDial();
  ASSERT_TRUE(WaitFor("atdt555-0103")) << tmux_->Capture(false);
  auto dialled = std::chrono::steady_clock::now();
  // The modem's NO CARRIER keeps the wait going until its 45 seconds are up.
  ASSERT_TRUE(WaitFor("Timed out or No Carrier", 70000)) << tmux_->Capture(false);
  EXPECT_GT(std::chrono::steady_clock::now() - dialled, std::chrono::seconds(40));
  EXPECT_TRUE(WaitFor("Resetting Modem", 20000));
  ASSERT_TRUE(e2e::WaitUntil([&] { return !tmux_->ScreenHas("MODEM STATUS"); }, 10000));
  EXPECT_TRUE(tmux_->ScreenHas("DIALING DIRECTORY"));
  Click(47, 5);  // EXIT
  ASSERT_TRUE(e2e::WaitUntil([&] { return !tmux_->ScreenHas("DIALING DIRECTORY"); }, 20000));
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(DialerE2eTest, AnEditedEntryIsWrittenBackAtOnceAndItsRowGreyed) {
  OpenAndChoose(4);
  Click(47, 22);  // CHANGE
  ASSERT_TRUE(WaitFor("CHANGE INFORMATION")) << tmux_->Capture(false);
  struct Typed {
    int row;
    const char* text;
  } fields[] = {{39, "Edited Board"}, {40, "555-0404"}, {41, "2400"}, {42, "pw4"}};
  for (const Typed& f : fields) {
    Click(f.row, 15);
    ASSERT_TRUE(e2e::WaitUntil([&] { return Editing(f.row); }, 15000)) << f.text;
    tmux_->SendText(f.text);
    tmux_->SendKeys({"Enter"});
    ASSERT_TRUE(e2e::WaitUntil([&] { return !Editing(f.row); }, 15000)) << f.text;
  }
  Click(45, 4);  // OK
  std::string want = EntryLine("Edited Board", "555-0404", "pw4", "2400");
  EXPECT_TRUE(e2e::WaitUntil(
      [&] { return e2e::ReadFile(dir_ / "DIALER.ZVX").substr(3 * 57, 57) == want; }, 10000))
      << "the file was not written";
  // The changed entry's phone in dark grey once the list is drawn again (the
  // edit window shows the typed name before); the others in red.
  e2e::Screen screen;
  EXPECT_TRUE(e2e::WaitUntil([&] {
    screen = e2e::ParseCapture(tmux_->Capture());
    return screen.size() > 7 && screen[7].size() > 29 && screen[7][29].fg == "rgb:555555";
  })) << tmux_->Capture(false);
  ASSERT_GT(screen.size(), 4u);
  EXPECT_EQ(screen[4][29].fg, "rgb:aa0000");
  EXPECT_EQ(e2e::ReadFile(dir_ / "DIALER.ZVX").size(), 30u * 57u);
  Click(47, 5);  // EXIT
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}
