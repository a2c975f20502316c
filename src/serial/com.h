// The interrupt-driven UART driver: one port at a time, a receive and a
// transmit ring buffer moved by ComInterrupt, optional CTS flow control.
// Every operation on a closed port does nothing (0 or the empty text), so
// callers may use it whether or not a port could be opened.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/interrupts.h"

// Result codes of ComOpen.
constexpr int16_t kComOpened = 0;
constexpr int16_t kComAlreadyOpen = 1;
constexpr int16_t kComNoPort = 2;
constexpr int16_t kComNoMemory = 3;

// port 1-4; the sizes are byte counts (buffers of size / 16 + 1 paragraphs).
int16_t ComOpen(int16_t port, uint16_t receiveSize, uint16_t transmitSize);
void ComClose();
// Divisor 115200 / speed; ignored unless 2 <= speed <= 65535.
void ComSetSpeed(int32_t speed);
// parity 0 none, 1 odd, 2 even, 3 mark, 4 space; data bits 5-8; stop bits 1-2.
void ComSetLine(int16_t parity, int16_t dataBits, int16_t stopBits);
// CTS flow control on when either byte of the value is non-zero; kept
// across open and close.
void ComSetFlowControl(int16_t value);
void ComSetDTR(int16_t flag);
// -1 while the modem reports carrier (DCD), else 0.
int16_t ComCarrier();
// Bytes waiting; kept by ComClose, cleared by ComOpen.
int32_t ComReceiveCount();
// Bytes queued and not yet sent (0 while closed).
int32_t ComTransmitCount();
// The oldest received byte as a one-byte text, or "".
std::string ComRead();
// Queues the bytes; waits while the transmit buffer is full. A buffer that
// stays full for kComWriteTimeoutTicks (CTS held off) drops the rest of the
// text, so a modem that never raises CTS cannot freeze the terminal.
void ComWrite(const std::string& text);
// Queues the whole text when the transmit buffer has room for it and for
// keepFree bytes besides; otherwise queues nothing and answers false. Never
// waits.
bool ComWriteIfRoom(const std::string& text, uint16_t keepFree = 0);
// As ComWrite, then 13 and 10; the empty text sends nothing at all.
void ComWriteLine(const std::string& text);
void ComFlushReceive();
void ComFlushTransmit();
// The handler installed on the port's interrupt vector.
void ComInterrupt(Registers& regs);

constexpr uint32_t kComWriteTimeoutTicks = 182;  // about 10 seconds

// Where the buffers come from (DOS memory on a PC). nullptr restores the
// default; an allocator answering nullptr makes ComOpen report 3. Blocks are
// released with delete[].
using ComBufferAllocator = uint8_t* (*)(size_t bytes);
void ComSetBufferAllocator(ComBufferAllocator allocator);

// The driver as before the first open: closed, no bytes counted, CTS flow
// control off, DOS's buffers (the start-up and tests).
void ComReset();
