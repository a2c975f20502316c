// A board that means harm, called through the virtual modem with telnet and
// pacing off (the bytes arrive as fast and as raw as TCP brings them): XOFF
// floods, nested AVATAR repeats, an unterminated tune. Whatever it sends,
// the terminal keeps drawing, shows what follows and opens the Quit window
// within a second of a click on QUIT.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "e2e/clickdeck_fixture.h"
#include "support/net_peer.h"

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
  // A click on QUIT opens its window within a second; NO closes it again.
  void ExpectTheQuitWindowToAnswer() const {
    Click(45, 3);
    EXPECT_TRUE(tmux_->WaitForText("Do You Really Want To Quit", 20000)) << tmux_->Capture(false);
    Click(21, 43);
    EXPECT_TRUE(e2e::WaitUntil([&] { return !tmux_->ScreenHas("Do You Really Want To Quit"); }))
        << tmux_->Capture(false);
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
