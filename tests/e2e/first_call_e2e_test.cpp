// A user's first session, as the README tells it: ./run on a fresh machine
// prepares the working directory and starts the demo board, the splash
// pictures show, the first-run chain is answered with keys and clicks, the
// main screen appears, a call to the demo board shows its screens, plays its
// tune and answers its cursor question, then Hangup, Shell and Quit.
#include <unistd.h>

#include "e2e/clickdeck_fixture.h"

namespace {
class FirstCallTest : public ClickdeckTest {
 protected:
  std::string WorkDir() const { return dir_ / "clickdeck"; }

  void ExpectRow(int row, const std::string& text) const {
    EXPECT_EQ(Row(row).substr(0, text.size()), text) << "row " << row;
  }
  // A 1-based cell of a colour capture.
  e2e::Cell CellAt(const e2e::Screen& screen, int row, int column) const {
    if (row - 1 >= static_cast<int>(screen.size())) return {};
    const auto& cells = screen[static_cast<size_t>(row - 1)];
    if (column - 1 >= static_cast<int>(cells.size())) return {};
    return cells[static_cast<size_t>(column - 1)];
  }
  bool WaitFor(const std::string& text, int millis = 15000) const {
    return tmux_->WaitForText(text, millis);
  }
};
}  // namespace

