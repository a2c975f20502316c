#include "platform/ports.h"

#include "platform/serialport/serial_hardware.h"
#include "platform/video.h"

namespace {
// COM1..COM4 bases in port-table order.
constexpr uint16_t kUartBases[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

int UartAt(uint16_t port, int& reg) {
  for (int com = 0; com < 4; ++com)
    if (port >= kUartBases[com] && port < kUartBases[com] + 8) {
      reg = port - kUartBases[com];
      return com;
    }
  return -1;
}

bool IsCrtc(uint16_t port) { return (port & 0xFFF0) == 0x3D0 || (port & 0xFFF0) == 0x3B0; }
}  // namespace

uint8_t InPortByte(uint16_t port) {
  int reg = 0;
  int com = UartAt(port, reg);
  if (com >= 0) return UartRead(com, reg);
  if (port == 0x20 || port == 0x21) return PicRead(port);
  if (IsCrtc(port)) {
    if ((port & 0xF) == 0x4) return CrtcReadIndex();
    if ((port & 0xF) == 0x5) return CrtcReadData();
  }
  return 0xFF;
}

void OutPortByte(uint16_t port, uint8_t value) {
  int reg = 0;
  int com = UartAt(port, reg);
  if (com >= 0) {
    UartWrite(com, reg, value);
  } else if (port == 0x20 || port == 0x21) {
    PicWrite(port, value);
  } else if (IsCrtc(port)) {
    if ((port & 0xF) == 0x4) CrtcWriteIndex(value);
    if ((port & 0xF) == 0x5) CrtcWriteData(value);
  }
}

void OutPortWord(uint16_t port, uint16_t value) {
  OutPortByte(port, value & 0xFF);
  OutPortByte(static_cast<uint16_t>(port + 1), value >> 8);
}
