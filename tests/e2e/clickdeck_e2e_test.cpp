// The terminal run for real in tmux: serial ports, bad input, the shell and
// the way back to the user's terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

#include "e2e/clickdeck_fixture.h"

namespace {
// socat's pseudo-terminal pair: the terminal's end and the modem's end.
class SocatPair {
 public:
  explicit SocatPair(const std::string& dir)
      : terminalEnd_(dir + "/ttyS0"), modemEnd_(dir + "/modem") {
    // Built before the fork: the child must not allocate.
    std::string terminalAddress = "pty,raw,echo=0,link=" + terminalEnd_;
    std::string modemAddress = "pty,raw,echo=0,link=" + modemEnd_;
    pid_ = fork();
    if (pid_ == 0) {
      execlp("socat", "socat", terminalAddress.c_str(), modemAddress.c_str(), nullptr);
      _exit(127);
    }
    e2e::WaitUntil([&] {
      return access(modemEnd_.c_str(), F_OK) == 0 && access(terminalEnd_.c_str(), F_OK) == 0;
    });
    fd_ = open(modemEnd_.c_str(), O_RDWR | O_NOCTTY);
  }
  ~SocatPair() {
    if (fd_ >= 0) close(fd_);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& terminalEnd() const { return terminalEnd_; }
  // Reads what the terminal sent until the text has come (or time runs out).
  std::string ReadUntil(const std::string& text, int timeoutMillis = 15000) {
    std::string got;
    e2e::WaitUntil(
        [&] {
          pollfd p{fd_, POLLIN, 0};
          while (poll(&p, 1, 0) > 0) {
            char buffer[256];
            ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
          }
          return got.find(text) != std::string::npos;
        },
        timeoutMillis);
    return got;
  }
  void Write(const std::string& bytes) {
    [[maybe_unused]] ssize_t n = write(fd_, bytes.data(), bytes.size());
  }
  bool ready() const { return fd_ >= 0; }

 private:
  std::string terminalEnd_, modemEnd_;
  pid_t pid_ = -1;
  int fd_ = -1;
};
}  // namespace

TEST_F(ClickdeckTest, RealSerialPortCarriesStartUpCommandsAndTheModemsAnswers) {
  PrepareDirectory();
  // Must come before Start: the device link has to exist when the terminal opens its port.
  SocatPair line(dir_.path());
  ASSERT_TRUE(line.ready());
  Start({"CLICKDECK_COM1=" + line.terminalEnd()});
  std::string sent = line.ReadUntil("atv1\r\n", 40000);
  // The ATZ from zvt.cfg ends in a bare carriage return, the second command in carriage return and
  // line feed.
  EXPECT_EQ(sent, "ATZ\ratv1\r\n");
  line.Write("OK\r\n");
  ASSERT_TRUE(WaitForMainScreen());
  EXPECT_TRUE(tmux_->WaitForText("OK")) << tmux_->Capture(false);
  tmux_->SendText("ATI");
  tmux_->SendKeys({"Enter"});
  // The earlier ReadUntil consumed the start-up commands, so equality also shows that nothing else
  // was sent before ATI.
  EXPECT_EQ(line.ReadUntil("ATI\r"), "ATI\r");
  line.Write("Script modem 1.0\r\n");
  EXPECT_TRUE(tmux_->WaitForText("Script modem 1.0"));
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(ClickdeckTest, AMissingSerialDeviceLeavesThePortClosedAndTheTerminalRunning) {
  PrepareDirectory();
  Start({"CLICKDECK_COM1=" + (dir_ / "no-such-device")});
  ASSERT_TRUE(WaitForMainScreen()) << tmux_->Capture(false);
  EXPECT_TRUE(tmux_->WaitForText("Offline"));
  tmux_->SendText("ATDT123");
  tmux_->SendKeys({"Enter"});
  // Offset 72 is column 73, so this is the clock in columns 73 to 80. Its change after the typing
  // shows that the program still runs.
  std::string clock = Row(50).substr(72, 8);
  EXPECT_TRUE(e2e::WaitUntil([&] { return Row(50).substr(72, 8) != clock; }, 20000));
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(ClickdeckTest, ABadSettingsValueIsNamedBeforeTheScreenIsTaken) {
  PrepareDirectory();
  Start({"CLICKDECK_VIDEO_COLORS=purple"});
  EXPECT_EQ(WaitForExit(), 2);
  std::string screen = tmux_->Capture(false);
  std::string joined = screen;  // the message as one line, wrapped or not
  joined.erase(std::remove(joined.begin(), joined.end(), '\n'), joined.end());
  EXPECT_NE(joined.find("bad value \"purple\" for CLICKDECK_VIDEO_COLORS: it takes auto, "
                        "truecolor, 256, 16 or mono"),
            std::string::npos)
      << screen;
  EXPECT_EQ(tmux_->Format("#{alternate_on}"), "0");
}

// The trace asked for, but a file it cannot take: named as a bad setting is.
TEST_F(ClickdeckTest, ATraceFileThatCannotBeWrittenIsNamedBeforeTheScreenIsTaken) {
  PrepareDirectory();
  std::filesystem::create_symlink(dir_ / "elsewhere", TracePath());
  Start();
  EXPECT_EQ(WaitForExit(), 2);
  std::string screen = tmux_->Capture(false);
  std::string joined = screen;
  joined.erase(std::remove(joined.begin(), joined.end(), '\n'), joined.end());
  EXPECT_NE(joined.find("clickdeck: the trace cannot be written to " + TracePath() +
                        ": it is a symbolic link"),
            std::string::npos)
      << screen;
  EXPECT_EQ(tmux_->Format("#{alternate_on}"), "0");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "elsewhere"));
}

// Off (the default), the trace leaves no file behind, even with a call.
TEST_F(ClickdeckTest, WithTheTraceOffNoTraceFileAppears) {
  PrepareDirectory();
  Start({"CLICKDECK_TRACE="});
  ASSERT_TRUE(WaitForMainScreen()) << tmux_->Capture(false);
  tmux_->SendText("ATDT127.0.0.1:1");
  tmux_->SendKeys({"Enter"});
  EXPECT_TRUE(tmux_->WaitForText("BUSY")) << tmux_->Capture(false);
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(traceDir_.path()));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path()))
    EXPECT_EQ(entry.path().filename().string().find("trace"), std::string::npos) << entry.path();
}

