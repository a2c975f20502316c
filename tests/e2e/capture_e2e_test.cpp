// Capture file, printer echo and screen grab in the real terminal, in tmux,
// on a call to a board of the test's on 127.0.0.1 (COM1 is a null-modem
// cable to it).
#include <unistd.h>

#include "e2e/clickdeck_fixture.h"
#include "support/net_peer.h"

namespace {
// The capture window's field and OK button, and the buttons of the bar.
constexpr int kFieldRow = 4, kFieldColumn = 17, kOkRow = 8, kOkColumn = 5;
constexpr int kCapOn = 24, kCapOf = 31, kPrOn = 11, kPrOf = 18, kMsOn = 24, kMsOff = 31;

class CallEchoTest : public ClickdeckTest {
 protected:
  ~CallEchoTest() override {
    if (board_ >= 0) close(board_);
    if (listen_ >= 0) close(listen_);
  }
  // The terminal, connected to the board and online.
  void StartCall(std::vector<std::string> environment = {}) {
    int port = 0;
    listen_ = net_peer::ListenLocal(port);
    environment.push_back("CLICKDECK_COM1=tcp:127.0.0.1:" + std::to_string(port));
    PrepareDirectory();
    Start(environment);
    ASSERT_TRUE(WaitForMainScreen()) << tmux_->Capture(false);
    board_ = net_peer::Accept(listen_, 30);
    ASSERT_GE(board_, 0);
    ASSERT_TRUE(e2e::WaitUntil([&] { return Row(50).substr(59, 7) == "Online "; }, 10000))
        << tmux_->Capture(false);
  }
  void BoardSends(const std::string& bytes) const { net_peer::WriteAll(board_, bytes); }
  // Everything the terminal sent to the board so far, once `until` is among it.
  const std::string& BoardGot(const std::string& until) {
    e2e::WaitUntil(
        [&] {
          received_ += net_peer::ReadFor(board_, 0.05);
          return received_.find(until) != std::string::npos;
        },
        15000);
    return received_;
  }
  // The colours of a screen cell, as the user's terminal shows them.
  std::string Colours(int row, int column) const {
    e2e::Screen screen = e2e::ParseCapture(tmux_->Capture());
    if (row > static_cast<int>(screen.size())) return "";
    const auto& cells = screen[static_cast<size_t>(row - 1)];
    if (column > static_cast<int>(cells.size())) return "";
    const e2e::Cell& cell = cells[static_cast<size_t>(column - 1)];
    return cell.fg + "/" + cell.bg;
  }
  // Clicks a button of the bar and waits until its caption has changed
  // colour (looked at beside the pointer, which shows in colours of its own).
  void Toggle(int row, int column) const {
    std::string before = Colours(row, column + 2);
    Click(row, column);
    ASSERT_TRUE(e2e::WaitUntil([&] { return Colours(row, column + 2) != before; }, 20000))
        << tmux_->Capture(false);
  }
  void CaptureTo(const std::string& name) const {
    Click(45, kCapOn);
    ASSERT_TRUE(tmux_->WaitForText("Capture File Name")) << tmux_->Capture(false);
    Click(kFieldRow, kFieldColumn);
    tmux_->SendText(name);
    ASSERT_TRUE(e2e::WaitUntil([&] { return Row(kFieldRow).find(name) != std::string::npos; }))
        << tmux_->Capture(false);
    tmux_->SendKeys({"Enter"});
    Click(kOkRow, kOkColumn);
    ASSERT_TRUE(e2e::WaitUntil([&] { return !tmux_->ScreenHas("Capture File Name"); }))
        << tmux_->Capture(false);
  }
  bool WaitForFile(const std::string& path, const std::string& contents) const {
    return e2e::WaitUntil([&] { return e2e::ReadFile(path) == contents; }, 15000);
  }

  int listen_ = -1, board_ = -1;
  std::string received_;
};

// What the board sends in a call: lines ended with CR LF, a line written
// over after a bare CR, a bare LF, and characters of the PC set.
std::string CallText(int lines) {
  std::string text = "Welcome to the loopback board\r\n";
  for (int i = 1; i <= lines; ++i) {
    text += "Message " + std::to_string(i) + ": the quick brown fox jumps \xB0\xB1\xB2\xDB\x81\r\n";
    if (i % 10 == 0) text += "progress " + std::to_string(i) + "%\rdone\n\r\n";
  }
  return text + "End of the call\r\n";
}

// The capture file's bytes: every carriage return followed by a line feed,
// the line feeds received left out.
std::string Captured(const std::string& sent) {
  std::string file;
  for (char c : sent) {
    if (c == '\n') continue;
    file += c;
    if (c == '\r') file += '\n';
  }
  return file;
}
}  // namespace

