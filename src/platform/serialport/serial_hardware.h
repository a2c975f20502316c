// Internal: the serial hardware behind the ports. The virtual UARTs (COM1 at
// 3F8h, COM2 2F8h, COM3 3E8h, COM4 2E8h; IRQ 4, 3, 4, 3), the master 8259 at
// 20h/21h, the COM backends and the thread that runs the interrupt handler.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// com 0..3, reg 0..7 (offset from the base).
uint8_t UartRead(int com, int reg);
void UartWrite(int com, int reg, uint8_t value);
// port 0x20 or 0x21.
uint8_t PicRead(uint16_t port);
void PicWrite(uint16_t port, uint8_t value);

// Builds the UARTs and backends from the settings in force. headless: the
// interrupt handler runs at the program's polls, in virtual time.
void SerialHardwareStart(bool headless);
void SerialHardwareStop();
// Headless: delivers what is due at the current virtual time (line events,
// interrupts when enabled); NextEvent answers the virtual time of the next
// thing that will happen, UINT64_MAX for nothing.
void SerialHardwareService();
uint64_t SerialHardwareNextEvent();
// The real platform's serial thread calls PlatformWake() (idle.h) whenever it
// has done something the main thread may be waiting for.

// Around a program run through the command interpreter: the UARTs stop
// taking bytes and each open port is offered as "COMn=<path>".
std::vector<std::string> SerialLendPorts();
void SerialReturnPorts();
