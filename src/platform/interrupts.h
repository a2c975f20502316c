// Interrupt vectors, the general software-interrupt call and the CPU's
// interrupt flag.
//
// A vector holds a far address, as on a PC. A handler written in C++ gets an
// address of its own from HandlerAddress(); installing that address in a
// vector (DosSetVector, or poking the interrupt table) makes the platform call
// the handler when the interrupt is raised: a hardware interrupt (IRQ 3 is
// vector 0x0B, IRQ 4 is 0x0C) or the critical error (0x24).
#pragma once
#include <cstdint>

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0, flags = 0;
  uint8_t al() const { return ax & 0xFF; }
  uint8_t ah() const { return ax >> 8; }
  uint8_t bl() const { return bx & 0xFF; }
  uint8_t bh() const { return bx >> 8; }
  uint8_t cl() const { return cx & 0xFF; }
  uint8_t ch() const { return cx >> 8; }
  uint8_t dl() const { return dx & 0xFF; }
  uint8_t dh() const { return dx >> 8; }
  void set_al(uint8_t v) { ax = (ax & 0xFF00) | v; }
  void set_ah(uint8_t v) { ax = (ax & 0x00FF) | (v << 8); }
  void set_bl(uint8_t v) { bx = (bx & 0xFF00) | v; }
  void set_bh(uint8_t v) { bx = (bx & 0x00FF) | (v << 8); }
};
constexpr uint16_t kCarryFlag = 0x0001;

struct FarAddress {
  uint16_t segment = 0;
  uint16_t offset = 0;
  bool operator==(const FarAddress&) const = default;
};

// A hardware-interrupt handler ignores the registers; the critical-error
// handler (0x24) reads DI (the error code in its low byte) and answers in AL:
// 0 ignore, 1 retry, 2 abort, 3 fail.
using InterruptHandler = void (*)(Registers&);

// A stable far address for a handler (the same handler always gets the same
// address). PeekByte at that address reads a non-IRET byte.
FarAddress HandlerAddress(InterruptHandler handler);

FarAddress DosGetVector(uint8_t number);                // INT 21h function 35h
void DosSetVector(uint8_t number, FarAddress address);  // INT 21h function 25h

// CLI and STI. Hardware interrupts are taken on the program's own thread at
// the boundaries between its steps (every platform call it makes: a port
// access, STI, a poll), never inside a disabled section. The flag is not
// nested, as on the CPU. A hardware-interrupt handler runs with interrupts
// disabled; CLI and STI inside it change nothing (handlers never nest).
void DisableInterrupts();
void EnableInterrupts();
bool InterruptsEnabled();

// INT n with a register record in and out, for the BIOS and driver services
// that the terminal reaches by registers: 0x10 (video), 0x16 (keyboard),
// 0x17 (printer) and 0x33 (mouse driver). Other numbers leave out = in.
// `in` and `out` may be the same record.
void CallInterrupt(uint8_t number, const Registers& in, Registers& out);
