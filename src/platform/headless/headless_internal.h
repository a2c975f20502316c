// Internal: the headless platform's side of polling.
#pragma once
#include <cstdint>

// One poll's worth of virtual time, then whatever fell due.
void HeadlessServicePoll();
// Nothing to do: moves the clock on to the next event and serves it.
void HeadlessJumpToNextEvent();
int HeadlessIdlePollsBeforeJump();
