// File transfers as a user makes them: the real terminal in tmux, the
// virtual modem with telnet (unpaced), DOWN and UP clicked, gsz and lrzsz
// on this side, lrzsz behind Debian's telnetd or the demo board on the far
// side.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "e2e/clickdeck_fixture.h"
#include "support/child_process.h"
#include "support/file_tree.h"
#include "support/skip.h"
#include "support/trace_file.h"

namespace {
namespace fs = std::filesystem;

// Where the user clicks: the buttons, the protocol window, the Xmodem name
// window and the upload path window.
struct Spot {
  // The row comes first, as ClickdeckTest::Click takes it; TmuxSession's mouse methods take the
  // column first.
  int row, column;
};
// Both buttons are in row 45, the row StartTerminal keeps in buttons_.
constexpr Spot kUp{45, 65}, kDown{45, 71};
// The protocols differ only by row, and the download test tells Xmodem by its row, so these rows
// must stay distinct.
constexpr Spot kXmodem{17, 5}, kYmodem{19, 5}, kZmodem{21, 5}, kOk{25, 5};
constexpr Spot kNameField{15, 22}, kNameOk{15, 38};
constexpr Spot kPathField{18, 6}, kPathOk{22, 5}, kPathSearch{22, 17};
constexpr Spot kAll{23, 5}, kTypeOk{25, 5}, kFileOk{12, 29}, kUplode{39, 15};
// A line of the upload file selector's list (from 1).
Spot Line(int n) {
  // Line(1) is screen row 6, so Line(2) is row 7.
  return {5 + n, 8};
}

// The standard fixes the mt19937 sequence, so a size and seed give the same bytes on every run.
// Each byte is the low eight bits of a draw, so control bytes turn up in the data too.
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

