// The virtual modem on COM1 of the real platform against peers on
// 127.0.0.1: dialling, carrier, hang-up, the escape, incoming calls.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/net_peer.h"
#include "support/real_machine_fixture.h"
#include "support/serial_test_driver.h"

namespace {
using namespace test_serial;
using net_peer::ReadFor;

// Bits of the modem status register: carrier, which stands while a call is connected, and ring,
// which an incoming call raises.
constexpr uint8_t kDcd = 0x80, kRi = 0x40;

class ModemTest : public RealMachineTest {
 protected:
  void StartModem(Settings s) {
    Start(s);
    Open(1, 12);  // 9600 bits/s: the modem connects at 9600
  }
  void StartModem() { StartModem(ModemSettings()); }
  // Sends a command line and collects the answer up to `until`.
  std::string Command(const std::string& line, const std::string& until = "OK\r\n",
                      double seconds = 20) {
    // Callers search the answer instead of comparing it, because the echo of the command comes
    // before the result.
    Send(line + "\r");
    return ReceiveUntil(until, seconds);
  }
  // Dials the listening peer and accepts the call: the peer's socket.
  int DialPeer(int listenFd, int port) {
    std::string answer = Command("ATDT127.0.0.1:" + std::to_string(port), "CONNECT 9600\r\n");
    EXPECT_NE(answer.find("CONNECT 9600"), std::string::npos) << answer;
    // The kernel completes a connection to a listening socket by itself, so CONNECT can arrive
    // before the call is accepted here.
    return net_peer::Accept(listenFd, 20);
  }
  // Returns false when the time runs out. With a short time this also serves to show that a bit
  // does not change.
  bool WaitForMsr(uint8_t bit, bool on, double seconds = 20) {
    return WaitUntil([&] { return ((Msr() & bit) != 0) == on; }, seconds);
  }
  // A call to a peer listening on a new port, carrier up: the peer's socket.
  int Call(int& listenFd, int& port) {
    // The port is filled in first, since DialPeer needs it. The caller owns both the listening
    // socket and the returned one, and must check the latter before using it.
    listenFd = net_peer::ListenLocal(port);
    int peer = DialPeer(listenFd, port);
    EXPECT_TRUE(WaitForMsr(kDcd, true));
    return peer;
  }
};

TEST_F(ModemTest, AtDialogueConnectsWithTheNumericRate) {
  StartModem();
  int port = 0;
  int listenFd = net_peer::ListenLocal(port);
  EXPECT_NE(Command("ATZ").find("OK"), std::string::npos);
  EXPECT_NE(Command("ATV0", "0\r").find("0\r"), std::string::npos);
  EXPECT_NE(Command("ATX4", "0\r").find("0\r"), std::string::npos);
  // With V0 and X4 in force the result is a number: 12 stands for CONNECT 9600.
  std::string answer = Command("ATDT127.0.0.1:" + std::to_string(port), "12\r");
  EXPECT_NE(answer.find("12\r"), std::string::npos) << answer;
  int peer = net_peer::Accept(listenFd, 20);
  ASSERT_GE(peer, 0);
  EXPECT_TRUE(WaitForMsr(kDcd, true));
  net_peer::WriteAll(peer, "welcome");
  EXPECT_NE(ReceiveUntil("welcome", 20).find("welcome"), std::string::npos);
  Send("hello");
  EXPECT_NE(ReadFor(peer, 20, "hello").find("hello"), std::string::npos);
  close(peer);
  close(listenFd);
}

// A port that takes no more calls: its queue is full, so a dial rings out.
struct SilentPort {
  SilentPort() {
    // With a backlog of 0 the one connection made next, which is never accepted, fills the queue.
    // Further attempts are neither accepted nor refused.
    listenFd = net_peer::ListenLocal(port, 0);
    filler = net_peer::ConnectLocal(port);
  }
  ~SilentPort() {
    close(filler);
    close(listenFd);
  }
  int port = 0, listenFd = -1, filler = -1;
};

TEST_F(ModemTest, DialResultsForPeersThatDoNotAnswer) {
  Settings s = ModemSettings();
  // The phone book is written before the modem starts, and the stream closes at the end of the
  // statement, so the file is complete by then.
  std::ofstream(s.modemPhonebook) << "# numbers\n555-0100 127.0.0.1:1\n";
  StartModem(s);
  SilentPort silent;
  struct Case {
    std::string command, result;
  };
  // A refused connection is BUSY, but X2 leaves out busy detection and turns the same refusal into
  // NO CARRIER. X2 stays in force, so the next case sets X4 again. Port 99999 is above 65535, and
  // S7=1 cuts the wait for the silent port to one second.
  for (const Case& c : {
           Case{"ATDT127.0.0.1:" + std::to_string(net_peer::ClosedPort()), "BUSY"},
           Case{"ATX2DT127.0.0.1:" + std::to_string(net_peer::ClosedPort()), "NO CARRIER"},
           Case{"ATX4DT5550199", "NO CARRIER"},  // a number the phone book does not list
           Case{"ATDT127.0.0.1:99999", "NO CARRIER"},
           Case{"ATS7=1DT127.0.0.1:" + std::to_string(silent.port), "NO ANSWER"},
       }) {
    std::string answer = Command(c.command, c.result + "\r\n", 10);
    EXPECT_NE(answer.find(c.result), std::string::npos) << c.command << ": " << answer;
    EXPECT_FALSE(Msr() & kDcd);
  }
}

TEST_F(ModemTest, AnyKeyAbortsADial) {
  StartModem();
  SilentPort silent;
  Send("ATDT127.0.0.1:" + std::to_string(silent.port) + "\r\n");  // the LF does not abort
  // Finding nothing within 0.3 s shows that the dial is still running after the LF; only then can
  // the "x" be what ends it.
  EXPECT_EQ(ReceiveUntil("NO CARRIER", 0.3).find("NO CARRIER"), std::string::npos);
  Send("x");
  EXPECT_NE(ReceiveUntil("NO CARRIER\r\n", 20).find("NO CARRIER"), std::string::npos);
  EXPECT_NE(Command("AT").find("OK"), std::string::npos);
}

TEST_F(ModemTest, PhoneBookNumbersDialTheirHosts) {
  Settings s = ModemSettings();
  int port = 0;
  int listenFd = net_peer::ListenLocal(port);
  // The 5000-character name must not spoil the entries that follow it.
  std::ofstream(s.modemPhonebook) << "# name  host\n"
                                  << std::string(5000, 'x') << " 127.0.0.1:1\n"
                                  << "555-1234 127.0.0.1:" << port << "\n"
                                  << "home 127.0.0.1:" << port << "\n";
  StartModem(s);
  // Punctuation and letter case do not count in the comparison: "5551234" and "(555) 1234" both
  // find "555-1234", and "HOME" finds "home".
  for (std::string number : {"5551234", "(555) 1234", "HOME"}) {
    std::string answer = Command("ATDT" + number, "CONNECT 9600\r\n");
    EXPECT_NE(answer.find("CONNECT 9600"), std::string::npos) << number << ": " << answer;
    int peer = net_peer::Accept(listenFd, 20);
    ASSERT_GE(peer, 0) << number;
    close(peer);
    // The modem has to be back in command mode before the next round dials; until then the command
    // would be data for the line.
    EXPECT_NE(ReceiveUntil("NO CARRIER\r\n", 20).find("NO CARRIER"), std::string::npos);
  }
  close(listenFd);
}

TEST_F(ModemTest, UnreadablePhoneBookGivesNoCarrier) {
  Settings s = ModemSettings();
  s.modemPhonebook = root_;  // a directory, not a file
  StartModem(s);
  EXPECT_NE(Command("ATDT5551234", "NO CARRIER\r\n").find("NO CARRIER"), std::string::npos);
  // The failed dial must leave a modem that still takes commands.
  EXPECT_NE(Command("AT").find("OK"), std::string::npos);
}

// raw:// is plain TCP even with telnet on: nothing is negotiated, and IAC
// bytes cross unchanged both ways.
TEST_F(ModemTest, RawAddressesCarryTelnetBytesUnchanged) {
  StartModem();
  int port = 0;
  int listenFd = net_peer::ListenLocal(port);
  std::string answer = Command("ATDTraw://127.0.0.1:" + std::to_string(port), "CONNECT 9600\r\n");
  ASSERT_NE(answer.find("CONNECT 9600"), std::string::npos) << answer;
  int peer = net_peer::Accept(listenFd, 20);
  ASSERT_GE(peer, 0);
  EXPECT_EQ(ReadFor(peer, 0.3), "") << "no telnet options";
  net_peer::WriteAll(peer, "\xFF\xFB\x01\xFF");
  EXPECT_NE(ReceiveUntil("\xFF\xFB\x01\xFF", 20).find("\xFF\xFB\x01\xFF"), std::string::npos);
  Send(std::string("\xFF\r\x00", 3));
  EXPECT_EQ(ReadFor(peer, 20, std::string("\xFF\r\x00", 3)), std::string("\xFF\r\x00", 3));
  close(peer);
  close(listenFd);
}

TEST_F(ModemTest, RemoteCloseDeliversItsLastBytesThenNoCarrier) {
  StartModem();
  int listenFd = -1, port = 0;
  int peer = Call(listenFd, port);
  ASSERT_GE(peer, 0);
  // The close follows the bytes at once, so the modem learns of both nearly together. It has to
  // hand over the data before it reports the lost carrier, and the search below checks that
  // nothing comes between them.
  net_peer::WriteAll(peer, "goodbye");
  close(peer);
  std::string got = ReceiveUntil("NO CARRIER\r\n", 20);
  EXPECT_NE(got.find("goodbye\r\nNO CARRIER\r\n"), std::string::npos) << got;
  EXPECT_TRUE(WaitForMsr(kDcd, false));
  EXPECT_NE(Command("AT").find("OK"), std::string::npos);
  close(listenFd);
}

TEST_F(ModemTest, DtrDropHangsUp) {
  StartModem();
  int listenFd = -1, port = 0;
  int peer = Call(listenFd, port);
  ASSERT_GE(peer, 0);
  SetDtr(false);
  bool closed = false;
  // There is no text to look for here; the read is used to learn through `closed` that the
  // connection ended.
  ReadFor(peer, 20, "", &closed);
  EXPECT_TRUE(closed) << "the remote sees the hang-up";
  EXPECT_TRUE(WaitForMsr(kDcd, false));
  SetDtr(true);
  EXPECT_NE(ReceiveUntil("NO CARRIER\r\n", 20).find("NO CARRIER"), std::string::npos);
  EXPECT_NE(Command("AT").find("OK"), std::string::npos);
  close(peer);

  // With &D0 the modem ignores DTR.
  EXPECT_NE(Command("AT&D0").find("OK"), std::string::npos);
  // The listening socket is still open, so the second call can use the same port.
  peer = DialPeer(listenFd, port);
  SetDtr(false);
  // False is the wanted result: the carrier has not dropped within 0.2 s of DTR going off.
  EXPECT_FALSE(WaitForMsr(kDcd, false, 0.2)) << "the carrier stays";
  SetDtr(true);
  close(peer);
  close(listenFd);
}

TEST_F(ModemTest, EscapeNeedsTheGuardTimeAndAtoGoesBackOnline) {
  StartModem();
  // S12 counts fiftieths of a second: 10 / 50 = 0.2 s. The factory value of 50 would make the
  // guard time a full second, longer than the pauses below.
  EXPECT_NE(Command("ATS12=10").find("OK"), std::string::npos);  // 0.2 s
  int listenFd = -1, port = 0;
  int peer = Call(listenFd, port);
  ASSERT_GE(peer, 0);
  Send("a+++b");  // no guard time around it: plain data
  EXPECT_NE(ReadFor(peer, 20, "a+++b").find("a+++b"), std::string::npos);
  // Twice the guard time of silence before the escape. The silence after it comes from sending
  // nothing while waiting for OK.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  Send("+++");
  EXPECT_NE(ReceiveUntil("OK\r\n", 20).find("OK"), std::string::npos);
  EXPECT_TRUE(Msr() & kDcd) << "still connected in command mode";
  net_peer::WriteAll(peer, "held");
  std::string meanwhile = ReceiveUntil("held", 0.2);
  EXPECT_EQ(meanwhile.find("held"), std::string::npos) << "nothing from the line in command mode";
  // What came in earlier is put in front, so no byte is lost from the comparison. The held data
  // must follow directly after CONNECT, not before it.
  std::string back = meanwhile + Command("ATO", "held");
  EXPECT_NE(back.find("CONNECT 9600\r\nheld"), std::string::npos) << back;
  // ATO put the modem back online, so a second escape with its own pause is needed before ATH can
  // be read as a command.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  Send("+++");
  EXPECT_NE(ReceiveUntil("OK\r\n", 20).find("OK"), std::string::npos);
  EXPECT_NE(Command("ATH").find("OK"), std::string::npos);
  bool closed = false;
  ReadFor(peer, 20, "", &closed);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(WaitForMsr(kDcd, false));
  close(peer);
  close(listenFd);
}

TEST_F(ModemTest, IncomingCallRingsAndIsAnswered) {
  Settings s = ModemSettings();
  // A port number on which nobody listens, so the modem can open it for itself.
  s.modemListen = net_peer::ClosedPort();
  // Without telnet the bytes cross as they are, with no negotiation between them.
  s.modemTelnet = false;
  StartModem(s);
  int caller = net_peer::ConnectLocal(s.modemListen);
  ASSERT_GE(caller, 0);
  EXPECT_NE(ReceiveUntil("RING\r\n", 20).find("RING"), std::string::npos);
  EXPECT_TRUE(WaitForMsr(kRi, true));
  // S1 counts the rings, here one so far.
  EXPECT_NE(Command("ATS1?", "OK\r\n").find("001"), std::string::npos);
  EXPECT_NE(Command("ATA", "CONNECT 9600\r\n").find("CONNECT 9600"), std::string::npos);
  // Answering ends the ringing, so the bit has to be off by the time CONNECT has been received.
  EXPECT_FALSE(Msr() & kRi);
  EXPECT_TRUE(WaitForMsr(kDcd, true));
  net_peer::WriteAll(caller, "caller here");
  EXPECT_NE(ReceiveUntil("caller here", 20).find("caller here"), std::string::npos);
  Send("answered");
  EXPECT_NE(ReadFor(caller, 20, "answered").find("answered"), std::string::npos);

  // A second caller meanwhile finds the line busy.
  int second = net_peer::ConnectLocal(s.modemListen);
  bool closed = false;
  ReadFor(second, 20, "", &closed);
  EXPECT_TRUE(closed);
  close(second);
  close(caller);
  EXPECT_NE(ReceiveUntil("NO CARRIER\r\n", 20).find("NO CARRIER"), std::string::npos);
}

TEST_F(ModemTest, AutoAnswerTakesTheCallAtTheFirstRing) {
  Settings s = ModemSettings();
  s.modemListen = net_peer::ClosedPort();
  StartModem(s);
  // S0 is the number of rings after which the modem answers by itself. With 1, CONNECT must follow
  // directly after the first RING.
  EXPECT_NE(Command("ATS0=1").find("OK"), std::string::npos);
  int caller = net_peer::ConnectLocal(s.modemListen);
  std::string got = ReceiveUntil("CONNECT 9600\r\n", 20);
  EXPECT_NE(got.find("RING\r\n\r\nCONNECT 9600"), std::string::npos) << got;
  // We answered with telnet: our side offers to echo and to go binary.
  net_peer::TelnetEnd end(caller, false);
  // The wait itself drives the caller's telnet end: nothing else in this test calls Pump.
  WaitUntil(
      [&] {
        end.Pump(0.02);
        return end.remoteBinary && end.remoteSga;
      },
      5);
  EXPECT_TRUE(end.remoteBinary);
  EXPECT_TRUE(end.remoteSga);
}

TEST_F(ModemTest, CallerThatHangsUpWhileRingingStopsTheRinging) {
  Settings s = ModemSettings();
  s.modemListen = net_peer::ClosedPort();
  StartModem(s);
  int caller = net_peer::ConnectLocal(s.modemListen);
  EXPECT_NE(ReceiveUntil("RING\r\n", 20).find("RING"), std::string::npos);
  close(caller);
  // The modem notices the closed connection only after a while, so the ring count is asked for
  // again and again until it is back at 000.
  EXPECT_TRUE(WaitUntil([&] { return Command("ATS1?").find("000") != std::string::npos; }, 20));
  // With the caller gone there is nothing to answer.
  EXPECT_NE(Command("ATA", "NO CARRIER\r\n").find("NO CARRIER"), std::string::npos);
}

// With &K4, the factory setting, the terminal's XOFF and XON hold and
// release what the modem gives it (a telnet board does not act on XOFF), and
// never reach the line.
TEST_F(ModemTest, XonXoffFlowControlHoldsTheTerminalsBytes) {
  Settings s = ModemSettings();
  s.modemTelnet = false;
  StartModem(s);
  EXPECT_NE(Command("AT&F").find("OK"), std::string::npos);
  int listenFd = -1, port = 0;
  int peer = Call(listenFd, port);
  ASSERT_GE(peer, 0);
  Send("a\x13");
  // The XOFF has to reach the modem before the peer sends its block, or the first bytes would get
  // through to the terminal.
  ASSERT_TRUE(Drain());
  // Exactly "a": the XOFF behind it was taken out of the data.
  EXPECT_EQ(ReadFor(peer, 20, "a"), "a");
  std::string block(32768, 'x');
  ASSERT_TRUE(net_peer::WriteAll(peer, block));
  EXPECT_EQ(ReceiveCount(1, 0.5), "");  // held
  // The XON (0x11) releases the block, which must then arrive complete and in order. The "b"
  // before it shows that XOFF did not stop the other direction.
  Send("b\x11");
  EXPECT_EQ(ReceiveCount(block.size(), 20), block);
  EXPECT_EQ(ReadFor(peer, 20, "b"), "b");
  close(peer);
  close(listenFd);
}

// A board that stops reading leaves what the terminal sent it on the way:
// in the modem, on the line and in the UART. When the call drops, all of
// that goes with it instead of reaching the command line to be echoed.
TEST_F(ModemTest, WhatWasOnItsWayToACallThatDropsGoesWithIt) {
  Settings s = ModemSettings();
  s.modemTelnet = false;
  StartModem(s);
  int listenFd = -1, port = 0;
  int peer = Call(listenFd, port);
  ASSERT_GE(peer, 0);
  int small = 1024;
  setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  Send(std::string(8 << 20, 'x'));
  // Until nothing more goes out.
  size_t left = Unsent();
  auto stuck = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (Unsent() != left) {
          left = Unsent();
          stuck = std::chrono::steady_clock::now();
        }
        return left > 0 &&
               std::chrono::steady_clock::now() - stuck > std::chrono::milliseconds(500);
      },
      60));
  DropUnsent();  // the terminal's own buffer: it empties that itself
  close(peer);
  ASSERT_NE(ReceiveUntil("NO CARRIER\r\n", 20).find("NO CARRIER"), std::string::npos);
  // At most the one byte that was crossing the UART's wire is echoed.
  EXPECT_LE(ReceiveCount(2, 1.0).size(), 1u);
  EXPECT_EQ(Command("AT"), "AT\r\r\nOK\r\n");
  close(listenFd);
}

