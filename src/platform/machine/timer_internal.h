// Internal: the clocks behind timer.h.
#pragma once
#include <cstdint>

// Starts the time of day at startTimeOfDay (seconds since midnight); a value
// below 0 takes the local time now.
void TimerReset(double startTimeOfDay);
// Virtual or monotonic micros at which the next BIOS tick and the next timer
// event fall due.
uint64_t NextTickMicros();
uint64_t NextTimerEventMicros();  // UINT64_MAX when the event is off