TEST_F(FirstCallTest, RunFirstRunCallHangupShellAndQuit) {
  e2e::SessionOptions options;
  tmux_ = std::make_unique<e2e::TmuxSession>(options);
  ASSERT_TRUE(tmux_->started());
  std::string wav = dir_ / "tune.wav";
  tmux_->Type("env XDG_DATA_HOME=" + e2e::ShellQuote(dir_.path()) + " XDG_CONFIG_HOME=" +
              e2e::ShellQuote(dir_.path()) + " SHELL=/bin/sh COLORTERM=truecolor" +
              " CLICKDECK_SPEAKER=wav:" + e2e::ShellQuote(wav) + " " + CLICKDECK_SOURCE_DIR +
              "/run --no-build --build-dir " + CLICKDECK_BUILD_DIR + "; echo status=$?");

  ASSERT_NO_FATAL_FAILURE(AnswerFirstRun("E2E Tester", [&] {
    EXPECT_TRUE(std::filesystem::exists(WorkDir() + "/zv11s"));
    EXPECT_TRUE(std::filesystem::exists(WorkDir() + "/zv12s"));
    EXPECT_FALSE(std::filesystem::exists(WorkDir() + "/zv11s.exe"));
  }));
  EXPECT_EQ(e2e::ReadFile(WorkDir() + "/ZVT.CFG"), " 9600\r\n1\r\nATZ\r\nATH0\r\nE2E Tester\r\n");

  // The main screen.
  ExpectRow(1, std::string(26, ' ') + "ZV CLICKDECK  Version 2.4");
  ExpectRow(44, "╔══════╗╔═════╗╔════╗╔═════╗╔═════╗╔═════╗╔═════╗╔═════╗╔════╗╔════╗╔════╗╔════╗");
  ExpectRow(45, "║QUIT  ║║PAUSE║║CONT║║CapOn║║CapOf║║Setup║║Dial ║║Shell║║AnPh║║ UP ║║DOWN║║Baud║");
  ExpectRow(46, "╚══════╝╚═════╝╚════╝╚═════╝╚═════╝╚═════╝╚═════╝╚═════╝╚════╝╚════╝╚════╝╚════╝");
  ExpectRow(48, "║Hangup║║PrON ║║PrOf║║MsOn ║║MsOff║║Info ║║Name ║║Pasw ║║BaSp║║ESC ║║ENTR║║CLS ║");
  ExpectRow(50, "COM1:9600,N,8,1 ANSI  ");
  EXPECT_EQ(Row(50).substr(59, 7), "Offline");
  e2e::Screen screen = e2e::ParseCapture(tmux_->Capture());
  // Caption colours: QUIT red on white, PAUSE on red, CONT on green, Setup
  // on magenta, Info on blue; frames white.
  struct Expect {
    int row, column;
    std::string fg, bg;
  } colours[] = {{45, 2, "rgb:aa0000", "rgb:ffffff"},  {45, 10, "rgb:ffffff", "rgb:aa0000"},
                 {45, 17, "rgb:ffffff", "rgb:00aa00"}, {45, 37, "rgb:ffffff", "rgb:aa00aa"},
                 {48, 37, "rgb:ffffff", "rgb:0000aa"}, {44, 1, "rgb:ffffff", "rgb:aa0000"},
                 {44, 9, "rgb:ffffff", "rgb:00aa00"},  {50, 1, "rgb:ffffff", "rgb:aa0000"},
                 {1, 30, "rgb:ffffff", "rgb:5555ff"}};
  for (const Expect& e : colours) {
    e2e::Cell cell = CellAt(screen, e.row, e.column);
    EXPECT_EQ(cell.fg + "/" + cell.bg, e.fg + "/" + e.bg) << e.row << "," << e.column;
  }
  std::string clock = Row(50).substr(72, 8);
  EXPECT_TRUE(e2e::WaitUntil([&] { return Row(50).substr(72, 8) != clock; }, 20000));

  // The call.
  // The modem's CONNECT is on the screen only until the board clears it:
  // look for it in what the pane was sent.
  std::string paneLog = dir_ / "pane.log";
  tmux_->Tmux({"pipe-pane", "-t", "e2e", "-o", "cat >> " + e2e::ShellQuote(paneLog)});
  tmux_->SendText("ATDT555-0199");
  tmux_->SendKeys({"Enter"});
  ASSERT_TRUE(WaitFor("Welcome to the Clickdeck Demo BBS!")) << tmux_->Capture(false);
  EXPECT_TRUE(e2e::WaitUntil(
      [&] { return e2e::ReadFile(paneLog).find("CONNECT") != std::string::npos; }, 3000));
  EXPECT_TRUE(e2e::WaitUntil([&] { return Row(50).substr(59, 7) == "Online "; }, 20000));
  // The board's art in its colours: the banner bright cyan, the welcome
  // line bright white, on black.
  screen = e2e::ParseCapture(tmux_->Capture());
  struct Coloured {
    const char* text;
    const char* fg;
  } art[] = {{"D E M O", "rgb:55ffff"}, {"Welcome to the Clickdeck Demo BBS!", "rgb:ffffff"}};
  for (const Coloured& a : art) {
    bool found = false;
    for (int row = 2; row <= 42 && !found; ++row) {
      size_t column = Row(row).find(a.text);
      if (column == std::string::npos) continue;
      found = true;
      e2e::Cell cell = CellAt(screen, row, static_cast<int>(column) + 1);
      EXPECT_EQ(cell.fg, a.fg) << a.text;
    }
    EXPECT_TRUE(found) << a.text;
  }
  ASSERT_TRUE(WaitFor("Your choice:")) << tmux_->Capture(false);
  tmux_->SendText("C");
  ASSERT_TRUE(WaitFor("Your terminal answered:")) << tmux_->Capture(false);
  EXPECT_TRUE(WaitFor("That is row 11, column 40")) << tmux_->Capture(false);
  ASSERT_TRUE(WaitFor("Press any key for the menu.")) << tmux_->Capture(false);
  tmux_->SendText("x");
  ASSERT_TRUE(WaitFor("Your choice:")) << tmux_->Capture(false);
  tmux_->SendText("M");
  ASSERT_TRUE(WaitFor("A short tune")) << tmux_->Capture(false);
  // The tune is about three seconds of notes at 120 beats a minute.
  EXPECT_TRUE(e2e::WaitUntil([&] { return e2e::ReadFile(wav).size() > 44 + 22050; }, 10000));
  // A foreground tune holds the main loop, whose poll sees only a button
  // held at that moment: wait until the recording stops growing.
  size_t recorded = 0;
  e2e::WaitUntil(
      [&] {
        size_t now = e2e::ReadFile(wav).size();
        bool still = now == recorded;
        recorded = now;
        usleep(300000);
        return still;
      },
      15000);

  // Hangup and YES drop the call.
  Click(48, 3);
  ASSERT_TRUE(WaitFor("Do You Really Want To Hangup")) << tmux_->Capture(false);
  Click(21, 31);
  EXPECT_TRUE(e2e::WaitUntil([&] { return Row(50).substr(59, 7) == "Offline"; }, 10000))
      << tmux_->Capture(false);

  // Shell and back.
  std::string buttons = Row(45);
  Click(45, 52);
  ASSERT_TRUE(e2e::WaitUntil([&] { return tmux_->Format("#{alternate_on}") == "0"; }, 20000));
  tmux_->Type("exit");
  EXPECT_TRUE(e2e::WaitUntil([&] { return Row(45) == buttons; }, 20000)) << tmux_->Capture(false);

  // QUIT and YES: the terminal ends and the user's terminal is as it was.
  Quit();
  EXPECT_EQ(WaitForExit(), 0) << tmux_->Capture(false);
  EXPECT_TRUE(e2e::IsCooked(tmux_->Stty()));
  EXPECT_EQ(tmux_->Format("#{alternate_on}"), "0");
  EXPECT_EQ(tmux_->Format("#{mouse_any_flag}"), "0");
}