// Without it (&K0) and with RTS/CTS (&K3) XON and XOFF are data like any
// other: they go down the line and hold nothing.
TEST_F(ModemTest, XonXoffGoDownTheLineWithoutXonXoffFlowControl) {
  Settings s = ModemSettings();
  s.modemTelnet = false;
  StartModem(s);
  for (const char* flow : {"AT&K0", "AT&K3"}) {
    SCOPED_TRACE(flow);
    EXPECT_NE(Command(flow).find("OK"), std::string::npos);
    int listenFd = -1, port = 0;
    int peer = Call(listenFd, port);
    ASSERT_GE(peer, 0);
    // The hex escape ends before the z, which is no hex digit, so three bytes are sent: a, XOFF
    // and z. No XON follows; if the modem acted on the XOFF, the peer's text below would never
    // arrive.
    Send("a\x13z");
    ASSERT_TRUE(Drain());
    EXPECT_EQ(ReadFor(peer, 20, "z"), "a\x13z");
    ASSERT_TRUE(net_peer::WriteAll(peer, "still coming"));
    EXPECT_EQ(ReceiveUntil("still coming", 20), "still coming");
    close(peer);
    // The next round starts with an AT command, so the call has to be over first.
    EXPECT_NE(ReceiveUntil("NO CARRIER\r\n", 20).find("NO CARRIER"), std::string::npos);
    close(listenFd);
  }
}

