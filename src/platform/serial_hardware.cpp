// Placeholder until the virtual UARTs land: no UART on any port, and an
// interrupt controller that only keeps its mask.
#include "platform/serial_hardware.h"

#include <limits>

namespace {
uint8_t g_picMask = 0xB8;
}

uint8_t UartRead(int, int) { return 0xFF; }
void UartWrite(int, int, uint8_t) {}
uint8_t PicRead(uint16_t port) { return port == 0x21 ? g_picMask : 0; }
void PicWrite(uint16_t port, uint8_t value) {
  if (port == 0x21) g_picMask = value;
}
void SerialHardwareStart(bool) { g_picMask = 0xB8; }
void SerialHardwareStop() {}
void SerialHardwareService() {}
uint64_t SerialHardwareNextEvent() { return std::numeric_limits<uint64_t>::max(); }
std::vector<std::string> SerialLendPorts() { return {}; }
void SerialReturnPorts() {}
