// Hardware interrupts on the real platform, taken on the program's own
// thread at its boundaries while the line thread moves bytes: disabled
// sections, handlers that use CLI and STI, a flood of bytes.
#include <gtest/gtest.h>

#include <thread>

#include "support/net_peer.h"
#include "support/real_machine_fixture.h"
#include "support/serial_test_driver.h"

namespace {
using namespace test_serial;

class InterruptDeliveryTest : public RealMachineTest {};

TEST_F(InterruptDeliveryTest, HandlerThatUsesCliAndStiStillWorks) {
  static bool enabledInside;
  enabledInside = true;
  Start(ModemSettings());
  Open(1, 12);
  DosSetVector(0x0C, HandlerAddress([](Registers& r) {
                 DisableInterrupts();
                 enabledInside = enabledInside && InterruptsEnabled();
                 EnableInterrupts();  // no nesting: still disabled
                 enabledInside = enabledInside || InterruptsEnabled();
                 Handler(r);
               }));
  Send("AT\r");
  EXPECT_NE(ReceiveUntil("OK\r\n", 20).find("OK"), std::string::npos);
  EXPECT_FALSE(enabledInside);
}

TEST_F(InterruptDeliveryTest, PollingWithInterruptsDisabledStillSeesTheLine) {
  Settings s = ModemSettings();
  s.modemPace = true;  // THRE and data ready follow the clock
  Start(s);
  Open(1, 12);  // the received-data interrupt is on and will be pending
  DisableInterrupts();
  for (char c : std::string("ATE0\r")) {
    while (!(InPortByte(0x3FD) & 0x20)) {
    }
    OutPortByte(0x3F8, static_cast<uint8_t>(c));
  }
  std::string got;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (got.find("OK\r\n") == std::string::npos && std::chrono::steady_clock::now() < end)
    if (InPortByte(0x3FD) & 0x01) got.push_back(static_cast<char>(InPortByte(0x3F8)));
  EnableInterrupts();
  EXPECT_NE(got.find("OK\r\n"), std::string::npos) << got;
}

TEST_F(InterruptDeliveryTest, FloodOfBytesDoesNotStarveTheMainThread) {
  Start(ModemSettings());  // unpaced
  Open(1, 1);
  int port = 0;
  int listenFd = net_peer::ListenLocal(port);
  Send("ATDT127.0.0.1:" + std::to_string(port) + "\r");
  int peer = net_peer::Accept(listenFd, 20);
  ASSERT_GE(peer, 0);
  bool stop = false;
  std::thread flood([&] {
    std::string chunk(65536, 'f');
    while (!stop && net_peer::WriteAll(peer, chunk)) {
    }
  });
  size_t early = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        early += Take().size();
        return early > 100000;
      },
      10));
  // Each Take disables and enables interrupts; a thousand of them must get
  // their turn while the bytes keep coming.
  auto start = std::chrono::steady_clock::now();
  size_t taken = 0;
  for (int i = 0; i < 1000; ++i) {
    taken += Take().size();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 20.0);
  EXPECT_GT(taken, 0u);
  stop = true;
  shutdown(peer, SHUT_RDWR);
  flood.join();
  close(peer);
  close(listenFd);
}
}  // namespace
