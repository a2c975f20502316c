/*
 * Turns a run of empty polls into one host sleep, bounded by the next known event. The inline
 * polls count in IdlePolls and come here only when a count is full, to serve the host or to sleep.
 * IdleReset must run first, as it caches the host; it also empties both lists, so devices register
 * after it.
 */
#include "platform/machine/idle.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/machine/host_interface.h"
#include "platform/machine/interrupts_internal.h"
#include "platform/machine/timer_internal.h"
#include "platform/timer.h"

namespace {
struct Idle {
  HostInterface* host = nullptr;  // as installed at reset
  uint64_t coarseMicros = 0;
  // Since the last sleep.
  bool tickWatched = false;
  std::vector<NextEventSource> sources;
  std::vector<IdleHook> idleHooks;
  bool busyAgain = false;  // an idle hook found work
  // Something happened on another thread since the program last looked.
  std::atomic<bool> activity{false};
};
Idle g;
}  // namespace

PollCounters IdlePolls;

void ServeHostNow() {
  IdlePolls.sinceService = 0;
  g.coarseMicros = g.host->Service();
}

uint64_t CoarseMicros() {
  return g.coarseMicros;
}

void SleepAfterEmptyPolls() {
  IdlePolls.empty = 0;
  // Cleared before the hooks run, so that a PlatformNoteActivity from one of them calls off this
  // sleep.
  g.busyAgain = false;
  for (IdleHook hook : g.idleHooks) hook();
  if (g.busyAgain) return;
  // Takes the flag as it reads it: one wake from another thread cancels one sleep, and the polls
  // look again.
  if (g.activity.exchange(false, std::memory_order_acquire)) return;
  uint64_t until = NextMachineEvent(PlatformMicros());
  g.tickWatched = false;
  g.host->Sleep(until);
  g.coarseMicros = g.host->Micros();
}

void PlatformIdle() {
  PlatformService();
  PlatformPoll(false);
}

void PlatformWake() {
  // Stored before the host is woken, so a wake that comes ahead of the exchange above is still
  // seen there.
  g.activity.store(true, std::memory_order_release);
  Host().Wake();
}

void PlatformNoteActivity() {
  IdlePolls.empty = 0;
  g.busyAgain = true;
}

void PlatformNoteTickWatched() {
  g.tickWatched = true;
}

void AddEventSource(NextEventSource source) {
  if (std::find(g.sources.begin(), g.sources.end(), source) == g.sources.end())
    g.sources.push_back(source);
}

void AddIdleHook(IdleHook hook) {
  if (std::find(g.idleHooks.begin(), g.idleHooks.end(), hook) == g.idleHooks.end())
    g.idleHooks.push_back(hook);
}

uint64_t NextMachineEvent(uint64_t after) {
  uint64_t next = UINT64_MAX;
  auto consider = [&](uint64_t at) {
    // With `after` 1000, events at 1000 and 1500 give 1500.
    if (at > after) next = std::min(next, at);
  };
  consider(NextTimerEventMicros());
  if (g.tickWatched) consider(NextTickMicros());
  for (NextEventSource source : g.sources) consider(source());
  return next;
}

void IdleReset() {
  g.host = &Host();
  IdlePolls = {.perService = g.host->PollsPerService(),
               .beforeSleep = g.host->EmptyPollsBeforeSleep()};
  g.coarseMicros = g.host->Micros();
  g.tickWatched = false;
  g.sources.clear();
  g.idleHooks.clear();
  g.activity.store(false);
}
