// The COM port lent to an outside program: a device as itself, anything
// else through a bridged pseudo-terminal; lrzsz moves a file through the
// virtual modem and telnet to an rz/sz on the far side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>

#include <fstream>
#include <random>
#include <sstream>

#include "platform/serialport/serial_hardware.h"
#include "support/child_process.h"
#include "support/net_peer.h"
#include "support/real_machine_fixture.h"
#include "support/serial_test_driver.h"
#include "support/skip.h"

namespace {
using namespace test_serial;

class PtyBridgeTest : public RealMachineTest {
 protected:
  // COM1 over a TCP cable to a peer on 127.0.0.1, connected (DTR on) and
  // with carrier.
  void ConnectCable(int& listenFd, int& peer) {
    int port = 0;
    listenFd = net_peer::ListenLocal(port);
    Settings s = ModemSettings();
    s.com[0] = "tcp:127.0.0.1:" + std::to_string(port);
    Start(s);
    Open(1, 1);  // DTR on: the cable connects
    peer = net_peer::Accept(listenFd, 20);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(WaitUntil([] { return Msr() & 0x80; }, 20));
  }
  // A call through COM1's virtual modem to a peer on 127.0.0.1.
  void CallThroughTheModem(const Settings& s, int& listenFd, int& peer) {
    int port = 0;
    listenFd = net_peer::ListenLocal(port);
    Start(s);
    Open(1, 1);
    Send("ATDT127.0.0.1:" + std::to_string(port) + "\r");
    ASSERT_NE(ReceiveUntil("CONNECT", 20).find("CONNECT"), std::string::npos);
    peer = net_peer::Accept(listenFd, 20);
    ASSERT_GE(peer, 0);
  }
  // The path of COMn in the lent environment, "" when it is not offered.
  static std::string PathOf(const std::vector<std::string>& environment, int com) {
    std::string prefix = "COM" + std::to_string(com) + "=";
    for (const std::string& entry : environment)
      if (entry.rfind(prefix, 0) == 0) return entry.substr(prefix.size());
    return "";
  }
  // The descriptor of COMn_<what> in the lent environment, -1 when none.
  static int DescriptorOf(const std::vector<std::string>& environment, int com,
                          const std::string& what = "SOCKET") {
    std::string prefix = "COM" + std::to_string(com) + "_" + what + "=";
    for (const std::string& entry : environment)
      if (entry.rfind(prefix, 0) == 0) return std::stoi(entry.substr(prefix.size()));
    return -1;
  }
  // Claims (C) or releases (R) the lent COM1's socket as gsz does.
  static void Control(const std::vector<std::string>& environment, char word) {
    int control = DescriptorOf(environment, 1, "SOCKET_CONTROL");
    ASSERT_GE(control, 0);
    ASSERT_EQ(write(control, &word, 1), 1);
  }
  // Bytes waiting to be read on a descriptor.
  static int Waiting(int fd) {
    int n = -1;
    return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
  }
  static int OpenRaw(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    return fd;
  }
  static std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(PtyBridgeTest, TcpCableIsBridgedAndUnreadBytesStayForTheTerminal) {
  int listenFd = -1, peer = -1;
  ASSERT_NO_FATAL_FAILURE(ConnectCable(listenFd, peer));

  std::vector<std::string> environment = SerialLendPorts();
  std::string path = PathOf(environment, 1);
  ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
  int program = OpenRaw(path);
  net_peer::WriteAll(peer, "to the program");
  EXPECT_EQ(ReadFd(program, 14), "to the program");
  ASSERT_EQ(write(program, "from the program", 16), 16);
  EXPECT_EQ(net_peer::ReadFor(peer, 20, "from the program"), "from the program");
  net_peer::WriteAll(peer, "left for the terminal");
  EXPECT_EQ(ReceiveCount(1, 0.2), "") << "the UART takes no bytes while the program has the port";
  close(program);
  SerialReturnPorts();
  EXPECT_EQ(ReceiveUntil("left for the terminal", 20), "left for the terminal");
  Send("terminal again");
  EXPECT_TRUE(Drain());
  EXPECT_EQ(net_peer::ReadFor(peer, 20, "terminal again"), "terminal again");
  close(peer);
  close(listenFd);
}

// The bytes of a program that has the port pass the modem unchanged, XON
// and XOFF too, and the terminal's XOFF from before holds nothing back.
TEST_F(PtyBridgeTest, XonAndXoffAreTheProgramsDataBothWays) {
  Settings s = ModemSettings();
  s.modemTelnet = false;
  int listenFd = -1, peer = -1;
  ASSERT_NO_FATAL_FAILURE(CallThroughTheModem(s, listenFd, peer));
  Send("\x13");  // held: &K4 is the factory setting
  ASSERT_TRUE(Drain());
  std::string path = PathOf(SerialLendPorts(), 1);
  int program = OpenRaw(path);
  const std::string up("\x11up\x13", 4), down(
                                             "\x13"
                                             "down"
                                             "\x11",
                                             6);
  ASSERT_EQ(write(program, up.data(), up.size()), ssize_t(up.size()));
  EXPECT_EQ(net_peer::ReadFor(peer, 20, up), up);
  net_peer::WriteAll(peer, down);
  EXPECT_EQ(ReadFd(program, down.size()), down);
  close(program);
  SerialReturnPorts();
  close(peer);
  close(listenFd);
}

// A dropped call hangs the program's line up, as a serial port's does, so
// that a transfer program ends at once instead of waiting out its retries.
TEST_F(PtyBridgeTest, DroppedCallHangsTheProgramsLineUp) {
  int listenFd = -1, peer = -1;
  ASSERT_NO_FATAL_FAILURE(CallThroughTheModem(ModemSettings(), listenFd, peer));
  std::vector<std::string> environment = SerialLendPorts();
  int program = OpenRaw(PathOf(environment, 1));
  net_peer::WriteAll(peer, "last words");
  EXPECT_EQ(ReadFd(program, 10), "last words");
  close(peer);
  bool hungUp = WaitUntil(
      [&] {
        char c;
        ssize_t n = read(program, &c, 1);
        return n == 0 || (n < 0 && errno == EIO);
      },
      20);
  EXPECT_TRUE(hungUp) << "the program's reads still wait";
  close(program);
  SerialReturnPorts();
  // What came for the dead line is gone with it; the terminal's modem is
  // back in command mode.
  Send("AT\r");
  std::string answer = ReceiveUntil("OK", 20);
  EXPECT_NE(answer.find("OK"), std::string::npos);
  EXPECT_EQ(answer.find("last words"), std::string::npos);
  close(listenFd);
}

// A program that claims the bridge's socket has the line there until it
// releases it: what was on its way to the program on the old side comes
// first on the new one, in order, and nothing is lost at the end.
TEST_F(PtyBridgeTest, AClaimedSocketCarriesTheLineUntilItIsReleased) {
  int listenFd = -1, peer = -1;
  ASSERT_NO_FATAL_FAILURE(ConnectCable(listenFd, peer));

  std::vector<std::string> environment = SerialLendPorts();
  int line = DescriptorOf(environment, 1);
  ASSERT_GE(line, 0);
  int pty = OpenRaw(PathOf(environment, 1));
  net_peer::WriteAll(peer, "held by the pty, ");
  ASSERT_TRUE(WaitUntil([&] { return Waiting(pty) == 17; }, 20)) << Waiting(pty);
  Control(environment, 'C');
  net_peer::WriteAll(peer, "then the socket");
  EXPECT_EQ(ReadFd(line, 32), "held by the pty, then the socket");
  ASSERT_EQ(write(line, "from the program", 16), 16);
  EXPECT_EQ(net_peer::ReadFor(peer, 20, "from the program"), "from the program");
  EXPECT_EQ(Waiting(pty), 0) << "nothing goes to the pty meanwhile";

  // The program's last words and what it left unread change sides too.
  net_peer::WriteAll(peer, "unread, ");
  ASSERT_TRUE(WaitUntil([&] { return Waiting(line) == 8; }, 20));
  ASSERT_EQ(write(line, "last", 4), 4);
  Control(environment, 'R');
  EXPECT_EQ(net_peer::ReadFor(peer, 20, "last"), "last");
  net_peer::WriteAll(peer, "then the pty");
  EXPECT_EQ(ReadFd(pty, 20), "unread, then the pty");

  net_peer::WriteAll(peer, "left for the terminal");
  ASSERT_TRUE(WaitUntil([&] { return Waiting(pty) == 21; }, 20));
  close(pty);
  SerialReturnPorts();
  EXPECT_EQ(ReceiveUntil("left for the terminal", 20), "left for the terminal");
  close(peer);
  close(listenFd);
}

TEST_F(PtyBridgeTest, WhatAClaimedSocketLeftUnreadIsTheTerminalsAgain) {
  int listenFd = -1, peer = -1;
  ASSERT_NO_FATAL_FAILURE(ConnectCable(listenFd, peer));
  std::vector<std::string> environment = SerialLendPorts();
  int line = DescriptorOf(environment, 1);
  Control(environment, 'C');
  net_peer::WriteAll(peer, "left for the terminal");
  ASSERT_TRUE(WaitUntil([&] { return Waiting(line) == 21; }, 20));
  SerialReturnPorts();  // the program ended without giving the line back
  EXPECT_EQ(ReceiveUntil("left for the terminal", 20), "left for the terminal");
  close(peer);
  close(listenFd);
}

TEST_F(PtyBridgeTest, ADroppedCallEndsTheClaimedSocketsInput) {
  int listenFd = -1, peer = -1;
  ASSERT_NO_FATAL_FAILURE(CallThroughTheModem(ModemSettings(), listenFd, peer));
  std::vector<std::string> environment = SerialLendPorts();
  int line = DescriptorOf(environment, 1);
  ASSERT_GE(line, 0);
  Control(environment, 'C');
  net_peer::WriteAll(peer, "last words");
  EXPECT_EQ(ReadFd(line, 10), "last words");
  close(peer);
  bool ended = WaitUntil(
      [&] {
        char c;
        return recv(line, &c, 1, MSG_DONTWAIT) == 0;
      },
      20);
  EXPECT_TRUE(ended) << "the program's reads still wait";
  EXPECT_LT(send(line, "x", 1, MSG_NOSIGNAL), 0) << "a hung-up line takes nothing";
  SerialReturnPorts();
  close(listenFd);
}

TEST_F(PtyBridgeTest, DeviceIsOfferedAsItselfAndNoneIsNotOffered) {
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  Settings s = ModemSettings();
  s.com = {name, "none", "modem", "none"};
  Start(s);
  std::vector<std::string> environment = SerialLendPorts();
  EXPECT_EQ(PathOf(environment, 1), name);
  EXPECT_EQ(PathOf(environment, 2), "");
  EXPECT_EQ(PathOf(environment, 3).rfind("/dev/pts/", 0), 0u);
  EXPECT_EQ(DescriptorOf(environment, 1), -1) << "a device is offered as itself only";
  EXPECT_GE(DescriptorOf(environment, 3), 0);
  EXPECT_GE(DescriptorOf(environment, 3, "SOCKET_CONTROL"), 0);
  // The program talks to the device directly.
  int program = OpenRaw(name);
  ASSERT_EQ(write(master, "direct", 6), 6);
  EXPECT_EQ(ReadFd(program, 6), "direct");
  close(program);
  SerialReturnPorts();
  close(master);
  close(slave);
}

// lrzsz on the lent port here against an lrzsz on the far side of a call.
class TransferTest : public PtyBridgeTest {
 protected:
  void SetUp() override {
    PtyBridgeTest::SetUp();
    if (!child::OnPath("sz") || !child::OnPath("rz"))
      SKIP_OR_FAIL_UNDER_CI() << "lrzsz is not installed";
    if (!child::OnPath("socat")) SKIP_OR_FAIL_UNDER_CI() << "socat is not installed";
    far_ = root_ + "/far";
    near_ = root_ + "/near";
    mkdir(far_.c_str(), 0755);
    mkdir(near_.c_str(), 0755);
  }
  void TearDown() override {
    child::Stop(socat_);
    PtyBridgeTest::TearDown();
  }
  // The far side as a plain TCP peer: socat runs `command` in the far
  // directory on each connection, without telnet or a terminal.
  void StartPlainFarSide(const std::string& command) {
    port_ = net_peer::ClosedPort();
    socat_ = child::ServeOnPort(port_, command, far_);
    ASSERT_GT(socat_, 0);
  }
  // A call through the unpaced virtual modem in its factory profile.
  void DialFarSide(bool telnet = true) {
    Settings s = ModemSettings();
    s.modemTelnet = telnet;
    Start(s);
    Open(1, 1);
    Send("ATZ\r");
    ASSERT_NE(ReceiveUntil("OK\r\n", 20).find("OK"), std::string::npos);
    Send("ATDT127.0.0.1:" + std::to_string(port_) + "\r");
    std::string answer = ReceiveUntil("CONNECT", 10);
    ASSERT_NE(answer.find("CONNECT"), std::string::npos) << answer;
  }
  // Runs an lrzsz program on the lent COM1 in the near directory; its exit
  // status.
  int RunNear(const std::vector<std::string>& argv) {
    std::vector<std::string> environment = SerialLendPorts();
    std::string path = PathOf(environment, 1);
    EXPECT_FALSE(path.empty());
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    pid_t pid = child::Spawn(argv, fd, fd, near_);
    close(fd);
    int status = child::Wait(pid, 120);
    SerialReturnPorts();
    return status;
  }
  std::string far_, near_;
  int port_ = 0;
  pid_t socat_ = -1;
};

// While a program has the port, XON and XOFF are its data both ways, even
// after the terminal has held the modem with XOFF (as it does before it runs
// a program): an XMODEM upload whose blocks are full of them goes through.
TEST_F(TransferTest, XmodemUploadOfXonAndXoffBytesGoesThrough) {
  std::string payload;
  std::mt19937 random(5);
  const char kBytes[] = {0x11, 0x13, 0x11, 0x13, 0x00, static_cast<char>(0xFF), 'A'};
  for (int i = 0; i < 40000; ++i) payload.push_back(kBytes[random() % sizeof kBytes]);
  std::ofstream(near_ + "/up.bin", std::ios::binary) << payload;
  StartPlainFarSide("rx -q up.bin");
  DialFarSide(false);
  Send("\x13");
  ASSERT_TRUE(Drain());
  EXPECT_EQ(RunNear({"sx", "-q", "up.bin"}), 0);
  // XMODEM fills the last block with ^Z.
  std::string got;
  WaitUntil(
      [&] {
        got = FileBytes(far_ + "/up.bin");
        return got.size() >= payload.size();
      },
      10);
  ASSERT_GE(got.size(), payload.size());
  EXPECT_TRUE(got.substr(0, payload.size()) == payload) << "the blocks arrived changed";
  EXPECT_EQ(got.substr(payload.size()), std::string(got.size() - payload.size(), '\x1A'));
}

// lrzsz through the modem, telnet and Debian's telnetd to an rz or sz on
// the far side, one megabyte each way.
class LrzszTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string missing = child::TelnetdMissing();
    if (!missing.empty()) SKIP_OR_FAIL_UNDER_CI() << missing;
    std::mt19937 random(11);
    payload_.resize(1 << 20);
    for (char& c : payload_) c = static_cast<char>(random());
  }
  // The far side: telnetd under socat running `command` in the far directory.
  void StartFarSide(const std::string& command) {
    std::string script = root_ + "/far.sh";
    std::ofstream(script) << "#!/bin/sh\ncd " << far_ << " && exec " << command << "\n";
    chmod(script.c_str(), 0755);
    port_ = net_peer::ClosedPort();
    socat_ = child::StartTelnetd(port_, script);
    ASSERT_GT(socat_, 0);
  }
  std::string payload_;
};

TEST_F(LrzszTest, SzOnTheFarSideSendsAMegabyteToRzHere) {
  std::ofstream(far_ + "/down.bin", std::ios::binary) << payload_;
  StartFarSide("sz -q down.bin");
  DialFarSide();
  EXPECT_EQ(RunNear({"rz", "-q", "-y"}), 0);
  EXPECT_TRUE(FileBytes(near_ + "/down.bin") == payload_);
}

TEST_F(LrzszTest, SzHereSendsAMegabyteToRzOnTheFarSide) {
  std::ofstream(near_ + "/up.bin", std::ios::binary) << payload_;
  StartFarSide("rz -q -y");
  DialFarSide();
  EXPECT_EQ(RunNear({"sz", "-q", "up.bin"}), 0);
  EXPECT_TRUE(WaitUntil([&] { return FileBytes(far_ + "/up.bin") == payload_; }, 10));
}
}  // namespace
