// Received bytes through the real terminal and its virtual modem in its
// factory profile, from a board that does not act on XOFF: nothing is lost on
// a line that runs as fast as the terminal takes bytes, and PAUSE holds the
// board until CONT.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <sstream>
#include <thread>

#include "e2e/clickdeck_fixture.h"

namespace {
constexpr int kWindowLines = 40;  // of the terminal window's 41 rows

// A board on 127.0.0.1 that sends what it is given and reads (and ignores)
// whatever the terminal sends it, XOFF included.
class Board {
 public:
  Board() {
    // Non-blocking, so a call that is gone again by the time it is taken
    // makes Accept fail instead of waiting for ever; kept from tmux's
    // children.
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listen_, 1);
    socklen_t length = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
  }
  ~Board() {
    stop_ = true;
    if (call_ >= 0) shutdown(call_, SHUT_RDWR);
    if (sender_.joinable()) sender_.join();
    if (call_ >= 0) close(call_);
    close(listen_);
  }
  int port() const { return port_; }
  bool Accept(int timeoutMillis) {
    pollfd p{listen_, POLLIN, 0};
    if (poll(&p, 1, timeoutMillis) != 1) return false;
    call_ = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    return call_ >= 0;
  }
  // Sends the bytes from a thread of its own, as fast as the line takes them.
  void Send(std::string bytes) {
    sender_ = std::thread([this, bytes = std::move(bytes)] {
      size_t done = 0;
      while (done < bytes.size() && !stop_) {
        ssize_t n = send(call_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
        sent_ = done;
      }
    });
  }
  // Sends lines for ever (until the board is stopped), numbered.
  void Stream() {
    sender_ = std::thread([this] {
      for (long line = 0; !stop_; ++line) {
        std::string text = "stream line " + std::to_string(line) + "\r\n";
        if (send(call_, text.data(), text.size(), MSG_NOSIGNAL) <= 0) return;
        sent_ += text.size();
      }
    });
  }
  size_t sent() const { return sent_; }

 private:
  int listen_ = -1, call_ = -1, port_ = 0;
  std::thread sender_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> sent_{0};
};

class ReceivedBytesTest : public ClickdeckTest {
 protected:
  // The terminal on the virtual modem, which the zvt.cfg's "ATZ" leaves in
  // its factory profile; the board is number 5550100.
  void StartAndCall(bool paced) {
    PrepareDirectory();
    dir_.Write("phonebook.txt", "5550100 127.0.0.1:" + std::to_string(board_.port()) + "\n");
    Start({"CLICKDECK_COM1=modem", "CLICKDECK_MODEM_PHONEBOOK=" + (dir_ / "phonebook.txt"),
           "CLICKDECK_MODEM_TELNET=off",
           std::string("CLICKDECK_MODEM_PACE=") + (paced ? "on" : "off")});
    ASSERT_TRUE(WaitForMainScreen()) << tmux_->Capture(false);
    tmux_->SendText("ATDT5550100");
    tmux_->SendKeys({"Enter"});
    ASSERT_TRUE(board_.Accept(15000)) << tmux_->Capture(false);
    ASSERT_TRUE(tmux_->WaitForText("CONNECT", 15000)) << tmux_->Capture(false);
  }
  // The terminal window's lines (screen rows 2 to 41), trailing blanks cut.
  std::vector<std::string> WindowLines() const {
    std::istringstream screen(tmux_->Capture(false));
    std::vector<std::string> lines;
    std::string line;
    for (int row = 1; std::getline(screen, line) && row < 2 + kWindowLines; ++row) {
      if (row < 2) continue;
      line.erase(line.find_last_not_of(' ') + 1);
      lines.push_back(line);
    }
    return lines;
  }
  Board board_;
};

// One page of the flood: some mixed ANSI, then the window cleared and filled
// with 40 numbered lines of text; the final screen is the last page.
std::string Page(int page, std::mt19937& random, std::vector<std::string>* lines) {
  static const char* kWords[] = {"bulletin", "board",  "message", "files", "door", "sysop",
                                 "upload",   "zmodem", "ansi",    "the",   "of"};
  std::string out;
  for (int i = 0; i < 60; ++i) {
    uint32_t r = random();
    out += "\x1b[" + std::to_string(1 + r % 2) + ";3" + std::to_string(r % 8) + "m";
    out += "\x1b[" + std::to_string(1 + r % 40) + ";" + std::to_string(1 + r % 70) + "H";
    out += kWords[r % 11];
  }
  out += "\x1b[0m\x1b[2J\x1b[H";
  if (lines) lines->clear();
  for (int line = 0; line < kWindowLines; ++line) {
    char head[32];
    std::snprintf(head, sizeof head, "page %06d line %02d ", page, line);
    std::string text = head;
    while (text.size() < 78) text += kWords[random() % 11] + std::string(" ");
    text.resize(78);
    text.erase(text.find_last_not_of(' ') + 1);
    out += text;
    if (line + 1 < kWindowLines) out += "\r\n";
    if (lines) lines->push_back(text);
  }
  return out;
}

// The sanitizers slow the terminal down many times over: a smaller flood.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kFloodBytes = 2'000'000;
#else
constexpr size_t kFloodBytes = 20'000'000;
#endif
}  // namespace

TEST_F(ReceivedBytesTest, TwentyMegabytesOnAnUnpacedLineArriveWhole) {
  StartAndCall(false);
  std::mt19937 random(2024);
  std::string flood;
  std::vector<std::string> last;
  int pages = 0;
  while (flood.size() < kFloodBytes) flood += Page(pages++, random, &last);
  board_.Send(flood);
  // The terminal is done once the last page shows, or once the board has
  // sent everything and the window has stood still for ten seconds.
  std::vector<std::string> shown;
  auto changed = std::chrono::steady_clock::now();
  e2e::WaitUntil(
      [&] {
        std::vector<std::string> now = WindowLines();
        if (now == last) return true;
        if (now != shown) changed = std::chrono::steady_clock::now();
        shown = now;
        return board_.sent() == flood.size() &&
               std::chrono::steady_clock::now() - changed > std::chrono::seconds(10);
      },
      300000);
  EXPECT_EQ(board_.sent(), flood.size());
  EXPECT_TRUE(WindowLines() == last) << "the last page did not arrive whole:\n"
                                     << tmux_->Capture(false);
}

TEST_F(ReceivedBytesTest, PauseHoldsABoardThatIgnoresXoffUntilCont) {
  StartAndCall(true);
  board_.Stream();
  ASSERT_TRUE(tmux_->WaitForText("stream line 20", 15000)) << tmux_->Capture(false);
  Click(45, 12);  // PAUSE
  // Once the bytes that were on their way have landed, the window stands
  // still (the status line's clock goes on), and so does the board, once
  // the sockets' buffers between it and the modem are full.
  std::vector<std::string> before;
  size_t sentBefore = 0;
  ASSERT_TRUE(e2e::WaitUntil(
      [&] {
        std::vector<std::string> now = WindowLines();
        size_t sent = board_.sent();
        bool still = now == before && sent == sentBefore;
        before = now;
        sentBefore = sent;
        if (!still) usleep(500000);
        return still;
      },
      30000));
  size_t heldAt = board_.sent();
  usleep(1000000);
  EXPECT_EQ(WindowLines(), before) << "the screen went on after PAUSE";
  EXPECT_LT(board_.sent(), heldAt + 65536) << "the modem went on reading the board";
  Click(45, 18);  // CONT
  EXPECT_TRUE(e2e::WaitUntil([&] { return WindowLines() != before; }, 10000))
      << "the screen stayed still after CONT";
}
