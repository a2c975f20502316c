// Internal: delivering interrupts, and the BIOS services behind INT n.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/interrupts.h"

void InterruptsReset();
// The program's handler installed at an address (nullptr for the BIOS/DOS
// defaults).
InterruptHandler HandlerAt(FarAddress address);

// A BIOS or driver service that CallInterrupt(number) reaches. With an entry
// address (a resident driver, which the program may replace), only while the
// vector points at it; without one, always. nullptr removes it.
void SetBiosService(uint8_t number, InterruptHandler service, FarAddress entry = {});

// A boundary between two steps of the program: every platform call it makes
// (boundary.cpp). Unless interrupts are disabled or a handler runs, the
// interrupt controller's hook delivers what is due, on the program's thread;
// it is called only while `armed` says it may have something to do (a flag
// that another thread may set too).
void InterruptBoundary();
void SetInterruptBoundaryHook(void (*hook)(), const std::atomic<bool>* armed);
// Calls `done` at the count-th boundary from now (outside handlers); one
// such wait at a time.
void CallAfterBoundaries(int count, void (*done)());
// The boundaries taken outside handlers so far: the program's steps, as a
// clock for what is counted in steps rather than in time.
uint64_t BoundariesTaken();
void BoundaryReset();

// Runs the program's handler of a hardware-interrupt vector now, with
// interrupts disabled; false when the vector holds none of the program's.
bool RunHardwareInterrupt(uint8_t vector);
// True while a hardware-interrupt handler runs.
bool InHardwareInterrupt();

// INT 24h for a DOS call: answers the handler's AL (0 ignore, 1 retry,
// 2 abort, 3 fail); 3 when no handler of the program's is installed.
uint8_t RaiseCriticalError(uint8_t errorCode, uint8_t drive);
