// The UART's line format and speed in termios terms.
#include "platform/serialport/termios_line.h"

#include <gtest/gtest.h>

namespace {
// Checks on plain values, with no port opened, that an LCR byte and a baud divisor turn into the
// matching termios flags and speed constant.
TEST(TermiosLineTest, LcrBecomesTheLineFormat) {
  struct Case {
    uint8_t lcr;
    tcflag_t flags;
  };
  const tcflag_t kMask = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR;
  // In 0x1A the low bits 10 mean 7 data bits, bit 2 is off for one stop bit, and bits 3 and 4 give
  // even parity: CS7 | PARENB.
  for (Case c : {Case{0x03, CS8}, Case{0x1A, CS7 | PARENB},
                 Case{0x3F, CS8 | CSTOPB | PARENB | CMSPAR}, Case{0x0A, CS7 | PARENB | PARODD},
                 Case{0x2B, CS8 | PARENB | PARODD | CMSPAR}, Case{0x04, CS5 | CSTOPB}}) {
    termios t{};
    // Set beforehand so that the check below proves SetRawLine clears them.
    t.c_cflag = HUPCL | CRTSCTS;
    SetRawLine(t, 9600, c.lcr);
    EXPECT_EQ(t.c_cflag & kMask, c.flags) << int(c.lcr);
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_FALSE(t.c_cflag & (HUPCL | CRTSCTS)) << "the terminal does its own modem control";
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF)) << "flow control bytes pass";
  }
}

TEST(TermiosLineTest, DivisorsBecomeTheNearestStandardSpeed) {
  struct Case {
    int divisor;
    speed_t speed;
  };
  // Divisor 8 gives 14400, midway between 9600 and 19200, and must go to the higher.
  for (Case c :
       {Case{384, B300}, Case{96, B1200}, Case{48, B2400}, Case{12, B9600}, Case{8, B19200},
        Case{6, B19200}, Case{7, B19200}, Case{3, B38400}, Case{1, B115200}}) {
    EXPECT_EQ(NearestSpeed(115200.0 / c.divisor), c.speed) << c.divisor;
  }
}
}  // namespace
