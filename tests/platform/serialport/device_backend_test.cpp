// A COM port on a real terminal device: a pseudo-terminal pair made with
// openpty, and one made by socat.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/child_process.h"
#include "support/net_peer.h"
#include "support/real_machine_fixture.h"
#include "support/serial_test_driver.h"
#include "support/skip.h"

namespace {
using namespace test_serial;

constexpr uint8_t kCts = 0x10, kDsr = 0x20, kDcd = 0x80;

class DeviceBackendTest : public RealMachineTest {
 protected:
  void StartOn(const std::string& device) {
    Settings s = ModemSettings();
    s.com[0] = device;
    Start(s);
  }
  // Waits until the device's termios show the speed and the flag bits.
  bool WaitForTermios(int fd, speed_t speed, tcflag_t mask, tcflag_t flags) {
    return WaitUntil(
        [&] {
          termios t{};
          return tcgetattr(fd, &t) == 0 && cfgetospeed(&t) == speed && (t.c_cflag & mask) == flags;
        },
        5);
  }
};

TEST_F(DeviceBackendTest, PseudoTerminalTakesSpeedFormatAndBytes) {
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  fcntl(master, F_SETFL, O_NONBLOCK);
  StartOn(name);
  // A pseudo-terminal keeps the speed, the stop bits and the kind of parity
  // (Linux forces 8 bits without parity on it: SetRawLine's own test checks
  // those).
  Open(1, 48, 0x0F);  // 2400 bits/s, 8 data bits, odd parity, 2 stop bits
  const tcflag_t kKept = CSTOPB | PARODD | CMSPAR;
  EXPECT_TRUE(WaitForTermios(slave, B2400, kKept, CSTOPB | PARODD));
  SetDivisor(0x3F8, 6);      // 19200 exactly
  OutPortByte(0x3FB, 0x3B);  // 8 data bits, 1 stop bit, space parity
  EXPECT_TRUE(WaitForTermios(slave, B19200, kKept, CMSPAR));
  SetDivisor(0x3F8, 7);  // 16457 bits/s: the nearest standard speed
  OutPortByte(0x3FB, 0x03);
  EXPECT_TRUE(WaitForTermios(slave, B19200, kKept, 0));

  EXPECT_EQ(Msr() & 0xF0, kCts | kDsr | kDcd) << "no modem control: CTS, DSR and DCD on";
  ASSERT_EQ(write(master, "from the line", 13), 13);
  EXPECT_EQ(ReceiveUntil("from the line", 20), "from the line");
  Send(std::string("to the line\xff\x00", 13));
  EXPECT_EQ(ReadFd(master, 13), std::string("to the line\xff\x00", 13));

  // The far end goes away: carrier and DSR drop, the port stays usable.
  close(master);
  EXPECT_TRUE(WaitUntil([] { return (Msr() & (kDcd | kDsr)) == 0; }, 20));
  Send("into the void");
  EXPECT_TRUE(WaitUntil([] { return InPortByte(0x3F9) == 0x01; }, 20))
      << "the bytes went and the handler turned the transmit interrupt off again";
  close(slave);
}

TEST_F(DeviceBackendTest, SocatPseudoTerminalsCarryBytesBothWays) {
  if (!child::OnPath("socat")) SKIP_OR_FAIL_UNDER_CI() << "socat is not installed";
  std::string a = root_ + "/ttyA", b = root_ + "/ttyB";
  pid_t socat = child::Spawn({"socat", "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
  // The machine is not started yet: a plain wait.
  for (int i = 0; i < 1000 && !(std::filesystem::exists(a) && std::filesystem::exists(b)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(std::filesystem::exists(a) && std::filesystem::exists(b));
  StartOn(a);
  Open(1, 1, 0x07);  // 115200 bits/s, 8 data bits, 2 stop bits
  int device = open(a.c_str(), O_RDWR | O_NOCTTY);
  EXPECT_TRUE(WaitForTermios(device, B115200, CSTOPB | PARENB, CSTOPB));
  int far = open(b.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(far, 0);
  std::string down(3000, '\0');
  for (size_t i = 0; i < down.size(); ++i) down[i] = static_cast<char>(i * 31);
  ASSERT_EQ(write(far, down.data(), down.size()), ssize_t(down.size()));
  EXPECT_TRUE(ReceiveCount(down.size(), 10) == down);
  Send("up the socat line");
  EXPECT_EQ(ReadFd(far, 17), "up the socat line");
  close(far);
  close(device);
  child::Stop(socat);
}

TEST_F(DeviceBackendTest, MissingDeviceMeansNoUart) {
  StartOn(root_ + "/no-such-tty");
  OutPortByte(0x3F9, 0);
  EXPECT_EQ(InPortByte(0x3F9), 0xFF);
  EXPECT_EQ(InPortByte(0x3FD), 0xFF);
}

TEST_F(DeviceBackendTest, PlainFileIsNoSerialDevice) {
  std::string file = root_ + "/not-a-tty";
  FILE* f = fopen(file.c_str(), "w");
  fclose(f);
  StartOn(file);
  EXPECT_EQ(InPortByte(0x3F9), 0xFF);
}
}  // namespace