// The connect rate is the DTE rate up to 9600; bytes cross no faster than
// the slower of the two.
TEST_F(ModemTest, PacedLineRunsNoFasterThanTheConnectRate) {
  Settings s = ModemSettings();
  s.modemPace = true;
  s.modemTelnet = false;
  Start(s);
  struct Case {
    uint16_t divisor;
    std::string connect;
    size_t bytes;  // half a second's worth at the connect rate
  };
  // 115200 / 48 = 2400 bits/s, or 240 bytes a second at 10 bits each, so 120 bytes take half a
  // second. Divisor 6 gives a DTE rate of 19200, but the connect rate stops at 9600: 960 bytes a
  // second, so 480 bytes.
  for (const Case& c : {Case{48, "CONNECT 2400", 120}, Case{6, "CONNECT 9600", 480}}) {
    Open(1, c.divisor);
    int port = 0;
    int listenFd = net_peer::ListenLocal(port);
    std::string answer = Command("ATDT127.0.0.1:" + std::to_string(port), c.connect + "\r\n");
    ASSERT_NE(answer.find(c.connect), std::string::npos) << answer;
    int peer = net_peer::Accept(listenFd, 20);
    // The clock starts before the first byte is written, so the measured time covers the whole
    // transfer.
    auto start = std::chrono::steady_clock::now();
    net_peer::WriteAll(peer, std::string(c.bytes, 'p'));
    std::string got = ReceiveUntil(std::string(c.bytes, 'p'), 10);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(got.size(), c.bytes);
    // Only a lower limit, a little under the half second: a busy machine can make the transfer
    // slower, but not faster than the pacing allows.
    EXPECT_GE(seconds, 0.45) << c.connect;
    close(peer);
    EXPECT_NE(ReceiveUntil("NO CARRIER\r\n", 20).find("NO CARRIER"), std::string::npos);
    close(listenFd);
  }
}
}  // namespace
