// Internal: the clocks behind timer.h.
#pragma once
#include <cstdint>

// Starts the BIOS tick and the time of day from the host's clocks.
void TimerReset();
// Micros on the platform clock at which the next BIOS tick and the next
// timer event fall due.
uint64_t NextTickMicros();
uint64_t NextTimerEventMicros();  // UINT64_MAX when the event is off
