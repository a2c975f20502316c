// Internal: how polling costs nothing. Every service that the terminal polls
// (keys, mouse, ticks, the time of day, UART status) reports here whether it
// found something. A run of polls that find nothing puts the program to
// sleep (the host's Sleep) until the next thing that can happen: input, a
// PlatformWake from another thread, or the earliest event that the machine
// and the devices know of.
#pragma once
#include <cstdint>

#include "platform/machine/interrupts_internal.h"

// The counts behind the polls' fast paths below, inline because every pass
// of the terminal's main loop runs them several times (as calls they cost
// the display 6% of its rate).
struct PollCounters {
  int perService = 1, sinceService = 0;  // polls between two host services
  int beforeSleep = 64, empty = 0;       // empty polls in a row that end in a sleep
};
extern PollCounters IdlePolls;
// The slow paths: the host's service, and the sleep after a run of empty polls.
void ServeHostNow();
void SleepAfterEmptyPolls();

// The same as PlatformService without the boundary, for a poll that is a
// port access: the access makes its own.
inline void PlatformServiceHost() {
  if (++IdlePolls.sinceService >= IdlePolls.perService) ServeHostNow();
}
// Brings input and due events in, then takes the interrupts that are due
// (every poll is a boundary between two steps of the program). Polls call
// it before they look.
inline void PlatformService() {
  PlatformServiceHost();
  InterruptBoundary();
}
inline void PlatformPoll(bool foundSomething) {
  if (foundSomething)
    IdlePolls.empty = 0;
  else if (++IdlePolls.empty >= IdlePolls.beforeSleep)
    SleepAfterEmptyPolls();
}
// For busy waits that have nothing of their own to poll.
void PlatformIdle();
// The platform clock as the host's service last saw it: a few polls behind
// at most, cheaper to ask, and enough for the BIOS tick and the timer event.
uint64_t CoarseMicros();
// Thread-safe: something happened on another thread (a serial byte) that
// the program may be waiting for.
void PlatformWake();
// Input arrived, or the program is busy with its buffers: its polls must not
// put it to sleep now.
void PlatformNoteActivity();
// The program looked at the BIOS tick: its sleeps end at the next tick.
void PlatformNoteTickWatched();

// A device's next event on the platform clock (UINT64_MAX for none), which
// ends a sleep.
using NextEventSource = uint64_t (*)();
void AddEventSource(NextEventSource source);
// Called when a run of empty polls is about to put the program to sleep: a
// device that holds something back until the program is idle lets it go
// now (and calls PlatformNoteActivity when the program has work again).
using IdleHook = void (*)();
void AddIdleHook(IdleHook hook);
// The earliest event after `after` of the machine (the next tick when the
// program watches it, the timer event) and of every source. What is due
// already (a timer event the program has not served yet, say) is the
// program's to take: it does not end a sleep.
uint64_t NextMachineEvent(uint64_t after);

void IdleReset();
