// SSH and rlogin boards through the real terminal's virtual modem: OpenSSH's
// sshd on 127.0.0.1 with a key login and a forced command as the board (the
// host key question, a trusted key, a changed one, a ZMODEM download over
// the channel), the demo board's SSH door (password or keyboard-interactive)
// with the dialer's stored password on the modem's PASSWORD: line, the
// launcher's demo board trusted without a question on every start, and an
// rlogin peer that checks what the modem sends first.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <thread>

#include "e2e/clickdeck_fixture.h"
#include "support/child_process.h"
#include "support/net_peer.h"
#include "support/sshd_peer.h"

namespace {
namespace fs = std::filesystem;

std::string Payload(size_t size) {
  std::mt19937 random(32);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

class SshE2eTest : public ClickdeckTest {
 protected:
  void SetUp() override {
    PrepareDirectory();
    fs::copy_file(CLICKDECK_BUILD_DIR "/tools/gsz/gsz", dir_ / "gsz");
    fs::create_directories(dir_ / "home");
  }
  void TearDown() override { child::Stop(board_); }

  // sshd with the board: it notes that it ran, greets, answers each line,
  // and sends far/PAYLOAD.BIN with ZMODEM when asked.
  bool StartSshd() {
    std::string missing = sshd_peer::Missing();
    if (!missing.empty() || !child::OnPath("sz")) {
      skip_ = missing.empty() ? "lrzsz is not installed" : missing;
      return false;
    }
    dir_.Write("board.sh",
               "#!/bin/sh\n"
               "touch " +
                   e2e::ShellQuote(dir_ / "board-ran") +
                   "\n"
                   "echo BOARD READY\n"
                   "while read line; do\n"
                   "  [ \"$line\" = DOWNLOAD ] && exec sz -b " +
                   e2e::ShellQuote(dir_ / "far/PAYLOAD.BIN") +
                   "\n"
                   "  echo \"GOT:$line\"\n"
                   "done\n",
               true);
    fs::create_directories(dir_ / "sshd");
    sshd_ = std::make_unique<sshd_peer::Sshd>(dir_ / "sshd", dir_ / "board.sh");
    dir_.Write("phonebook.txt", "555-0300 ssh://" + sshd_peer::UserName() +
                                    "@127.0.0.1:" + std::to_string(sshd_->port()) + "\n");
    return sshd_->started();
  }
  // The terminal with the test's phone book (the known hosts beside it), a
  // home of its own and the test's key; the board's ZMODEM send waits for
  // DOWN.
  void StartTerminal(std::vector<std::string> environment = {}) {
    environment.insert(environment.end(), {"CLICKDECK_MODEM_PHONEBOOK=" + dir_ / "phonebook.txt",
                                           "CLICKDECK_MODEM_PACE=off", "HOME=" + dir_ / "home",
                                           "CLICKDECK_ZMODEM_AUTOSTART=off"});
    if (sshd_) environment.push_back("CLICKDECK_MODEM_SSH_IDENTITY=" + sshd_->userKey());
    Start(environment);
    ASSERT_TRUE(WaitForMainScreen()) << tmux_->Capture(false);
    buttons_ = Row(45);
  }
  void Type(const std::string& line) const {
    tmux_->SendText(line);
    tmux_->SendKeys({"Enter"});
  }
  bool WaitFor(const std::string& text, int millis = 20000) const {
    return tmux_->WaitForText(text, millis);
  }
  bool Online(bool on) const {
    return e2e::WaitUntil([&] { return (Row(50).substr(59, 7) == "Online ") == on; }, 20000);
  }
  void ClearScreen() const {
    Click(48, 77);  // CLS
    ASSERT_TRUE(e2e::WaitUntil([&] { return Row(2).find_first_not_of(' ') == std::string::npos; }))
        << tmux_->Capture(false);
  }
  void HangUp() const {
    Click(48, 3);
    ASSERT_TRUE(WaitFor("Do You Really Want To Hangup")) << tmux_->Capture(false);
    Click(21, 31);
    ASSERT_TRUE(Online(false)) << tmux_->Capture(false);
  }
  std::string KnownHosts() const { return e2e::ReadFile(dir_ / "known_hosts"); }

  std::unique_ptr<sshd_peer::Sshd> sshd_;
  std::string skip_, buttons_;
  pid_t board_ = -1;
};

TEST_F(SshE2eTest, UnknownKeyAskedTrustedThenASecondCallAndAZmodemDownload) {
  if (!StartSshd()) GTEST_SKIP() << skip_;
  std::string payload = Payload(256 * 1024);
  dir_.Write("far/PAYLOAD.BIN", payload);
  StartTerminal();

  Type("ATDT555-0300");
  ASSERT_TRUE(WaitFor("TRUST THIS HOST (Y/N)?")) << tmux_->Capture(false);
  EXPECT_TRUE(tmux_->ScreenHas("HOST KEY ssh-ed25519 " + sshd_->hostFingerprint()))
      << tmux_->Capture(false);
  EXPECT_TRUE(Online(true)) << "the call has carrier while it asks";
  EXPECT_FALSE(fs::exists(dir_ / "board-ran"));
  tmux_->SendText("y");
  ASSERT_TRUE(WaitFor("BOARD READY")) << tmux_->Capture(false) << sshd_->log();
  EXPECT_EQ(KnownHosts().rfind("[127.0.0.1]:" + std::to_string(sshd_->port()) + " ssh-ed25519 ", 0),
            0u)
      << KnownHosts();
  Type("hello over ssh");
  EXPECT_TRUE(WaitFor("GOT:hello over ssh")) << tmux_->Capture(false);
  HangUp();

  // The second call asks nothing.
  std::string trusted = KnownHosts();
  ClearScreen();
  Type("ATDT555-0300");
  ASSERT_TRUE(WaitFor("BOARD READY")) << tmux_->Capture(false);
  EXPECT_FALSE(tmux_->ScreenHas("TRUST")) << tmux_->Capture(false);
  EXPECT_EQ(KnownHosts(), trusted);

  // 256 KB with ZMODEM over the channel, byte for byte.
  Type("DOWNLOAD");
  ASSERT_NO_FATAL_FAILURE(DownloadWithZmodem());
  EXPECT_TRUE(
      e2e::WaitUntil([&] { return e2e::ReadFile(dir_ / "PAYLOAD.BIN") == payload; }, 120000))
      << tmux_->Capture(false);
  EXPECT_TRUE(e2e::WaitUntil([&] { return Row(45) == buttons_; }, 60000)) << tmux_->Capture(false);
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(SshE2eTest, ChangedHostKeyIsRefusedBeforeAnySessionStarts) {
  if (!StartSshd()) GTEST_SKIP() << skip_;
  ASSERT_TRUE(sshd_peer::MakeKey(dir_ / "other_key"));
  std::string stored = sshd_->KnownHostsLineFor(dir_ / "other_key.pub");
  dir_.Write("known_hosts", stored);
  StartTerminal();
  Type("ATDT555-0300");
  ASSERT_TRUE(WaitFor("NO CARRIER")) << tmux_->Capture(false);
  EXPECT_TRUE(tmux_->ScreenHas("HOST KEY CHANGED")) << tmux_->Capture(false);
  EXPECT_TRUE(tmux_->ScreenHas("NOW    ssh-ed25519 " + sshd_->hostFingerprint()));
  EXPECT_TRUE(
      tmux_->ScreenHas("STORED ssh-ed25519 " + sshd_peer::Fingerprint(dir_ / "other_key.pub")));
  EXPECT_FALSE(tmux_->ScreenHas("TRUST"));
  EXPECT_TRUE(Online(false));
  EXPECT_FALSE(fs::exists(dir_ / "board-ran")) << "the forced command never ran";
  EXPECT_EQ(sshd_->log().find("Accepted"), std::string::npos) << sshd_->log();
  EXPECT_EQ(KnownHosts(), stored);
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}

// The demo board's SSH door, offering the password method or only
// keyboard-interactive (one hidden question): either way the entry's stored
// password answers the modem's PASSWORD: line through Pasw, shown as stars;
// a wrong one typed is a refused login.
class DemoDoorE2eTest : public SshE2eTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DemoDoorE2eTest, PasswordLoginThroughTheDialersEntry) {
  int out = open((dir_ / "board.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  board_ =
      child::Spawn({CLICKDECK_BUILD_DIR "/tools/demo-board/demo-board", "--port", "0", "--ssh-port",
                    "0", "--ssh-key", dir_ / "board_key", "--ssh-auth", GetParam()},
                   -1, out);
  close(out);
  int port = 0;
  ASSERT_TRUE(e2e::WaitUntil([&] {
    std::string text = e2e::ReadFile(dir_ / "board.out");
    size_t at = text.find("ssh on 127.0.0.1 port ");
    if (at == std::string::npos || text.find('\n', at) == std::string::npos) return false;
    port = std::atoi(text.c_str() + at + 22);
    return port > 0;
  }));
  std::string directory = EntryLine("Demo over SSH", "555-0198", "demo", " 9600");
  for (int i = 2; i <= 30; ++i) directory += EntryLine("", "", "", "");
  dir_.Write("DIALER.ZVX", directory);
  dir_.Write("phonebook.txt", "555-0198 ssh://127.0.0.1:" + std::to_string(port) + "\n");
  StartTerminal();

  Click(45, 45);  // Dial
  ASSERT_TRUE(WaitFor("DIALING DIRECTORY")) << tmux_->Capture(false);
  std::string click = "\x1b[<0;10;5M\x1b[<0;10;5m";
  tmux_->SendBytes(click + click);  // entry 1
  ASSERT_TRUE(e2e::WaitUntil([&] { return Row(42).find("          1 ") == 3; }))
      << tmux_->Capture(false);
  Click(47, 13);  // DIAL
  ASSERT_TRUE(WaitFor("TRUST THIS HOST (Y/N)?", 30000)) << tmux_->Capture(false);
  tmux_->SendText("Y");
  ASSERT_TRUE(WaitFor("PASSWORD:")) << tmux_->Capture(false);
  Click(48, 52);  // Pasw
  ASSERT_TRUE(WaitFor("Clickdeck Demo BBS")) << tmux_->Capture(false);
  tmux_->SendText("G");  // the board says goodbye and hangs up
  ASSERT_TRUE(Online(false)) << tmux_->Capture(false);

  ClearScreen();
  Type("ATV1DT555-0198");
  ASSERT_TRUE(WaitFor("PASSWORD:")) << tmux_->Capture(false);
  EXPECT_FALSE(tmux_->ScreenHas("TRUST")) << "the key was kept";
  Type("wrong");
  ASSERT_TRUE(WaitFor("NO CARRIER")) << tmux_->Capture(false);
  EXPECT_TRUE(tmux_->ScreenHas("PASSWORD: *****")) << tmux_->Capture(false);
  EXPECT_FALSE(tmux_->ScreenHas("wrong")) << "never shown in clear";
  EXPECT_TRUE(tmux_->ScreenHas("LOGIN REFUSED: PASSWORD NOT ACCEPTED")) << tmux_->Capture(false);
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
  // The trace tells the login, never what answered PASSWORD:.
  std::string trace = e2e::ReadFile(TracePath());
  EXPECT_NE(trace.find("ssh: host key ssh-ed25519 "), std::string::npos) << trace;
  EXPECT_NE(trace.find("ssh: login accepted"), std::string::npos) << trace;
  EXPECT_NE(trace.find("ssh: the call ends: LOGIN REFUSED: PASSWORD NOT ACCEPTED"),
            std::string::npos)
      << trace;
  for (const char* secret : {"demo", "wrong"})
    EXPECT_EQ(trace.find(secret), std::string::npos) << secret << " in the trace:\n" << trace;
}
INSTANTIATE_TEST_SUITE_P(Methods, DemoDoorE2eTest,
                         ::testing::Values("password", "keyboard-interactive"),
                         [](const auto& info) {
                           return std::string(info.param[0] == 'p' ? "Password"
                                                                   : "KeyboardInteractive");
                         });

// ./run's launcher starts the demo board on a new port each time and vouches
// for its host key: on each of two starts the call over SSH asks nothing and
// comes to the modem's PASSWORD: line, and the user's own known hosts stay.
TEST_F(SshE2eTest, TheLaunchersDemoBoardIsTrustedOnEveryStart) {
  std::string work = dir_ / "clickdeck";
  dir_.Write("clickdeck/ZVT.CFG", kConfig);
  const std::string mine = "bbs.example.org ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIMine\n";
  dir_.Write("clickdeck/known_hosts", mine);
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    tmux_ = std::make_unique<e2e::TmuxSession>();
    ASSERT_TRUE(tmux_->started());
    tmux_->Type("env XDG_DATA_HOME=" + e2e::ShellQuote(dir_.path()) +
                " XDG_CONFIG_HOME=" + e2e::ShellQuote(dir_.path()) +
                " HOME=" + e2e::ShellQuote(dir_ / "home") + " CLICKDECK_SPEAKER=none" +
                " CLICKDECK_TRACE=" + e2e::ShellQuote(TracePath()) + " " +
                CLICKDECK_BUILD_DIR "/tools/launcher/clickdeck-uninstalled --demo; echo status=$?");
    // A key ends each splash picture's wait.
    ASSERT_TRUE(e2e::WaitUntil(
        [&] {
          if (WaitForMainScreen(1500)) return true;
          tmux_->SendKeys({"Space"});
          return false;
        },
        60000))
        << tmux_->Capture(false);
    ClearScreen();
    Type("ATDT555-0198");
    ASSERT_TRUE(WaitFor("PASSWORD:", 30000)) << tmux_->Capture(false);
    EXPECT_FALSE(tmux_->ScreenHas("TRUST")) << tmux_->Capture(false);
    Type("demo");
    ASSERT_TRUE(WaitFor("Clickdeck Demo BBS")) << tmux_->Capture(false);
    tmux_->SendText("G");  // the board says goodbye and hangs up
    ASSERT_TRUE(Online(false)) << tmux_->Capture(false);
    Quit();
    EXPECT_EQ(WaitForExit(20000), 0) << tmux_->Capture(false);

    std::string hosts = e2e::ReadFile(work + "/known_hosts");
    EXPECT_EQ(hosts.rfind(mine, 0), 0u) << hosts;
    std::string demo = hosts.substr(std::min(hosts.size(), mine.size()));
    EXPECT_EQ(std::count(demo.begin(), demo.end(), '\n'), 1) << "one line for the demo\n" << hosts;
  }
}

// rlogin: the local user (the caller's name from zvt.cfg), the remote user
// (the address's, else the caller's name) and ansi/9600, each ended by NUL;
// the server's window-size request is answered with 80x41.
TEST_F(SshE2eTest, RloginSendsTheThreeStringsAndAnswersTheWindowRequest) {
  int port = 0;
  int listener = net_peer::ListenLocal(port);
  dir_.Write("phonebook.txt", "555-0400 rlogin://127.0.0.1:" + std::to_string(port) +
                                  "\n555-0401 rlogin://sysop@127.0.0.1:" + std::to_string(port) +
                                  "\n");
  StartTerminal();
  struct Call {
    const char* number;
    std::string expected;
  };
  for (const Call& c : {Call{"555-0400", std::string("\0Tester\0Tester\0ansi/9600\0", 25)},
                        Call{"555-0401", std::string("\0Tester\0sysop\0ansi/9600\0", 24)}}) {
    SCOPED_TRACE(c.number);
    ClearScreen();
    Type(std::string("ATDT") + c.number);
    int peer = net_peer::Accept(listener, 20);
    ASSERT_GE(peer, 0);
    std::string first = net_peer::ReadFor(peer, 20, c.expected);
    EXPECT_EQ(first, c.expected);
    ASSERT_TRUE(net_peer::WriteAll(peer, std::string("\0RLOGIN READY\r\n", 15)));
    ASSERT_TRUE(WaitFor("RLOGIN READY")) << tmux_->Capture(false);
    ASSERT_EQ(send(peer, "\x80", 1, MSG_OOB), 1);
    EXPECT_EQ(net_peer::ReadFor(peer, 20, std::string("\0\0\0\0", 4)),
              std::string("\xFF\xFFss\0\x29\0\x50\0\0\0\0", 12));
    Type("abc");
    EXPECT_EQ(net_peer::ReadFor(peer, 20, "abc\r"), "abc\r");
    close(peer);
    ASSERT_TRUE(Online(false)) << tmux_->Capture(false);
  }
  close(listener);
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}
}  // namespace
