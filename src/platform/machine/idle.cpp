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
  int emptyPolls = 0;
  // Since the last sleep.
  bool tickWatched = false;
  std::vector<NextEventSource> sources;
  // Something happened on another thread since the program last looked.
  std::atomic<bool> activity{false};
};
Idle g;
}  // namespace

void PlatformService() {
  Host().Service();
  InterruptBoundary();
}

void PlatformPoll(bool foundSomething) {
  if (foundSomething) {
    g.emptyPolls = 0;
    return;
  }
  if (++g.emptyPolls < Host().EmptyPollsBeforeSleep()) return;
  g.emptyPolls = 0;
  if (g.activity.exchange(false, std::memory_order_acquire)) return;
  uint64_t until = NextMachineEvent(PlatformMicros());
  g.tickWatched = false;
  Host().Sleep(until);
}

void PlatformIdle() {
  PlatformService();
  PlatformPoll(false);
}

void PlatformWake() {
  g.activity.store(true, std::memory_order_release);
  Host().Wake();
}

void PlatformNoteActivity() {
  g.emptyPolls = 0;
}

void PlatformNoteTickWatched() {
  g.tickWatched = true;
}

void AddEventSource(NextEventSource source) {
  if (std::find(g.sources.begin(), g.sources.end(), source) == g.sources.end())
    g.sources.push_back(source);
}

uint64_t NextMachineEvent(uint64_t after) {
  uint64_t next = UINT64_MAX;
  auto consider = [&](uint64_t at) {
    if (at > after) next = std::min(next, at);
  };
  consider(NextTimerEventMicros());
  if (g.tickWatched) consider(NextTickMicros());
  for (NextEventSource source : g.sources) consider(source());
  return next;
}

void IdleReset() {
  g.emptyPolls = 0;
  g.tickWatched = false;
  g.sources.clear();
  g.activity.store(false);
}
