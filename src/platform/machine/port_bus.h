// Internal: the devices behind the I/O ports. A device connects a range of
// ports at reset; InPortByte and OutPortByte reach it through a table.
#pragma once
#include <cstdint>

using PortReader = uint8_t (*)(uint16_t port);
using PortWriter = void (*)(uint16_t port, uint8_t value);

// The range must lie within one aligned block of eight ports.
void ConnectPorts(uint16_t first, uint16_t count, PortReader reader, PortWriter writer);
void DisconnectAllPorts();
