/*
 * Derives BIOS ticks, the time of day and a periodic event from the host's microsecond clock, and
 * keeps a 24-bit random generator. TimerReset must run first to tie that clock to local time.
 * Reading the tick count or testing the event also services the platform and tells PlatformPoll
 * whether anything changed.
 */
#include "platform/timer.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/machine/host_interface.h"
#include "platform/machine/idle.h"
#include "platform/machine/timer_internal.h"

namespace {
struct Timer {
  double startTimeOfDay = 0;  // at PlatformMicros() 0
  uint32_t lastTicks = 0;
  bool eventOn = false;
  uint64_t eventPeriod = 1000000;
  uint64_t eventLast = 0;
  uint32_t rnd = 0x50000;  // the generator's state (24 bits)
};
Timer g;

uint32_t TicksAt(uint64_t micros) {
  double s = std::fmod(g.startTimeOfDay + micros / 1e6, kSecondsPerDay);
  // The modulo catches a product that rounds up to a full day.
  return static_cast<uint32_t>(s * kTicksPerSecond) % kTicksPerDay;
}
}  // namespace

uint64_t PlatformMicros() {
  return Host().Micros();
}

void TimerReset() {
  g = Timer{};
  // Adding a day keeps fmod's argument from going negative when the platform clock exceeds the
  // time of day.
  g.startTimeOfDay = std::fmod(Host().LocalSecondsOfDay() - PlatformMicros() / 1e6 + kSecondsPerDay,
                               kSecondsPerDay);
  g.lastTicks = TicksAt(PlatformMicros());
}

uint64_t NextTickMicros() {
  double s = g.startTimeOfDay + PlatformMicros() / 1e6;
  // Not wrapped at midnight, so the result stays on the platform clock.
  double nextTick = (std::floor(s * kTicksPerSecond) + 1) / kTicksPerSecond;
  return static_cast<uint64_t>(std::ceil((nextTick - g.startTimeOfDay) * 1e6));
}

uint64_t NextTimerEventMicros() {
  if (!g.eventOn) return std::numeric_limits<uint64_t>::max();
  return g.eventLast + g.eventPeriod;
}

uint32_t BiosTickCount() {
  PlatformService();
  PlatformNoteTickWatched();
  uint32_t ticks = TicksAt(CoarseMicros());
  PlatformPoll(ticks != g.lastTicks);
  g.lastTicks = ticks;
  return ticks;
}

uint32_t TicksSince(uint32_t start) {
  // Adding a day first carries the difference over midnight: from 5 ticks before it to 3 after
  // gives 8.
  return (BiosTickCount() + kTicksPerDay - start) % kTicksPerDay;
}

double TimeOfDay() {
  uint32_t ticks = BiosTickCount();
  return std::floor(ticks / kTicksPerSecond * 100.0) / 100.0;
}

std::string ClockText() {
  int s = static_cast<int>(Host().LocalSecondsOfDay());
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600 % 24, s / 60 % 60, s % 60);
  return text;
}

void TimerEventOn(double periodSeconds) {
  g.eventOn = true;
  g.eventPeriod = static_cast<uint64_t>(periodSeconds * 1e6);
  // TimerEventDue divides by the period, so it must not be 0.
  if (g.eventPeriod == 0) g.eventPeriod = 1;
  g.eventLast = PlatformMicros();
}

void TimerEventOff() {
  g.eventOn = false;
}

bool TimerEventDue() {
  PlatformService();
  bool due = false;
  if (g.eventOn) {
    uint64_t now = CoarseMicros();  // may lag behind when the event was set
    if (now > g.eventLast && now - g.eventLast >= g.eventPeriod) {
      // Missed periods count as one event and the phase is kept: last 0, period 100, now 350 gives
      // 300.
      g.eventLast += (now - g.eventLast) / g.eventPeriod * g.eventPeriod;
      due = true;
    }
  }
  PlatformPoll(due);
  return due;
}

void Randomize(uint32_t seed) {
  g.rnd = (seed ^ (seed >> 8)) & 0xFFFFFF;
}

double Rnd() {
  // Overflow of 32 bits is harmless, as only the low 24 are kept; the result is below 1.
  g.rnd = (g.rnd * 0xFD43FDu + 0xC39EC3u) & 0xFFFFFF;
  return g.rnd / 16777216.0;
}
