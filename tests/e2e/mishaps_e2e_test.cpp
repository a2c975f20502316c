// The real terminal in tmux against local mishaps: files at start that are
// no plain files or that a board may have left, and signals from outside,
// also while a transfer runs. Whatever comes, the terminal never hangs and
// leaves the user's terminal as it found it.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "e2e/clickdeck_fixture.h"
#include "support/child_process.h"
#include "support/proc_stat.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Every process below pid: its children, theirs, and so on.
std::vector<pid_t> Descendants(pid_t pid) {
  std::vector<pid_t> found;
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : fs::directory_iterator(tasks, error)) {
    std::istringstream children(e2e::ReadFile(task.path() / "children"));
    for (pid_t child; children >> child;) {
      found.push_back(child);
      for (pid_t below : Descendants(child)) found.push_back(below);
    }
  }
  return found;
}

std::string Command(pid_t pid) {
  std::string comm = e2e::ReadFile("/proc/" + std::to_string(pid) + "/comm");
  return comm.substr(0, comm.find('\n'));
}

class MishapTest : public ClickdeckTest {
 protected:
  void Signal(int sig) const { kill(TerminalPid(), sig); }
  // The alternate screen and mouse reporting: "1 1" while the terminal has
  // the pane, "0 0" as the shell had it.
  std::string Modes() const { return tmux_->Format("#{alternate_on} #{mouse_any_flag}"); }
  void ExpectTheShellsTerminalBack() const {
    EXPECT_EQ(Modes(), "0 0");
    EXPECT_TRUE(e2e::IsCooked(tmux_->Stty())) << tmux_->Stty();
  }
};
}  // namespace

