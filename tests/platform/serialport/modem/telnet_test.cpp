// Telnet on virtual-modem connections: negotiation, binary data both ways,
// the escaping rules outside binary mode, bad remotes, and Debian's telnetd.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "platform/serialport/modem/telnet_link.h"
#include "support/child_process.h"
#include "support/net_peer.h"
#include "support/real_machine_fixture.h"
#include "support/serial_test_driver.h"
#include "support/skip.h"

namespace {
using namespace test_serial;
using net_peer::TelnetEnd;

class TelnetTest : public RealMachineTest {
 protected:
  void SetUp() override {
    RealMachineTest::SetUp();
    listenFd_ = net_peer::ListenLocal(port_);
    Start(ModemSettings());
    Open(1, 12);
  }
  void TearDown() override {
    close(listenFd_);
    RealMachineTest::TearDown();
  }
  std::string Dial(int port) {
    Send("ATDT127.0.0.1:" + std::to_string(port) + "\r");
    return ReceiveUntil("CONNECT 9600\r\n", 20);
  }
  // Dials our listening peer: its connected socket.
  int DialPeer() {
    std::string answer = Dial(port_);
    EXPECT_NE(answer.find("CONNECT 9600"), std::string::npos) << answer;
    return net_peer::Accept(listenFd_, 20);
  }
  std::string RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
      uint32_t r = random();
      c = static_cast<char>((r & 0x700) == 0 ? 0xFF : (r & 0xFF));  // plenty of IAC
    }
    return bytes;
  }
  int listenFd_ = -1, port_ = 0;
};

TEST_F(TelnetTest, AcceptsBinarySgaAndTheServersEchoAndRefusesTheRest) {
  TelnetEnd server(DialPeer(), true);
  // DO TTYPE, DO NAWS, WILL STATUS, DO ECHO: all refused.
  server.Raw("\xff\xfd\x18\xff\xfd\x1f\xff\xfb\x05\xff\xfd\x01");
  WaitUntil(
      [&] {
        server.Pump(0.02);
        return server.raw.find("\xff\xfe\x05") != std::string::npos && server.localBinary &&
               server.remoteBinary;
      },
      5);
  EXPECT_TRUE(server.remoteBinary) << "the modem sends binary";
  EXPECT_TRUE(server.localBinary) << "the modem takes binary";
  EXPECT_TRUE(server.remoteSga);
  EXPECT_NE(server.raw.find("\xff\xfd\x01"), std::string::npos) << "DO ECHO answers WILL ECHO";
  EXPECT_NE(server.raw.find("\xff\xfc\x18"), std::string::npos) << "WONT TTYPE";
  EXPECT_NE(server.raw.find("\xff\xfc\x1f"), std::string::npos) << "WONT NAWS";
  EXPECT_NE(server.raw.find("\xff\xfe\x05"), std::string::npos) << "DONT STATUS";
  EXPECT_NE(server.raw.find("\xff\xfc\x01"), std::string::npos) << "WONT ECHO: the remote echoes";
}

TEST_F(TelnetTest, MegabyteOfRandomBytesPassesBothWaysExactly) {
  // Random bytes hold XON and XOFF: flow control off, as for any binary.
  Send("AT&K0\r");
  ASSERT_NE(ReceiveUntil("OK\r\n", 20).find("OK"), std::string::npos);
  TelnetEnd server(DialPeer(), true);
  WaitUntil(
      [&] {
        server.Pump(0.02);
        return server.localBinary && server.remoteBinary;
      },
      5);
  ASSERT_TRUE(server.localBinary && server.remoteBinary);

  const std::string down = RandomBytes(1 << 20, 1);
  std::thread writer([&] { server.Send(down); });
  std::string received = ReceiveCount(down.size(), 60);
  writer.join();
  EXPECT_EQ(received.size(), down.size());
  EXPECT_TRUE(received == down) << "the terminal gets the bytes unchanged";

  const std::string up = RandomBytes(1 << 20, 2);
  Send(up);
  WaitUntil(
      [&] {
        server.Pump(0.001, up.size());
        return server.data.size() >= up.size();
      },
      60);
  EXPECT_EQ(server.data.size(), up.size());
  EXPECT_TRUE(server.data == up) << "the remote gets the bytes unchanged";
}