  // The terminal, unpaced unless told otherwise, at its main screen; a
  // board's ZMODEM send waits for DOWN unless autostart is asked for.
  void StartTerminal(std::vector<std::string> environment = {"CLICKDECK_MODEM_PACE=off"},
                     bool autostart = false) {
    if (!autostart) environment.push_back("CLICKDECK_ZMODEM_AUTOSTART=off");
    Start(environment);
    ASSERT_TRUE(WaitForMainScreen()) << tmux_->Capture(false);
    buttons_ = Row(45);
  }
  // Dials; waits for the carrier unless a download is to start at once.
  void Dial(int port, bool waitForCarrier = true) {
    tmux_->SendText("ATDT127.0.0.1:" + std::to_string(port));
    tmux_->SendKeys({"Enter"});
    if (!waitForCarrier) return;
    ASSERT_TRUE(e2e::WaitUntil([&] { return Status() == "Online "; }, 15000))
        << tmux_->Capture(false);
  }
  // The carrier's word on the status line ("" while another screen shows).
  std::string Status() const {
    std::string row = Row(50);
    return row.size() >= 66 ? row.substr(59, 7) : "";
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
  // The demo board with the far directory as its file area, or with its
  // own demo files (written under board/).
  void StartBoard(bool ownFiles = false) {
    fs::create_directories(dir_ / "uploads");
    fs::create_directories(dir_ / "board");
    int out = open((dir_ / "board.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argv = {"env",
                                     "TMPDIR=" + (dir_ / "board"),
                                     CLICKDECK_BUILD_DIR "/tools/demo-board/demo-board",
                                     "--port",
                                     "0",
                                     "--uploads",
                                     dir_ / "uploads"};
    if (!ownFiles) argv.insert(argv.end(), {"--files", dir_ / "far"});
    board_ = child::Spawn(argv, -1, out);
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
  // The demo board's first file, DEMO.BIN, with DOWN and Zmodem as its file
  // area tells; ends back at the terminal's screen.
  void DownloadFromTheFileArea(const std::string& bytes) const {
    tmux_->SendText("F");
    ASSERT_TRUE(tmux_->WaitForText("DEMO.BIN")) << tmux_->Capture(false);
    tmux_->SendText("D1");
    ASSERT_TRUE(tmux_->WaitForText("click DOWN, then Zmodem and Ok")) << tmux_->Capture(false);
    Choose(kDown, kZmodem);
    EXPECT_TRUE(Arrived(dir_ / "DEMO.BIN", bytes)) << tmux_->Capture(false);
    ASSERT_TRUE(BackAtTheTerminal()) << tmux_->Capture(false);
  }

  std::string buttons_, skip_;
  int port_ = 0;
  pid_t peer_ = -1, board_ = -1;
};

struct DownloadCase {
  const char* name;
  // A shell command, run in the far directory.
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

// With the settings as they come, a telnet board's file arrives at full
// speed: the virtual modem paces the line only with modem.pace=on.
TEST_F(TransferE2ETest, ATelnetBoardsZmodemFileArrivesAtFullSpeedByDefault) {
  constexpr size_t kSize = 256 << 10;
  std::string payload = Payload(kSize, 27);
  dir_.Write("far/FAST.BIN", payload);
  if (!StartTelnetPeer("exec sz -b FAST.BIN")) SKIP_OR_FAIL_UNDER_CI() << skip_;
  StartTerminal({});
  Dial(port_);
  Click(kDown);
  ASSERT_TRUE(tmux_->WaitForText("Protocol", 20000)) << tmux_->Capture(false);
  Click(kZmodem);
  ClickdeckTest::Click(kOk.row, kOk.column);
  auto clicked = std::chrono::steady_clock::now();
  ASSERT_TRUE(e2e::WaitUntil([&] { return fs::exists(dir_ / "FAST.BIN"); }, 30000))
      << tmux_->Capture(false);
  auto begun = std::chrono::steady_clock::now();
  ASSERT_TRUE(Arrived(dir_ / "FAST.BIN", payload)) << tmux_->Capture(false);
  auto done = std::chrono::steady_clock::now();
  auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
  // From the click on Ok, so that the rate counts gsz's and lrzsz's start.
  double rate = kSize / 1024.0 / seconds(done - clicked);
  std::printf(
      "256 KB by ZMODEM over telnet, default settings: %.3f s from Ok (%.0f KB/s), "
      "%.3f s of them from the file's first bytes\n",
      seconds(done - clicked), rate, seconds(done - begun));
  EXPECT_GT(rate, 100.0);  // paced, the line would move less than 1 KB/s
  EXPECT_TRUE(BackAtTheTerminal()) << tmux_->Capture(false);
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}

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
    auto chosen = std::chrono::steady_clock::now();
    ASSERT_TRUE(tmux_->WaitForText("transfer not complete", 60000)) << tmux_->Capture(false);
    EXPECT_LT(std::chrono::steady_clock::now() - chosen, std::chrono::seconds(5)) << "refused late";
    EXPECT_TRUE(tmux_->ScreenHas("outside the download folder")) << tmux_->Capture(false);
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

// What arrived before the call dropped is kept as NAME.partial, and the
// transfer's screen says so.
TEST_F(TransferE2ETest, DroppedCallEndsTheTransferWithinSecondsAndKeepsThePartialFile) {
  dir_.Write("far/BIG.BIN", "");
  fs::resize_file(dir_ / "far/BIG.BIN", 1ll << 30);  // sparse
  if (!StartTelnetPeer("exec sz -b BIG.BIN")) SKIP_OR_FAIL_UNDER_CI() << skip_;
  StartTerminal();
  Dial(port_);
  Choose(kDown, kZmodem);
  ASSERT_TRUE(tmux_->WaitForText("of 1,073,741,824 bytes", 20000)) << tmux_->Capture(false);
  child::Stop(peer_);  // the board hangs up
  peer_ = -1;
  auto dropped = std::chrono::steady_clock::now();
  ASSERT_TRUE(tmux_->WaitForText("transfer not complete", 20000)) << tmux_->Capture(false);
  EXPECT_LT(std::chrono::steady_clock::now() - dropped, std::chrono::seconds(10));
  EXPECT_TRUE(tmux_->ScreenHas("are kept as BIG.BIN.partial")) << tmux_->Capture(false);
  std::error_code ec;
  EXPECT_GT(fs::file_size(dir_ / "BIG.BIN.partial", ec), 0u);
  EXPECT_FALSE(fs::exists(dir_ / "BIG.BIN"));
  tmux_->SendKeys({"Space"});
  EXPECT_TRUE(BackAtTheTerminal(10000)) << tmux_->Capture(false);
  EXPECT_TRUE(e2e::WaitUntil([&] { return Status() == "Offline"; }, 10000))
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
  ASSERT_NO_FATAL_FAILURE(DownloadFromTheFileArea(down));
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

// What the trace tells of a call to the demo board: the dial and the
// connection, the telnet options, PAUSE's XOFF and CONT's XON, a ZMODEM
// download with gsz's own lines inside the terminal's, and the hang-up,
// in the order they came.
TEST_F(TransferE2ETest, TheTraceTellsTheCallInOrder) {
  std::string down = Payload(100000, 25);
  dir_.Write("far/DEMO.BIN", down);
  StartBoard();
  StartTerminal();
  Dial(port_);
  ASSERT_TRUE(tmux_->WaitForText("Your choice:", 15000)) << tmux_->Capture(false);
  ClickdeckTest::Click(45, 12);  // PAUSE
  // CONT once the XOFF that PAUSE sends is in the trace.
  ASSERT_TRUE(e2e::WaitUntil(
      [&] { return e2e::ReadFile(TracePath()).find("flow: XOFF sent") != std::string::npos; },
      15000))
      << tmux_->Capture(false);
  ClickdeckTest::Click(45, 18);  // CONT
  ASSERT_NO_FATAL_FAILURE(DownloadFromTheFileArea(down));
  ClickdeckTest::Click(48, 3);  // Hangup
  ASSERT_TRUE(tmux_->WaitForText("Do You Really Want To Hangup")) << tmux_->Capture(false);
  ClickdeckTest::Click(21, 31);  // YES
  ASSERT_TRUE(e2e::WaitUntil([&] { return Status() == "Offline"; }, 15000))
      << tmux_->Capture(false);
  Quit();
  EXPECT_EQ(WaitForExit(), 0);

  std::string port = std::to_string(port_);
  const std::vector<trace_file::Wanted> wanted = {
      {"clickdeck", "trace: on; settings from "},
      {"clickdeck", "modem: ATDT127.0.0.1:" + port},
      {"clickdeck", "modem: dial 127.0.0.1:" + port + " = telnet://127.0.0.1:" + port},
      {"clickdeck", "modem: connected to 127.0.0.1 port " + port},
      {"clickdeck", "modem: CONNECT 9600"},
      {"clickdeck", "COM1: carrier up"},
      {"clickdeck", "flow: XOFF sent: the terminal stops reading"},
      {"clickdeck", "flow: XON sent: the terminal reads again"},
      {"clickdeck", "transfer: download starts: gSZ port 1 speed 9600 restrict rz -m"},
      {"clickdeck", "program: runs \"gSZ port 1 speed 9600 restrict rz -m\""},
      {"clickdeck", "COM1: lent to a program on /dev/pts/"},
      {"gsz", "got: port 1 speed 9600 restrict rz -m"},
      {"gsz", "the line: the terminal's socket COM1_SOCKET"},
      {"gsz", "runs rz -b -R -R -E -vv in "},
      {"gsz", "rz ended with status 0"},
      {"gsz", "file DEMO.BIN complete, 100000 of 100000 bytes"},
      {"gsz", "DEMO.BIN saved as DEMO.BIN, 100000 bytes"},
      {"gsz", "transfer complete: 1 file received, 100,000 bytes in "},
      {"gsz", "exit status 0"},
      {"clickdeck", "COM1: back from the program"},
      {"clickdeck", "program: ended with status 0"},
      {"clickdeck", "transfer: download ends: status 0"},
      {"clickdeck", "hang-up: DTR off for a second"},
      {"clickdeck", "COM1: DTR off"},
      {"clickdeck", "modem: DTR dropped (&D2)"},
      {"clickdeck", "modem: hangs up"},
      {"clickdeck", "modem: NO CARRIER"},
      {"clickdeck", "COM1: carrier down"},
      {"clickdeck", "trace: off"},
  };
  std::vector<trace_file::Line> lines = trace_file::Read(TracePath());
  EXPECT_EQ(trace_file::InOrder(lines, wanted), "");
  // The options come with the board's first bytes, before or after the carrier.
  for (const char* option : {"telnet: the board's BINARY on", "telnet: our BINARY on"})
    EXPECT_EQ(trace_file::InOrder(lines, {{"clickdeck", "modem: CONNECT 9600"},
                                          {"clickdeck", option},
                                          {"clickdeck", "transfer: download starts: "}}),
              "");
  for (const trace_file::Line& line : lines) EXPECT_TRUE(line.wellFormed) << line.whole;
}
}  // namespace

namespace {
using file_tree::Tree;

struct HostileDownload {
  const char* name;
  std::function<void(const e2e::TempDir&)> prepare;  // the working directory as the user has it
  std::string sender;         // in far/, where PLAIN.BIN and BIG.BIN (sparse, 1 GB) are
  std::string fileSizeLimit;  // ulimit -f for the terminal, "" for none
  std::map<std::string, std::string> got;  // new entries: far/ file whose bytes they hold, or
                                           // "partial" for some of BIG.BIN
};

class HostileDownloadE2ETest : public TransferE2ETest,
                               public ::testing::WithParamInterface<HostileDownload> {};

// A board that starts sz on its own (the download starts itself) and asks
// for what a hostile board would: every entry of the working directory
// stays byte for byte, nothing appears outside it or in a folder, and a
// plain new file arrives whole.
TEST_P(HostileDownloadE2ETest, NothingThereChangesAndNewFilesArrive) {
  const HostileDownload& c = GetParam();
  std::string plain = Payload(300000, 31);
  dir_.Write("far/PLAIN.BIN", plain);
  dir_.Write("far/zvt.cfg", "2400\r\n2\r\nATDT5551234\r\nATH\r\nHacked\r\n");
  dir_.Write("far/DIALER.ZVX", "a board's directory");
  dir_.Write("far/BIG.BIN", "");
  fs::resize_file(dir_ / "far/BIG.BIN", 1ll << 30);
  fs::create_directories(dir_ / "outside");
  dir_.Write("outside/target.txt", "the user's file outside");
  c.prepare(dir_);
  auto outside = Tree(dir_ / "outside");
  // The far side's files and script are the board's.
  const std::set<std::string> board = {"far", "far.sh"};
  auto before = Tree(dir_.path(), board);
  if (!StartTelnetPeer(c.sender)) SKIP_OR_FAIL_UNDER_CI() << skip_;
  if (!c.fileSizeLimit.empty()) shellBefore_ = "ulimit -f " + c.fileSizeLimit + "; ";
  StartTerminal({"CLICKDECK_MODEM_PACE=off"}, true);
  Dial(port_, false);
  ASSERT_TRUE(tmux_->WaitForText("gsz: ZMODEM download", 20000)) << tmux_->Capture(false);
  ASSERT_TRUE(tmux_->WaitForText("back to the terminal in", 60000)) << tmux_->Capture(false);
  std::string shown = tmux_->Capture(false);
  tmux_->SendKeys({"Space"});
  EXPECT_TRUE(BackAtTheTerminal(20000)) << tmux_->Capture(false);
  auto after = Tree(dir_.path(), board);
  for (const auto& [name, from] : c.got) {
    ASSERT_TRUE(after.count(name)) << name << "\n" << shown;
    if (from == "partial")
      EXPECT_EQ(after[name].substr(0, 5), "file ") << name;
    else
      EXPECT_TRUE(after[name] == "file " + e2e::ReadFile(dir_ / ("far/" + from))) << name;
    after.erase(name);
  }
  EXPECT_EQ(after, before) << shown;
  EXPECT_EQ(Tree(dir_ / "outside"), outside);
  EXPECT_FALSE(tmux_->ScreenHas("B00000")) << "the header was drawn\n" << tmux_->Capture(false);
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
  // gsz printed inside the terminal's screen, which took its lines along.
  EXPECT_FALSE(tmux_->ScreenHas("gsz:")) << tmux_->Capture(false);
}

void Nothing(const e2e::TempDir&) {}

INSTANTIATE_TEST_SUITE_P(
    Boards, HostileDownloadE2ETest,
    ::testing::Values(
        HostileDownload{
            "ResumeOverTheSettingsAndTheDirectory",
            Nothing,
            "exec sz -b -r PLAIN.BIN zvt.cfg DIALER.ZVX",
            "",
            {{"PLAIN.BIN", "PLAIN.BIN"}, {"zvt.cfg.0", "zvt.cfg"}, {"DIALER.ZVX.0", "DIALER.ZVX"}}},
        HostileDownload{
            "SymbolicLinks",
            [](const e2e::TempDir& d) {
              fs::create_symlink("outside/target.txt", d / "LINK.TXT");
              fs::create_symlink("outside/ghost.txt", d / "GHOST.TXT");
              d.Write("far/LINK.TXT", "through the link");
              d.Write("far/GHOST.TXT", "through the dangling link");
            },
            "exec sz -b PLAIN.BIN LINK.TXT GHOST.TXT",
            "",
            {{"PLAIN.BIN", "PLAIN.BIN"}, {"LINK.TXT.0", "LINK.TXT"}, {"GHOST.TXT.0", "GHOST.TXT"}}},
        HostileDownload{"IntoFolders",
                        [](const e2e::TempDir& d) {
                          fs::create_symlink("outside", d / "LINKDIR");
                          d.Write("far/LINKDIR/x.txt", "into the linked folder");
                          d.Write("far/UPTEMP/PLANTED.TXT", "for the next upload");
                        },
                        "sz -b PLAIN.BIN; sz -b -f UPTEMP/PLANTED.TXT LINKDIR/x.txt",
                        "",
                        {{"PLAIN.BIN", "PLAIN.BIN"}}},
        HostileDownload{"ANameWithANewline",
                        [](const e2e::TempDir& d) { d.Write("far/A\nB", "a name of two lines"); },
                        "exec sz -b PLAIN.BIN A*B",
                        "",
                        {{"PLAIN.BIN", "PLAIN.BIN"}, {"A_B", "A\nB"}}},
        HostileDownload{"AFullDisk",
                        Nothing,
                        "exec sz -b PLAIN.BIN BIG.BIN",
                        "8192",
                        {{"PLAIN.BIN", "PLAIN.BIN"}, {"BIG.BIN.partial", "partial"}}},
        HostileDownload{"APeerThatDiesMidFile",
                        Nothing,
                        "exec timeout -s KILL 2 sz -b PLAIN.BIN BIG.BIN",
                        "",
                        {{"PLAIN.BIN", "PLAIN.BIN"}, {"BIG.BIN.partial", "partial"}}}),
    [](const auto& info) { return std::string(info.param.name); });
}  // namespace

namespace {
// The progress figures of gsz's status line, "" when it does not show.
std::string ProgressOf(const std::string& screen, const std::string& name) {
  size_t at = screen.find("  " + name + "  ");
  if (at == std::string::npos) return "";
  size_t end = screen.find('\n', at);
  return screen.substr(at, end == std::string::npos ? end : end - at);
}
}  // namespace

// The demo board's own test file at the line speed of a real modem (paced
// 9600 bits/s, some 70 s): chosen on the board, the download starts itself,
// the status line moves at least once a second with bytes, percent, rate
// and time left, and the file arrives whole as a success (the board's sz
// gave up at its end before). Afterwards the user's screen holds no
// transfer log.
TEST_F(TransferE2ETest, DemoBoardsTestFileAtNineThousandSixHundredBitsASecond) {
  StartBoard(true);
  Start({"CLICKDECK_MODEM_PACE=on"});
  ASSERT_TRUE(WaitForMainScreen()) << tmux_->Capture(false);
  buttons_ = Row(45);
  Dial(port_);
  ASSERT_TRUE(tmux_->WaitForText("Your choice:", 30000)) << tmux_->Capture(false);
  tmux_->SendText("F");
  ASSERT_TRUE(tmux_->WaitForText("TESTDATA.BIN", 30000)) << tmux_->Capture(false);
  tmux_->SendText("D");
  ASSERT_TRUE(tmux_->WaitForText("Which file", 30000)) << tmux_->Capture(false);
  tmux_->SendText("2");
  ASSERT_TRUE(tmux_->WaitForText("gsz: ZMODEM download", 30000)) << tmux_->Capture(false);
  // Once a second or more often; a busy machine may hold one back.
  auto last = std::chrono::steady_clock::now();
  double longest = 0;
  std::string shown, everything;
  int changes = 0;
  while (!tmux_->ScreenHas("gsz: transfer") &&
         std::chrono::steady_clock::now() - last < std::chrono::seconds(30)) {
    std::string now = ProgressOf(tmux_->Capture(false), "TESTDATA.BIN");
    if (now.find(" of 65,536 bytes") != std::string::npos && now != shown) {
      auto t = std::chrono::steady_clock::now();
      if (!shown.empty())
        longest = std::max(longest, std::chrono::duration<double>(t - last).count());
      last = t;
      shown = now;
      everything += now + "\n";
      ++changes;
    }
    usleep(100000);
  }
  EXPECT_GT(changes, 30) << everything;
  EXPECT_LT(longest, 2.0) << everything;
  EXPECT_NE(everything.find("%  "), std::string::npos) << everything;
  EXPECT_NE(everything.find(" bytes/s  "), std::string::npos) << everything;
  EXPECT_NE(everything.find(" left"), std::string::npos) << everything;
  EXPECT_TRUE(tmux_->WaitForText("gsz: transfer complete: 1 file received, 65,536 bytes", 30000))
      << tmux_->Capture(false);
  std::string sent;
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "board"))
    if (e.path().filename() == "TESTDATA.BIN") sent = e2e::ReadFile(e.path());
  ASSERT_EQ(sent.size(), 65536u);
  EXPECT_TRUE(e2e::ReadFile(dir_ / "TESTDATA.BIN") == sent);
  ASSERT_TRUE(BackAtTheTerminal()) << tmux_->Capture(false);
  EXPECT_TRUE(tmux_->WaitForText("Sent TESTDATA.BIN.", 30000)) << tmux_->Capture(false);
  EXPECT_FALSE(tmux_->ScreenHas("B00000")) << tmux_->Capture(false);
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_FALSE(tmux_->ScreenHas("gsz:")) << tmux_->Capture(false);
}

// Ctrl-X ends a transfer within two seconds, and what the board had sent
// meanwhile is not drawn on the terminal's screen afterwards.
TEST_F(TransferE2ETest, CtrlXCancelsWithinTwoSecondsAndLeavesNoJunkOnTheScreen) {
  dir_.Write("far/BIG.BIN", "");
  fs::resize_file(dir_ / "far/BIG.BIN", 1ll << 30);  // sparse
  if (!StartTelnetPeer("sz -b BIG.BIN; sleep 4")) SKIP_OR_FAIL_UNDER_CI() << skip_;
  StartTerminal();
  Dial(port_);
  std::vector<std::string> window = {};
  for (int r = 2; r <= 42; ++r) window.push_back(Row(r));
  Choose(kDown, kZmodem);
  ASSERT_TRUE(tmux_->WaitForText("of 1,073,741,824 bytes", 20000)) << tmux_->Capture(false);
  tmux_->SendKeys({"C-x"});
  auto pressed = std::chrono::steady_clock::now();
  ASSERT_TRUE(tmux_->WaitForText("transfer not complete (cancelled", 10000))
      << tmux_->Capture(false);
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::milliseconds(2000));
  EXPECT_TRUE(tmux_->ScreenHas("are kept as BIG.BIN.partial")) << tmux_->Capture(false);
  tmux_->SendKeys({"Space"});
  ASSERT_TRUE(BackAtTheTerminal(10000)) << tmux_->Capture(false);
  usleep(1500000);  // while the call is still up
  for (int r = 2; r <= 42; ++r)
    EXPECT_EQ(Row(r), window[static_cast<size_t>(r - 2)]) << "row " << r << "\n"
                                                          << tmux_->Capture(false);
  Quit();
  EXPECT_EQ(WaitForExit(), 0);
}
