// Internal: the serial hardware behind the ports: four virtual UARTs (COM1
// at 3F8h, COM2 2F8h, COM3 3E8h, COM4 2E8h; IRQ 4, 3, 4, 3), the master 8259
// at 20h/21h, and the COM backends on the far side of each UART.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/serialport/com_backend.h"
#include "platform/settings.h"

// The backend for a "comN" setting (com 0..3); nullptr: no UART there.
using ComBackendMaker =
    std::function<std::unique_ptr<ComBackend>(const std::string& setting, int com)>;

// Who moves bytes between the backends and the UARTs' queues.
enum class LineService {
  kOwnThread,     // a line thread of its own, in real time
  kProgramPolls,  // the program's polls, in virtual time (headless)
};

// Builds the UARTs and backends from the settings and connects the ports.
void SerialHardwareStart(const Settings& settings, LineService service,
                         const ComBackendMaker& maker);
void SerialHardwareStop();
// kProgramPolls: moves what is due between the backends and the UARTs.
void SerialHardwareService();
// kProgramPolls: one step of COMn's (1-4) backend now, after its peer changed.
void SerialHardwarePump(int com);

// Around a program run through the command interpreter: the UARTs stop
// taking bytes and each open port is offered as "COMn=<path>".
std::vector<std::string> SerialLendPorts();
void SerialReturnPorts();
