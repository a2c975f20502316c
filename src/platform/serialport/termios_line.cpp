/*
 * Translates a UART's bit rate and line control byte into termios settings. Only the caller's
 * structure changes; applying it to a device is left to the caller.
 */
#include "platform/serialport/termios_line.h"

#include <algorithm>
#include <cmath>

namespace {
struct SpeedEntry {
  int value;
  speed_t code;
};
constexpr SpeedEntry kSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},     {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},
};
}  // namespace

speed_t NearestSpeed(double bitsPerSecond) {
  // Nearest by ratio; 14400 goes up to 19200.
  auto distance = [bitsPerSecond](const SpeedEntry& e) {
    // The floor of 1.0 avoids dividing by zero, so a rate of 0 gives B50. For 100, 110 (ratio 1.1)
    // beats 75 (1.33).
    return std::fabs(std::log(e.value / std::max(bitsPerSecond, 1.0)));
  };
  const SpeedEntry* best = &kSpeeds[0];
  for (const SpeedEntry& e : kSpeeds)
    if (distance(e) <= distance(*best)) best = &e;
  return best->code;
}

void SetRawLine(termios& t, double bitsPerSecond, uint8_t lcr) {
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  // Size and parity bits are cleared first because the code below only ORs them in. For example,
  // lcr 0x1B gives CS8, PARENB without PARODD, and one stop bit.
  t.c_cflag &= ~(HUPCL | CRTSCTS | CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= kSizes[lcr & 0x03];
  if (lcr & 0x04) t.c_cflag |= CSTOPB;
  if (lcr & 0x08) {
    t.c_cflag |= PARENB;
    // LCR bits 4 (even) and 5 (stick): odd 0x08, even 0x18, mark 0x28, space 0x38.
    if (!(lcr & 0x10)) t.c_cflag |= PARODD;
    if (lcr & 0x20) t.c_cflag |= CMSPAR;
  }
  t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
  // A blocking read returns as soon as one byte is there, with no timeout.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  speed_t speed = NearestSpeed(bitsPerSecond);
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
}