TEST_F(TelnetTest, OutsideBinaryModeCrTakesNulAndIacIsDoubled) {
  TelnetEnd server(DialPeer(), true, false);
  // The modem's offers of binary mode arrive and are refused; a byte sent
  // after the refusals comes through once the modem has taken them.
  WaitUntil(
      [&] {
        server.Pump(0.02);
        return server.raw.find("\xff\xfb\x00") != std::string::npos &&
               server.raw.find("\xff\xfd\x00") != std::string::npos;
      },
      5);
  server.Raw("!");
  ASSERT_EQ(ReceiveUntil("!", 20), "!");
  ASSERT_FALSE(server.localBinary);
  server.raw.clear();
  // (CR LF, which stays as it is, is the unit test's below: the bytes may
  // reach the modem in more than one piece, and a CR that ends a piece is
  // sent at once.)
  Send("a\rb\xff");
  server.Pump(5, 4);
  EXPECT_EQ(server.data, std::string("a\r\0b\xff", 5));
  EXPECT_NE(server.raw.find(std::string("a\r\0b\xff\xff", 6)), std::string::npos);
  server.Raw(std::string("x\r\0y\xff\xffz", 7));
  EXPECT_EQ(ReceiveUntil("z", 20), "x\ry\xffz");
}

TEST(TelnetLinkTest, OutsideBinaryModeCrLfStaysAndALoneCrTakesNul) {
  TelnetLink link(TelnetLink::Role::kClient);
  std::string toNet;
  link.Send("a\rb\r\n", 5, toNet);
  EXPECT_EQ(toNet, std::string("a\r\0b\r\n", 6));
}

TEST_F(TelnetTest, BadRemotesGiveGarbageOrNoCarrierButNeverHarm) {
  // Unknown commands, a subnegotiation without end, then normal data.
  {
    int peer = DialPeer();
    net_peer::WriteAll(peer,
                       "\xff\x01\xff\xf1\xff\xf6"
                       "one\xff\xfa\x18");
    std::string endless(1 << 20, 'q');
    std::thread writer([&] { net_peer::WriteAll(peer, endless); });
    // The subnegotiation buffer is bounded: what does not fit comes as data.
    std::string got = ReceiveCount((1 << 19) + 1, 30);
    writer.join();
    net_peer::WriteAll(peer, "\xff\xf0two");
    got += ReceiveUntil("two", 10);
    EXPECT_EQ(got.substr(0, 3), "one");
    EXPECT_EQ(got.substr(got.size() - 3), "two");
    EXPECT_LT(got.size(), size_t(3 + (1 << 20) + 3));
    close(peer);
    EXPECT_NE(ReceiveUntil("NO CARRIER\r\n", 20).find("NO CARRIER"), std::string::npos);
  }
  // Peers that close at awkward moments: at once, after half a command,
  // in the middle of a subnegotiation.
  for (std::string last : {"", "\xff", "\xff\xfb", "\xff\xfa\x18\x01"}) {
    int peer = DialPeer();
    net_peer::WriteAll(peer, last);
    close(peer);
    EXPECT_NE(ReceiveUntil("NO CARRIER\r\n", 20).find("NO CARRIER"), std::string::npos);
    Send("AT\r");
    EXPECT_NE(ReceiveUntil("OK\r\n", 20).find("OK"), std::string::npos);
  }
}

// Debian's telnetd, started by the test under socat, negotiates and runs a
// shell command typed through the modem.
TEST_F(TelnetTest, TelnetdAnswersAShellCommand) {
  std::string missing = child::TelnetdMissing();
  if (!missing.empty()) SKIP_OR_FAIL_UNDER_CI() << missing;
  int port = net_peer::ClosedPort();
  pid_t socat = child::StartTelnetd(port, "/bin/sh");
  ASSERT_GT(socat, 0);
  std::string answer = Dial(port);
  ASSERT_NE(answer.find("CONNECT 9600"), std::string::npos) << answer;
  std::string prompt = ReceiveUntil("# ", 10);
  ASSERT_NE(prompt.find("# "), std::string::npos) << prompt;
  Send("echo hello-$((6*7))\r");
  std::string got = ReceiveUntil("hello-42", 10);
  EXPECT_NE(got.find("hello-42"), std::string::npos) << got;
  Send("exit\r");
  EXPECT_NE(ReceiveUntil("NO CARRIER\r\n", 10).find("NO CARRIER"), std::string::npos);
  child::Stop(socat);
}
}  // namespace
