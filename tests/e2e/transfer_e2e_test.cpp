// File transfers as a user makes them: the real terminal in tmux, the
// virtual modem with telnet (unpaced), DOWN and UP clicked, gsz and lrzsz
// on this side, lrzsz behind Debian's telnetd or the demo board on the far
// side.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "e2e/clickdeck_fixture.h"
#include "support/child_process.h"
#include "support/skip.h"

namespace {
namespace fs = std::filesystem;

// Where the user clicks: the buttons, the protocol window, the Xmodem name
// window and the upload path window.
struct Spot {
  int row, column;
};
constexpr Spot kUp{45, 65}, kDown{45, 71};
constexpr Spot kXmodem{17, 5}, kYmodem{19, 5}, kZmodem{21, 5}, kOk{25, 5};
constexpr Spot kNameField{15, 22}, kNameOk{15, 38};
constexpr Spot kPathField{18, 6}, kPathOk{22, 5}, kPathSearch{22, 17};
constexpr Spot kAll{23, 5}, kTypeOk{25, 5}, kFileOk{12, 29}, kUplode{39, 15};
// A line of the upload file selector's list (from 1).
Spot Line(int n) {
  return {5 + n, 8};
}

std::string Payload(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

class TransferE2ETest : public ClickdeckTest {
 protected:
  void SetUp() override {
    if (!child::OnPath("sz")) SKIP_OR_FAIL_UNDER_CI() << "lrzsz is not installed";
    PrepareDirectory();
    fs::copy_file(CLICKDECK_BUILD_DIR "/tools/gsz/gsz", dir_ / "gsz");
    fs::create_directories(dir_ / "UPTEMP");
    fs::create_directories(dir_ / "far");
  }
  void TearDown() override {
    child::Stop(peer_);
    child::Stop(board_);
  }

  // The terminal, unpaced, at its main screen.
  void StartTerminal() {
    Start({"CLICKDECK_MODEM_PACE=off"});
    ASSERT_TRUE(WaitForMainScreen()) << tmux_->Capture(false);
    buttons_ = Row(45);
  }
  void Dial(int port) {
    tmux_->SendText("ATDT127.0.0.1:" + std::to_string(port));
    tmux_->SendKeys({"Enter"});
    ASSERT_TRUE(e2e::WaitUntil([&] { return Row(50).substr(59, 7) == "Online "; }, 15000))
        << tmux_->Capture(false);
  }
  // The far side: Debian's telnetd running `command` in the far directory.
  // false when telnetd cannot serve here (skip_ says why) or did not start
  // (a failure, which the skip that follows does not hide).
  bool StartTelnetPeer(const std::string& command) {
    skip_ = child::TelnetdMissing();
    if (!skip_.empty()) return false;
    dir_.Write("far.sh", "#!/bin/sh\ncd " + e2e::ShellQuote(dir_ / "far") + " && " + command + "\n",
               true);
    port_ = net_peer::ClosedPort();
    peer_ = child::StartTelnetd(port_, dir_ / "far.sh");
    EXPECT_GT(peer_, 0) << "telnetd did not take calls on port " << port_;
    return peer_ > 0;
  }
  // The demo board with the far directory as its file area.
  void StartBoard() {
    fs::create_directories(dir_ / "uploads");
    int out = open((dir_ / "board.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    board_ = child::Spawn({CLICKDECK_BUILD_DIR "/tools/demo-board/demo-board", "--port", "0",
                           "--files", dir_ / "far", "--uploads", dir_ / "uploads"},
                          -1, out);
    close(out);
    ASSERT_TRUE(e2e::WaitUntil([&] {
      std::string text = e2e::ReadFile(dir_ / "board.out");
      size_t at = text.find("port ");
      if (at == std::string::npos || text.find('\n', at) == std::string::npos) return false;
      port_ = std::atoi(text.c_str() + at + 5);
      return port_ > 0;
    }));
  }

  void Click(Spot s) const {
    ClickdeckTest::Click(s.row, s.column);
    usleep(400000);
  }
  void DoubleClick(Spot s) const {
    ClickdeckTest::Click(s.row, s.column);
    usleep(60000);
    Click(s);
  }
  void Type(Spot field, const std::string& text) const {
    Click(field);
    tmux_->SendText(text);
    tmux_->SendKeys({"Enter"});
    usleep(300000);
  }
  // The protocol window's choice and Ok after DOWN or UP.
  void Choose(Spot button, Spot protocol) const {
    Click(button);
    ASSERT_TRUE(tmux_->WaitForText("Protocol", 20000)) << tmux_->Capture(false);
    Click(protocol);
    Click(kOk);
  }
  // The terminal's own screen is back once gsz has ended.
  bool BackAtTheTerminal(int timeoutMillis = 60000) const {
    return e2e::WaitUntil(
        [&] { return Row(45) == buttons_ && tmux_->Format("#{alternate_on}") == "1"; },
        timeoutMillis);
  }
  bool Arrived(const std::string& path, const std::string& bytes, int timeoutMillis = 60000) const {
    return e2e::WaitUntil([&] { return e2e::ReadFile(path) == bytes; }, timeoutMillis);
  }

  std::string buttons_, skip_;
  int port_ = 0;
  pid_t peer_ = -1, board_ = -1;
};

struct DownloadCase {
  const char* name;
  std::string sender;
  Spot protocol;
  std::string savedAs;  // Xmodem: typed into the name window
};

class DownloadE2ETest : public TransferE2ETest,
                        public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(DownloadE2ETest, AMegabyteArrivesByteForByte) {
  const DownloadCase& c = GetParam();
  std::string payload = Payload(1 << 20, 21);
  dir_.Write("far/MEGA.BIN", payload);
  if (!StartTelnetPeer(c.sender)) SKIP_OR_FAIL_UNDER_CI() << skip_;
  StartTerminal();
  Dial(port_);
  Choose(kDown, c.protocol);
  if (c.protocol.row == kXmodem.row) {
    ASSERT_TRUE(tmux_->WaitForText("Xmodem -Filename Input")) << tmux_->Capture(false);
    Type(kNameField, c.savedAs);
    Click(kNameOk);
  }
  EXPECT_TRUE(Arrived(dir_ / c.savedAs, payload, 120000)) << tmux_->Capture(false);
  EXPECT_TRUE(BackAtTheTerminal()) << tmux_->Capture(false);
  EXPECT_EQ(Row(50).substr(0, 16), "COM1:9600,N,8,1 ");
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, DownloadE2ETest,
    ::testing::Values(DownloadCase{"Zmodem", "exec sz -b MEGA.BIN", kZmodem, "MEGA.BIN"},
                      DownloadCase{"Ymodem", "exec sb -b -k MEGA.BIN", kYmodem, "MEGA.BIN"},
                      DownloadCase{"Xmodem", "exec sx -b MEGA.BIN", kXmodem, "GOT.BIN"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferE2ETest, ZmodemUploadOfATypedDosPath) {
  std::string payload = Payload(1 << 20, 22);
  dir_.Write("OUT/up.bin", payload);
  if (!StartTelnetPeer("exec rz -b -y")) SKIP_OR_FAIL_UNDER_CI() << skip_;
  StartTerminal();
  Dial(port_);
  Choose(kUp, kZmodem);
  ASSERT_TRUE(tmux_->WaitForText("Enter Drive Path & Filename")) << tmux_->Capture(false);
  Type(kPathField, "C:\\OUT\\UP.BIN");
  Click(kPathOk);
  EXPECT_TRUE(Arrived(dir_ / "far/up.bin", payload)) << tmux_->Capture(false);
  EXPECT_TRUE(BackAtTheTerminal()) << tmux_->Capture(false);
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(TransferE2ETest, RemoteNamingAFileOutsideGetsNothingWritten) {
  // ../NAME from the terminal's directory, and an absolute path elsewhere.
  std::string name = "escape-" + std::to_string(getpid()) + "-" + std::to_string(time(nullptr));
  fs::create_directories(dir_ / "far/deep");
  dir_.Write("far/" + name, "escape");
  std::string outside = dir_ / "elsewhere";
  dir_.Write("elsewhere/" + name, "escape");
  if (!StartTelnetPeer("cd deep && sz -b -f ../" + name + "; sz -b -f " +
                       e2e::ShellQuote(outside + "/" + name)))
    SKIP_OR_FAIL_UNDER_CI() << skip_;
  StartTerminal();
  Dial(port_);
  for (int i = 0; i < 2; ++i) {
    Choose(kDown, kZmodem);
    ASSERT_TRUE(tmux_->WaitForText("transfer not complete", 60000)) << tmux_->Capture(false);
    tmux_->SendKeys({"Space"});
    ASSERT_TRUE(BackAtTheTerminal()) << tmux_->Capture(false);
  }
  EXPECT_FALSE(fs::exists(fs::path(dir_.path()).parent_path() / name));
  EXPECT_FALSE(fs::exists(dir_ / name));
  std::vector<std::string> there;
  for (const auto& e : fs::directory_iterator(outside)) there.push_back(e.path().filename());
  EXPECT_EQ(there, std::vector<std::string>{name});
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(TransferE2ETest, DroppedCallEndsTheTransferWithinSecondsAndTheTerminalRunsOn) {
  dir_.Write("far/BIG.BIN", "");
  fs::resize_file(dir_ / "far/BIG.BIN", 1ll << 30);  // sparse
  if (!StartTelnetPeer("exec sz -b BIG.BIN")) SKIP_OR_FAIL_UNDER_CI() << skip_;
  StartTerminal();
  Dial(port_);
  Choose(kDown, kZmodem);
  ASSERT_TRUE(e2e::WaitUntil([&] { return fs::exists(dir_ / "BIG.BIN"); }, 20000))
      << tmux_->Capture(false);
  child::Stop(peer_);  // the board hangs up
  peer_ = -1;
  auto dropped = std::chrono::steady_clock::now();
  ASSERT_TRUE(tmux_->WaitForText("transfer not complete", 20000)) << tmux_->Capture(false);
  EXPECT_LT(std::chrono::steady_clock::now() - dropped, std::chrono::seconds(10));
  tmux_->SendKeys({"Space"});
  EXPECT_TRUE(BackAtTheTerminal(10000)) << tmux_->Capture(false);
  EXPECT_TRUE(e2e::WaitUntil([&] { return Row(50).substr(59, 7) == "Offline"; }, 10000))
      << tmux_->Capture(false);
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}

// Uploading by search: into a subdirectory, two files chosen, Uplode.
TEST_F(TransferE2ETest, UploadBySearchOfTwoFilesFromASubdirectory) {
  std::string one = Payload(300000, 25), two = Payload(200001, 26);
  dir_.Write("SUB/ONE.BIN", one);
  dir_.Write("SUB/TWO.BIN", two);
  if (!StartTelnetPeer("exec rz -b -y")) SKIP_OR_FAIL_UNDER_CI() << skip_;
  StartTerminal();
  Dial(port_);
  Choose(kUp, kZmodem);
  ASSERT_TRUE(tmux_->WaitForText("Enter Drive Path & Filename")) << tmux_->Capture(false);
  Click(kPathSearch);
  ASSERT_TRUE(tmux_->WaitForText("File Type")) << tmux_->Capture(false);
  Click(kAll);
  Click(kTypeOk);
  ASSERT_TRUE(tmux_->WaitForText("UPLOAD FILE SELECTOR")) << tmux_->Capture(false);
  EXPECT_NE(Row(Line(2).row).find("\u25baSUB"), std::string::npos) << tmux_->Capture(false);
  DoubleClick(Line(2));  // after FAR
  ASSERT_TRUE(tmux_->WaitForText("C:\\SUB")) << tmux_->Capture(false);
  for (int line : {3, 4}) {  // after . and ..
    DoubleClick(Line(line));
    ASSERT_TRUE(tmux_->WaitForText("File Selected")) << tmux_->Capture(false);
    Click(kFileOk);
    ASSERT_TRUE(e2e::WaitUntil([&] { return !tmux_->ScreenHas("Shuffling"); }))
        << tmux_->Capture(false);
  }
  EXPECT_TRUE(tmux_->ScreenHas("C:\\SUB\\ONE.BIN")) << tmux_->Capture(false);
  EXPECT_TRUE(tmux_->ScreenHas("C:\\SUB\\TWO.BIN")) << tmux_->Capture(false);
  Click(kUplode);
  EXPECT_TRUE(Arrived(dir_ / "far/ONE.BIN", one)) << tmux_->Capture(false);
  EXPECT_TRUE(Arrived(dir_ / "far/TWO.BIN", two)) << tmux_->Capture(false);
  EXPECT_TRUE(BackAtTheTerminal()) << tmux_->Capture(false);
  EXPECT_TRUE(fs::is_empty(dir_ / "UPTEMP"));
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}

// The demo board's file area with the real buttons: a ZMODEM download and
// upload as its pages tell.
TEST_F(TransferE2ETest, DemoBoardFileAreaWithTheButtons) {
  std::string down = Payload(1 << 20, 23), up = Payload(300000, 24);
  dir_.Write("far/DEMO.BIN", down);
  dir_.Write("MINE.BIN", up);
  StartBoard();
  StartTerminal();
  Dial(port_);
  ASSERT_TRUE(tmux_->WaitForText("Your choice:", 15000)) << tmux_->Capture(false);
  tmux_->SendText("F");
  ASSERT_TRUE(tmux_->WaitForText("DEMO.BIN")) << tmux_->Capture(false);
  tmux_->SendText("D1");
  ASSERT_TRUE(tmux_->WaitForText("click DOWN, then Zmodem and Ok")) << tmux_->Capture(false);
  Choose(kDown, kZmodem);
  EXPECT_TRUE(Arrived(dir_ / "DEMO.BIN", down)) << tmux_->Capture(false);
  ASSERT_TRUE(BackAtTheTerminal()) << tmux_->Capture(false);
  ASSERT_TRUE(tmux_->WaitForText("Press any key")) << tmux_->Capture(false);
  tmux_->SendKeys({"Space"});
  ASSERT_TRUE(e2e::WaitUntil([&] { return !tmux_->ScreenHas("Press any key"); }))
      << tmux_->Capture(false);
  tmux_->SendText("U");
  ASSERT_TRUE(tmux_->WaitForText("click UP, then Zmodem and Ok")) << tmux_->Capture(false);
  Choose(kUp, kZmodem);
  ASSERT_TRUE(tmux_->WaitForText("Enter Drive Path & Filename")) << tmux_->Capture(false);
  Type(kPathField, "MINE.BIN");
  Click(kPathOk);
  EXPECT_TRUE(Arrived(dir_ / "uploads/MINE.BIN", up)) << tmux_->Capture(false);
  EXPECT_TRUE(BackAtTheTerminal()) << tmux_->Capture(false);
  EXPECT_TRUE(tmux_->WaitForText("Received: MINE.BIN (300000 bytes)", 15000))
      << tmux_->Capture(false);
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}
}  // namespace