TEST_F(ClickdeckTest, AMissingDialingDirectoryIsReportedAndTheMessageStays) {
  PrepareDirectory();
  std::filesystem::remove(dir_ / "DIALER.ZVX");
  Start();
  EXPECT_EQ(WaitForExit(), 1);  // a start-up failure
  std::string screen = tmux_->Capture(false);
  EXPECT_NE(screen.find("This program requires file DIALER.ZVX  to be in the current directory"),
            std::string::npos)
      << screen;
  EXPECT_TRUE(e2e::IsCooked(tmux_->Stty()));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "zv11s"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "zv12s"));
}

TEST_F(ClickdeckTest, ShellRunsTheUsersShellAndComesBackToTheSameScreen) {
  PrepareDirectory();
  Start({"CLICKDECK_COM1=none", "SHELL=/bin/sh"});
  ASSERT_TRUE(WaitForMainScreen());
  std::string before = Row(45);
  Click(45, 52);
  // Wait for the normal screen before typing, or the keys would go to the terminal program instead
  // of the shell.
  ASSERT_TRUE(e2e::WaitUntil([&] { return tmux_->Format("#{alternate_on}") == "0"; }, 20000));
  // The shell must work out 6*7 for the file to hold shell-42. The relative name lands in dir_,
  // where Start changed to.
  tmux_->Type("echo shell-$((6*7)) > shell-ran; exit");
  ASSERT_TRUE(tmux_->WaitForText("ZV CLICKDECK  Version 2.4", 20000)) << tmux_->Capture(false);
  EXPECT_EQ(e2e::ReadFile(dir_ / "shell-ran"), "shell-42\n");
  EXPECT_TRUE(e2e::WaitUntil([&] { return Row(45) == before; }, 20000)) << tmux_->Capture(false);
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}

// The buttons show before the modem's start-up commands are done; a quick
// click made then still counts once the main loop looks.
TEST_F(ClickdeckTest, AClickOnQuitRightAfterTheMainScreenAppearsOpensTheQuitWindow) {
  PrepareDirectory();
  Start({"CLICKDECK_COM1=none"});
  ASSERT_TRUE(e2e::WaitUntil([&] { return Row(45).find("QUIT") != std::string::npos; }, 30000))
      << tmux_->Capture(false);
  tmux_->Click(2, 44);  // press and release at once, on row 45, column 3
  ASSERT_TRUE(tmux_->WaitForText("Do You Really Want To Quit", 20000)) << tmux_->Capture(false);
  Click(21, 31);  // YES
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(ClickdeckTest, QuitYesEndsAndGivesTheTerminalBackAsItWas) {
  PrepareDirectory();
  e2e::SessionOptions options;
  Start({"CLICKDECK_COM1=none"});
  ASSERT_TRUE(WaitForMainScreen());
  EXPECT_TRUE(e2e::IsRaw(tmux_->Stty()));
  Click(45, 3);
  ASSERT_TRUE(tmux_->WaitForText("Do You Really Want To Quit"));
  tmux_->SendKeys({"Escape"});
  // Gives Esc time to act; checked at once, the question would still show even if Esc closed it.
  usleep(300000);
  EXPECT_TRUE(tmux_->ScreenHas("Do You Really Want To Quit"));  // Esc does nothing
  Click(21, 43);                                                // NO
  // The question must be gone before Quit, which waits for the same text and would otherwise match
  // the old window.
  EXPECT_TRUE(e2e::WaitUntil([&] { return !tmux_->ScreenHas("Do You Really Want To Quit"); }));
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_TRUE(e2e::IsCooked(tmux_->Stty()));
  EXPECT_EQ(tmux_->Format("#{alternate_on}"), "0");
  EXPECT_EQ(tmux_->Format("#{mouse_any_flag}"), "0");
}

TEST_F(ClickdeckTest, ATerminalSmallerThan80By50GetsAClearAnswer) {
  PrepareDirectory();
  Start({"CLICKDECK_COM1=none"}, 80, 24);
  // tmux does not resize itself when asked: the program says why it cannot
  // run and ends before it touches anything.
  EXPECT_EQ(WaitForExit(20000), 1) << tmux_->Capture(false);
  EXPECT_TRUE(tmux_->ScreenHas("needs at least 80x50")) << tmux_->Capture(false);
  EXPECT_TRUE(e2e::IsCooked(tmux_->Stty()));
  // PrepareDirectory writes zv11s without an ending, so this name could only come from the run
  // itself.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "zv11s.exe"));
}