TEST_F(MishapTest, ADialingDirectoryThatIsAFifoEndsTheStartWithItsMessage) {
  PrepareDirectory();
  fs::remove(dir_ / "DIALER.ZVX");
  ASSERT_EQ(mkfifo((dir_ / "DIALER.ZVX").c_str(), 0644), 0);
  Start();
  EXPECT_EQ(WaitForExit(30000), 1) << tmux_->Capture(false);
  std::string screen = tmux_->Capture(false);
  EXPECT_NE(screen.find("This program requires file DIALER.ZVX  to be in the current directory"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("DIALER.ZVX here is not a plain file"), std::string::npos) << screen;
  ExpectTheShellsTerminalBack();
}

TEST_F(MishapTest, ASettingsFileThatIsAFifoIsSetAsideAndTheSettingsAskedFor) {
  PrepareDirectory(false);
  ASSERT_EQ(mkfifo((dir_ / "zvt.cfg").c_str(), 0644), 0);
  Start();
  ASSERT_NO_FATAL_FAILURE(AnswerFirstRun("Fifo Tester", [&] {
    ASSERT_TRUE(tmux_->WaitForText("Settings File Damaged", 30000)) << tmux_->Capture(false);
    EXPECT_TRUE(tmux_->ScreenHas("zvt.cfg is not a plain file.")) << tmux_->Capture(false);
    Click(14, 24);  // OK
  }));
  EXPECT_TRUE(fs::is_regular_file(dir_ / "ZVT.CFG"));
  EXPECT_EQ(e2e::ReadFile(dir_ / "ZVT.CFG"), " 9600\r\n1\r\nATZ\r\nATH0\r\nFifo Tester\r\n");
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(MishapTest, ALeftOverSplashExeIsNeitherRunNorTouchedAndTheStartGoesOn) {
  PrepareDirectory();
  const std::string stranger = "#!/bin/sh\ntouch STRANGER-RAN\n";
  dir_.Write("zv11s.exe", stranger, true);
  dir_.Write("zv11s", "#!/bin/sh\ntouch OURS-RAN\n", true);
  Start();
  ASSERT_TRUE(WaitForMainScreen()) << tmux_->Capture(false);
  EXPECT_TRUE(fs::exists(dir_ / "OURS-RAN"));
  EXPECT_FALSE(fs::exists(dir_ / "STRANGER-RAN"));
  EXPECT_EQ(e2e::ReadFile(dir_ / "zv11s.exe"), stranger);
  EXPECT_TRUE(fs::exists(dir_ / "zv11s"));
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(MishapTest, SigpipeLeavesTheTerminalRunning) {
  PrepareDirectory();
  Start();
  ASSERT_TRUE(WaitForMainScreen()) << tmux_->Capture(false);
  Signal(SIGPIPE);
  ExpectTheQuitWindowToAnswer();
  EXPECT_EQ(ExitStatus(), -1);
  EXPECT_EQ(Modes(), "1 1");
  EXPECT_TRUE(e2e::IsRaw(tmux_->Stty()));
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(MishapTest, StoppedTheTerminalGivesThePaneBackAndTakesItAgainWhenContinued) {
  PrepareDirectory();
  Start();
  ASSERT_TRUE(WaitForMainScreen()) << tmux_->Capture(false);
  EXPECT_TRUE(e2e::IsRaw(tmux_->Stty()));
  Signal(SIGTSTP);
  ASSERT_TRUE(e2e::WaitUntil([&] { return Modes() == "0 0"; }, 10000)) << Modes();
  EXPECT_TRUE(e2e::WaitUntil([&] { return e2e::IsCooked(tmux_->Stty()); })) << tmux_->Stty();
  tmux_->Type("fg");  // the shell lets it go on (SIGCONT)
  ASSERT_TRUE(e2e::WaitUntil([&] { return Modes() == "1 1"; }, 10000)) << Modes();
  EXPECT_TRUE(e2e::IsRaw(tmux_->Stty()));
  EXPECT_TRUE(WaitForMainScreen(10000)) << "redrawn: " << tmux_->Capture(false);
  ExpectTheQuitWindowToAnswer();
  Quit();
  // The shell showed status=147 when the terminal stopped; it ends now.
  EXPECT_TRUE(e2e::WaitUntil([&] { return TerminalPid() == 0; }, 10000));
  ExpectTheShellsTerminalBack();
}

TEST_F(MishapTest, AFatalSignalGivesTheTerminalBackBeforeTheEnd) {
  for (int sig : {SIGUSR1, SIGALRM}) {
    SCOPED_TRACE(strsignal(sig));
    PrepareDirectory();
    Start();
    ASSERT_TRUE(WaitForMainScreen()) << tmux_->Capture(false);
    Signal(sig);
    EXPECT_EQ(WaitForExit(), 128 + sig);
    ExpectTheShellsTerminalBack();
  }
}

// A ZMODEM download from a board that runs Debian's sz is under way when
// the signal comes: gsz, lrzsz and the terminal are gone within three
// seconds, and the pane is the shell's again.
TEST_F(MishapTest, SigtermOrSighupDuringATransferEndsItsProgramsAndTheTerminal) {
  if (!child::OnPath("sz") || !child::OnPath("socat")) GTEST_SKIP() << "lrzsz or socat missing";
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    PrepareDirectory();
    fs::copy_file(CLICKDECK_BUILD_DIR "/tools/gsz/gsz", dir_ / "gsz",
                  fs::copy_options::overwrite_existing);
    fs::create_directories(dir_ / "far");
    dir_.Write("far/BIG.BIN", "");
    fs::resize_file(dir_ / "far/BIG.BIN", 1ll << 30);  // sparse
    int port = net_peer::ClosedPort();
    pid_t board = child::ServeOnPort(port, "sz -b BIG.BIN", dir_ / "far");
    ASSERT_GT(board, 0);
    // The download starts from DOWN, not by itself.
    Start({"CLICKDECK_MODEM_TELNET=off", "CLICKDECK_ZMODEM_AUTOSTART=off"});
    ASSERT_TRUE(WaitForMainScreen()) << tmux_->Capture(false);
    tmux_->SendText("ATDT127.0.0.1:" + std::to_string(port));
    tmux_->SendKeys({"Enter"});
    ASSERT_TRUE(e2e::WaitUntil([&] { return Row(50).substr(59, 7) == "Online "; }, 20000))
        << tmux_->Capture(false);
    ASSERT_NO_FATAL_FAILURE(DownloadWithZmodem());
    pid_t terminal = TerminalPid();
    std::vector<pid_t> programs;
    auto receiving = [&] {
      programs = Descendants(terminal);
      for (pid_t p : programs)
        if (Command(p).find("rz") != std::string::npos) return true;
      return false;
    };
    ASSERT_TRUE(e2e::WaitUntil(receiving, 30000)) << tmux_->Capture(false);
    usleep(500000);  // the transfer runs

    Clock::time_point sent = Clock::now();
    kill(terminal, sig);
    EXPECT_TRUE(e2e::WaitUntil([&] { return ExitStatus() >= 0; }, 20000)) << tmux_->Capture(false);
    double took = SecondsSince(sent);
    EXPECT_LT(took, 3.0);
    EXPECT_EQ(ExitStatus(), 128 + sig);
    for (pid_t p : programs) EXPECT_TRUE(proc_stat::Gone(p)) << Command(p);
    ExpectTheShellsTerminalBack();
    std::printf("%s during a transfer: the terminal and its %zu programs gone in %.2f s\n",
                strsignal(sig), programs.size(), took);
    child::Stop(board);
  }
}
