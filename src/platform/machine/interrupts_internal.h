// Internal: raising interrupts.
#pragma once
#include <cstdint>

#include "platform/interrupts.h"

void InterruptsReset();
// The handler installed at an address (nullptr for the BIOS/DOS defaults).
InterruptHandler HandlerAt(FarAddress address);
// The address the mouse driver's entry point has.
FarAddress MouseDriverEntry();

// Runs the handler of a hardware interrupt vector. Real platform (serial
// thread): waits until interrupts are enabled, then runs it under the
// interrupt lock. Headless (main thread): runs it only when interrupts are
// enabled and no handler runs; answers false when it could not run now.
// claimed (when given) tells whether a handler of the program's was there.
bool RunHardwareInterrupt(uint8_t vector, bool* claimed = nullptr);
// True while a hardware-interrupt handler runs (on any thread).
bool InHardwareInterrupt();

// INT 24h for a DOS call: answers the handler's AL (0 ignore, 1 retry,
// 2 abort, 3 fail); 3 when no handler of the program's is installed.
uint8_t RaiseCriticalError(uint8_t errorCode, uint8_t drive);