// The name typed in lower case: DOS makes the new file's name upper case.
TEST_F(CallEchoTest, TheCaptureOfACallHoldsWhatTheBoardSent) {
  StartCall();
  CaptureTo("call1");
  // With carrier the board was paused around the window.
  EXPECT_NE(BoardGot("\x13\x11").find("\x13\x11"), std::string::npos);
  std::string text = CallText(60);
  BoardSends(text);
  ASSERT_TRUE(tmux_->WaitForText("End of the call", 30000)) << tmux_->Capture(false);
  Toggle(45, kCapOf);
  EXPECT_TRUE(WaitForFile(dir_ / "CALL1.CAP", Captured(text)));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "call1.CAP"));
  BoardSends("after the capture\r\n");
  ASSERT_TRUE(tmux_->WaitForText("after the capture")) << tmux_->Capture(false);
  EXPECT_EQ(e2e::ReadFile(dir_ / "CALL1.CAP"), Captured(text));
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(CallEchoTest, AFullDiskEndsTheCaptureWithAWindowAndKeepsWhatWasWritten) {
  shellBefore_ = "ulimit -f 4; ";  // 2 KB (4 blocks of 512 bytes)
  StartCall();
  CaptureTo("FULL");
  std::string text = CallText(120);  // about 6 KB
  BoardSends(text);
  ASSERT_TRUE(tmux_->WaitForText("Cannot Write File", 30000)) << tmux_->Capture(false);
  EXPECT_TRUE(tmux_->ScreenHas("Disk is Full"));
  EXPECT_TRUE(tmux_->ScreenHas("shutting off capture"));
  std::string kept = e2e::ReadFile(dir_ / "FULL.CAP");
  EXPECT_GT(kept.size(), 1000u);
  EXPECT_LT(kept.size(), Captured(text).size());
  EXPECT_EQ(Captured(text).substr(0, kept.size()), kept);
  tmux_->SendKeys({"Space"});
  ASSERT_TRUE(tmux_->WaitForText("End of the call", 30000)) << tmux_->Capture(false);
  EXPECT_FALSE(tmux_->ScreenHas("Capture Error"));
  EXPECT_EQ(e2e::ReadFile(dir_ / "FULL.CAP"), kept);
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(CallEchoTest, PrintingGoesIntoTheFileOfLpt1) {
  std::string printer = dir_ / "printer.txt";
  StartCall({"CLICKDECK_LPT1=file:" + printer});
  Toggle(48, kPrOn);
  BoardSends("Printed line one\r\nline two\r\n");
  EXPECT_TRUE(WaitForFile(printer, "Printed line one\r\nline two\r\n"));
  Toggle(48, kPrOf);
  BoardSends("not printed\r\n");
  ASSERT_TRUE(tmux_->WaitForText("not printed")) << tmux_->Capture(false);
  EXPECT_EQ(e2e::ReadFile(printer), "Printed line one\r\nline two\r\n");
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(CallEchoTest, PrintingThroughAPipeEndsTheJobAtPrOf) {
  std::string spooled = dir_ / "spooled.txt";
  StartCall({"CLICKDECK_LPT1=pipe:tr a-z A-Z > " + e2e::ShellQuote(spooled)});
  Toggle(48, kPrOn);
  BoardSends("hello printer\r\n");
  ASSERT_TRUE(tmux_->WaitForText("hello printer")) << tmux_->Capture(false);
  Toggle(48, kPrOf);  // tr writes what it got once its input ends
  EXPECT_TRUE(WaitForFile(spooled, "HELLO PRINTER\r\n"));
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(CallEchoTest, APipeWhoseCommandEndsIsAPrinterThatTimedOut) {
  StartCall({"CLICKDECK_LPT1=pipe:exit 0"});
  std::string off = Colours(48, 13);
  Toggle(48, kPrOn);
  BoardSends("first line\r\n");
  ASSERT_TRUE(tmux_->WaitForText("shutting off print keys", 15000)) << tmux_->Capture(false);
  EXPECT_TRUE(tmux_->ScreenHas("Printer is Timed"));
  EXPECT_EQ(Colours(48, 13), off);
  tmux_->SendKeys({"Space"});
  ASSERT_TRUE(e2e::WaitUntil([&] { return !tmux_->ScreenHas("Printer Error"); }))
      << tmux_->Capture(false);
  BoardSends("second line\r\n");
  ASSERT_TRUE(tmux_->WaitForText("second line")) << tmux_->Capture(false);
  EXPECT_FALSE(tmux_->ScreenHas("Printer Error"));
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(CallEchoTest, ClickedLettersGoToTheBoardAndMsOffBlanksTheKeyboardLine) {
  StartCall();
  BoardSends("\x1B[2J\x1B[1;1H[G]oodbye  [R]ead mail\r\n");
  ASSERT_TRUE(tmux_->WaitForText("[G]oodbye")) << tmux_->Capture(false);
  Toggle(48, kMsOn);
  const std::string keyboardLine =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ     1234567890    !@#$%^&*()_    -+={}[]:;'<>?/\\|~`  ";
  EXPECT_TRUE(e2e::WaitUntil([&] { return Row(43) == keyboardLine; })) << Row(43);
  Click(43, 17);  // Q on the keyboard line
  EXPECT_NE(BoardGot("Q").find("Q"), std::string::npos);
  size_t column = Row(2).find("R]ead");
  ASSERT_NE(column, std::string::npos) << tmux_->Capture(false);
  Click(2, static_cast<int>(column) + 1);  // R in the terminal window
  EXPECT_NE(BoardGot("QR").find("QR"), std::string::npos) << BoardGot("QR");
  Toggle(48, kMsOff);
  EXPECT_TRUE(e2e::WaitUntil([&] { return Row(43) == std::string(80, ' '); })) << Row(43);
  // With grab off a click sends nothing; a key typed after it comes next.
  Click(2, static_cast<int>(column) + 1);
  tmux_->SendText("x");
  std::string got = BoardGot("x");
  EXPECT_EQ(got.substr(got.find('Q')), "QRx");
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}
