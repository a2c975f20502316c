// The driver on the real platform: its handler runs at the program's
// boundaries while the line thread moves bytes, as in the terminal's main
// loop. A flood from an unpaced virtual modem must arrive whole when the
// program holds the line back with XOFF at 500 waiting bytes and lets it go
// with XON below. Once the far side has been stopped and let go again, the
// count must stay within a burst or two of 500, though the program looks at
// it only every ten or so of its steps.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/keyboard.h"
#include "platform/timer.h"
#include "serial/com.h"
#include "support/net_peer.h"
#include "support/real_machine_fixture.h"

namespace {
constexpr char kXon = 17, kXoff = 19;

class ComRealThreadTest : public RealMachineTest {
 protected:
  void TearDown() override {
    ComReset();
    RealMachineTest::TearDown();
  }
  // Reads what arrives until `text` has come or the time runs out.
  std::string ReadUntil(const std::string& text, double seconds) {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
      std::string byte = ComRead();
      if (byte.empty())
        BiosTickCount();  // a poll, as the terminal's loops make them
      else
        got += byte;
    }
    return got;
  }
};

TEST_F(ComRealThreadTest, FloodArrivesWholeUnderXonXoff) {
  Settings s = ModemSettings();
  s.modemTelnet = false;
  Start(s);
  ASSERT_EQ(ComOpen(1, 4000, 512), kComOpened);
  ComSetSpeed(9600);
  ComSetLine(0, 8, 1);
  ComWriteLine("AT&K4");
  ASSERT_NE(ReadUntil("OK\r\n", 20).find("OK"), std::string::npos);
  int port = 0;
  int listenFd = net_peer::ListenLocal(port);
  ComWriteLine("ATDT127.0.0.1:" + std::to_string(port));
  ASSERT_NE(ReadUntil("CONNECT", 20).find("CONNECT"), std::string::npos);
  int peer = net_peer::Accept(listenFd, 20);
  ASSERT_GE(peer, 0);
  ReadUntil("\n", 20);

  std::string flood;
  for (int i = 0; flood.size() < 600000; ++i) flood += "line " + std::to_string(i) + "\r\n";
  std::thread board([&] { net_peer::WriteAll(peer, flood); });
  std::string got;
  bool xoffSent = false, xonSent = false;
  int32_t most = 0, mostAfterXon = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (got.size() < flood.size() && std::chrono::steady_clock::now() < end) {
    // The main loop's polls (keyboard, clock, carrier, mouse...): each is a
    // boundary at which the handler may take bytes. The keyboard poll sleeps
    // when idle.
    for (int step = 0; step < 10; ++step) InKey();
    most = std::max(most, ComReceiveCount());
    if (xonSent) mostAfterXon = std::max(mostAfterXon, ComReceiveCount());
    if (ComReceiveCount() >= 500) {
      ComWrite(std::string(1, kXoff));
      xoffSent = true;
    }
    if (ComReceiveCount() < 500 && xoffSent) {
      ComWrite(std::string(1, kXon));
      xoffSent = false;
      xonSent = true;
    }
    got += ComRead();
  }
  board.join();
  EXPECT_LT(most, 4000) << "the receive buffer filled up";
  constexpr int kBurst = 16;  // what the handler takes in one go
  EXPECT_LE(mostAfterXon, 500 + 2 * kBurst) << "the far side runs on far past the XOFF count";
  EXPECT_EQ(got.size(), flood.size());
  EXPECT_TRUE(got == flood) << "bytes lost or out of order";
  close(peer);
  close(listenFd);
}
}  // namespace
