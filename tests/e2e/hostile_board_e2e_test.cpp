// A board that means harm, called through the virtual modem with telnet and
// pacing off (the bytes arrive as fast and as raw as TCP brings them): XOFF
// floods, nested AVATAR repeats, an unterminated tune. Whatever it sends,
// the terminal keeps drawing, shows what follows and opens the Quit window
// within a second of a click on QUIT.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "e2e/clickdeck_fixture.h"
#include "support/net_peer.h"
#include "support/proc_stat.h"

namespace {
// What the board does with one call: it may write and wait; a call ends
// when the function returns (the board hangs up) or the board is stopped.
using Call = std::function<void(int fd, const std::atomic<bool>& stop)>;

// Takes calls on a free port of 127.0.0.1, one after another, each with the
// next function of the list.
class LoopbackBoard {
 public:
  explicit LoopbackBoard(std::vector<Call> calls) : calls_(std::move(calls)) {
    listen_ = net_peer::ListenLocal(port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackBoard() {
    stop_ = true;
    thread_.join();
    close(listen_);
  }
  int port() const { return port_; }

 private:
  void Serve() {
    for (const Call& call : calls_) {
      int fd = -1;
      while (!stop_ && fd < 0) fd = net_peer::Accept(listen_, 0.05);
      if (fd < 0) return;
      call(fd, stop_);
      shutdown(fd, SHUT_RDWR);
      close(fd);
    }
  }
  std::vector<Call> calls_;
  int listen_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Unpaced, the bytes cross faster than the terminal reads them: they go in
// pieces that the receive buffer holds.
void SendInPieces(int fd, const std::string& bytes) {
  for (size_t at = 0; at < bytes.size(); at += 1024) {
    net_peer::WriteAll(fd, bytes.substr(at, 1024));
    usleep(100000);
  }
}

// Sends the bytes, then keeps sending `flood` every `everyMillis` until the
// board stops: the hostile stream goes on while the user clicks.
Call SendThenFlood(std::string bytes, std::string flood, int everyMillis) {
  return [=](int fd, const std::atomic<bool>& stop) {
    SendInPieces(fd, bytes);
    while (!stop) {
      usleep(static_cast<useconds_t>(everyMillis) * 1000);
      if (!flood.empty() && !net_peer::WriteAll(fd, flood)) return;
    }
  };
}

Call SendAndHangUp(std::string bytes) {
  return [=](int fd, const std::atomic<bool>&) {
    SendInPieces(fd, bytes);
    usleep(300000);  // the bytes are on their way before the line drops
  };
}

std::string Repeat(const std::string& pattern, int count) {
  return std::string("\x16\x19") + static_cast<char>(pattern.size()) + pattern +
         static_cast<char>(count);
}

// Repeats of line feeds, 255 times each, nested as deep as 61 bytes hold.
std::string NestedRepeatBomb() {
  std::string pattern = "\n";
  while (pattern.size() + 4 <= 57) pattern = Repeat(pattern, 255);
  return Repeat(pattern, 255);
}

class HostileBoardTest : public ClickdeckTest {
 protected:
  void StartAndDial(const LoopbackBoard& board) {
    PrepareDirectory();
    Start({"CLICKDECK_MODEM_TELNET=off", "CLICKDECK_MODEM_PACE=off"});
    ASSERT_TRUE(WaitForMainScreen()) << tmux_->Capture(false);
    Dial(board);
  }
  void Dial(const LoopbackBoard& board) const {
    tmux_->SendText("ATDT127.0.0.1:" + std::to_string(board.port()));
    tmux_->SendKeys({"Enter"});
  }
  void QuitAndExpectAClearEnd() const {
    Quit();
    EXPECT_EQ(WaitForExit(), 0) << tmux_->Capture(false);
  }
};
}  // namespace

TEST_F(HostileBoardTest, XoffFloodsHoldOnlyWhatTheTerminalSends) {
  // Thirty XOFFs at once, then one every 50 ms: every hold would be renewed.
  LoopbackBoard board({SendThenFlood(std::string(30, '\x13') + "AFTER THE XOFFS", "\x13", 50)});
  StartAndDial(board);
  ASSERT_TRUE(tmux_->WaitForText("AFTER THE XOFFS", 20000)) << tmux_->Capture(false);
  ExpectTheQuitWindowToAnswer();
  QuitAndExpectAClearEnd();
}

TEST_F(HostileBoardTest, NestedRepeatsCannotHoldTheScreen) {
  std::string bombs;
  while (bombs.size() < 1800) bombs += NestedRepeatBomb();
  LoopbackBoard board({SendThenFlood(bombs + "\x1b[HAFTER THE REPEATS", NestedRepeatBomb(), 20)});
  StartAndDial(board);
  ASSERT_TRUE(tmux_->WaitForText("AFTER THE REPEATS", 20000)) << tmux_->Capture(false);
  ExpectTheQuitWindowToAnswer();
  QuitAndExpectAClearEnd();
}

TEST_F(HostileBoardTest, AnUnterminatedTuneEndsWithTheCallAndTheNextCallIsShown) {
  LoopbackBoard board({SendAndHangUp("\x1b[MFT120L8" + std::string(1000, 'C')),
                       SendThenFlood("SECOND CALL", "", 50)});
  StartAndDial(board);
  ASSERT_TRUE(tmux_->WaitForText("NO CARRIER", 10000)) << tmux_->Capture(false);
  Dial(board);
  ASSERT_TRUE(tmux_->WaitForText("CONNECT", 10000)) << tmux_->Capture(false);
  ASSERT_TRUE(tmux_->WaitForText("SECOND CALL", 20000)) << tmux_->Capture(false);
  ExpectTheQuitWindowToAnswer();
  QuitAndExpectAClearEnd();
}

TEST_F(HostileBoardTest, AMusicTextPastItsLimitIsAbandonedAndWhatFollowsShown) {
  LoopbackBoard board(
      {SendThenFlood("\x1b[MF" + std::string(5000, 'P') + "AFTER THE TUNE", "", 50)});
  StartAndDial(board);
  ASSERT_TRUE(tmux_->WaitForText("AFTER THE TUNE", 20000)) << tmux_->Capture(false);
  ExpectTheQuitWindowToAnswer();
  QuitAndExpectAClearEnd();
}

namespace {
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// 75 seconds of whole notes at the slowest tempo, in the foreground.
const std::string kLongTune = "\x1b[MFT32L1" + std::string(10, 'C') + "\x0e";
}  // namespace

TEST_F(HostileBoardTest, AForegroundTuneLeavesTheTerminalAnswering) {
  std::atomic<bool> hangUp{false}, keyArrived{false};
  LoopbackBoard board({
      [&](int fd, const std::atomic<bool>& stop) {
        net_peer::WriteAll(fd, "\x1b[2JTUNE ONE PLAYS" + kLongTune + "AFTER THE FIRST TUNE");
        while (!stop && !hangUp) usleep(10000);
      },
      [&](int fd, const std::atomic<bool>& stop) {
        net_peer::WriteAll(fd, "\x1b[2JTUNE TWO PLAYS" + kLongTune + "AFTER THE SECOND TUNE");
        std::string got;
        while (!stop && got.find('k') == std::string::npos) got += net_peer::ReadFor(fd, 0.02);
        keyArrived = true;
        while (!stop) usleep(10000);
      },
  });
  StartAndDial(board);
  ASSERT_TRUE(tmux_->WaitForText("TUNE ONE PLAYS", 20000)) << tmux_->Capture(false);
  Clock::time_point started = Clock::now();

  // The tune plays: the clock goes on and QUIT answers; what follows the
  // tune waits behind it.
  std::string clock = Row(50).substr(72, 8);
  EXPECT_TRUE(e2e::WaitUntil([&] { return Row(50).substr(72, 8) != clock; }, 3000));
  double quitWindow = ExpectTheQuitWindowToAnswer();
  EXPECT_LT(quitWindow, 1.5);
  EXPECT_FALSE(tmux_->ScreenHas("AFTER THE FIRST TUNE")) << tmux_->Capture(false);

  // The board hangs up: the tune ends with the call, before its ten
  // seconds are up.
  hangUp = true;
  Clock::time_point hungUp = Clock::now();
  ASSERT_TRUE(tmux_->WaitForText("AFTER THE FIRST TUNE", 20000)) << tmux_->Capture(false);
  double hangUpEnded = SecondsSince(hungUp);
  EXPECT_LT(SecondsSince(started), 9.0);
  EXPECT_LT(hangUpEnded, 3.0);

  // The next call's tune: a typed key reaches the board at once and ends it.
  ASSERT_TRUE(tmux_->WaitForText("NO CARRIER", 10000)) << tmux_->Capture(false);
  Dial(board);
  ASSERT_TRUE(tmux_->WaitForText("TUNE TWO PLAYS", 20000)) << tmux_->Capture(false);
  started = Clock::now();
  usleep(300000);
  Clock::time_point typed = Clock::now();
  tmux_->SendText("k");
  ASSERT_TRUE(e2e::WaitUntil([&] { return keyArrived.load(); }, 20000));
  double keyToBoard = SecondsSince(typed);
  EXPECT_LT(keyToBoard, 1.5);
  EXPECT_TRUE(tmux_->WaitForText("AFTER THE SECOND TUNE", 20000)) << tmux_->Capture(false);
  EXPECT_LT(SecondsSince(started), 5.0);
  std::printf(
      "quit window %.2f s, hang-up to the end of the tune %.2f s, key to the board %.2f s\n",
      quitWindow, hangUpEnded, keyToBoard);
  QuitAndExpectAClearEnd();
}

namespace {
// The share of one core the process uses over the time.
double CpuPercent(pid_t pid, double seconds) {
  long long before = proc_stat::CpuTicks(pid);
  usleep(static_cast<useconds_t>(seconds * 1e6));
  long long after = proc_stat::CpuTicks(pid);
  return 100.0 * static_cast<double>(after - before) / (seconds * sysconf(_SC_CLK_TCK));
}
}  // namespace

TEST_F(HostileBoardTest, ABoardThatAsksForReportsAndNeverReadsCannotWedgeTheTerminal) {
  std::atomic<bool> hangUp{false};
  std::string burst;
  for (int i = 0; i < 50; ++i) burst += "\x1b[6n";
  burst += "FLOOD TEXT\r\n";
  LoopbackBoard board({
      [&](int fd, const std::atomic<bool>& stop) {
        int small = 4096;  // what the terminal answers soon has nowhere to go
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        while (!stop && !hangUp) {
          // As fast as the terminal takes it, never waiting for it.
          if (send(fd, burst.data(), burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT) <= 0) usleep(1000);
        }
      },
      SendThenFlood("SECOND CALL", "", 50),
  });
  StartAndDial(board);
  ASSERT_TRUE(tmux_->WaitForText("FLOOD TEXT", 20000)) << tmux_->Capture(false);

  // Eight seconds of the flood: the clock never stops for long and QUIT
  // answers.
  Clock::time_point start = Clock::now(), changed = start;
  std::string clock = Row(50).substr(72, 8);
  double longestStill = 0, quitWindow = -1;
  while (SecondsSince(start) < 8) {
    std::string now = Row(50).substr(72, 8);
    if (now != clock) {
      clock = now;
      changed = Clock::now();
    }
    longestStill = std::max(longestStill, SecondsSince(changed));
    if (quitWindow < 0 && SecondsSince(start) > 3) quitWindow = ExpectTheQuitWindowToAnswer();
    usleep(100000);
  }
  EXPECT_LT(longestStill, 2.5);
  EXPECT_LT(quitWindow, 1.5);

  // The board hangs up: the terminal goes quiet and the next call works.
  hangUp = true;
  ASSERT_TRUE(e2e::WaitUntil([&] { return Row(50).substr(59, 7) == "Offline"; }, 20000))
      << tmux_->Capture(false);
  usleep(2000000);
  double cpu = CpuPercent(TerminalPid(), 3.0);
  EXPECT_LT(cpu, 1.0);
  Dial(board);
  EXPECT_TRUE(tmux_->WaitForText("SECOND CALL", 20000)) << tmux_->Capture(false);
  std::printf("clock still at most %.2f s, quit window %.2f s, cpu after the call %.2f%%\n",
              longestStill, quitWindow, cpu);
  QuitAndExpectAClearEnd();
}
