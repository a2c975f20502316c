/*
 * Routes port accesses to devices through a table with one slot per eight ports, and ends each
 * byte access with an interrupt boundary. A port without a device reads FFh and ignores writes.
 */
#include "platform/ports.h"

#include <array>

#include "platform/machine/interrupts_internal.h"
#include "platform/machine/port_bus.h"

namespace {
struct Device {
  uint16_t first = 0, count = 0;
  PortReader reader = nullptr;
  PortWriter writer = nullptr;
};

struct Bus {
  std::array<Device, 8192> blocks{};  // by port / 8
};
Bus g;

const Device* DeviceAt(uint16_t port) {
  const Device& d = g.blocks[port >> 3];
  // The cast lets one comparison check both ends: with first 3F9h, port 3F8h gives FFFFh, which is
  // not below count.
  return d.reader && static_cast<uint16_t>(port - d.first) < d.count ? &d : nullptr;
}
}  // namespace

void ConnectPorts(uint16_t first, uint16_t count, PortReader reader, PortWriter writer) {
  // Replaces what the slot held, so a block of eight ports has one device at most.
  g.blocks[first >> 3] = {first, count, reader, writer};
}

void DisconnectAllPorts() {
  g.blocks.fill({});
}

// Every access by the program is a boundary: an interrupt it raises is taken
// right after it.
uint8_t InPortByte(uint16_t port) {
  const Device* d = DeviceAt(port);
  uint8_t value = d ? d->reader(port) : 0xFF;
  InterruptBoundary();
  return value;
}

void OutPortByte(uint16_t port, uint8_t value) {
  if (const Device* d = DeviceAt(port)) d->writer(port, value);
  InterruptBoundary();
}

void OutPortWord(uint16_t port, uint16_t value) {
  OutPortByte(port, value & 0xFF);
  OutPortByte(static_cast<uint16_t>(port + 1), value >> 8);
}
