#include "platform/timer.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "platform/headless.h"
#include "platform/machine/idle.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/machine/timer_internal.h"

namespace {
constexpr double kSecondsPerDay = 86400.0;
constexpr uint32_t kTicksPerDay = 0x1800B0;

std::chrono::steady_clock::time_point g_realStart = std::chrono::steady_clock::now();
double g_startTimeOfDay = 0;
uint32_t g_lastTicks = 0;

bool g_timerOn = false;
uint64_t g_timerPeriod = 1000000;
uint64_t g_timerLast = 0;

uint32_t g_rnd = 0x50000;  // the generator's state (24 bits)

double LocalTimeOfDayNow() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  double fraction =
      std::chrono::duration<double>(now.time_since_epoch()).count() - std::floor(
          std::chrono::duration<double>(now.time_since_epoch()).count());
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
}

double SecondsOfDay() {
  double s = g_startTimeOfDay + PlatformMicros() / 1e6;
  return std::fmod(s, kSecondsPerDay);
}

uint32_t TicksNow() {
  return static_cast<uint32_t>(SecondsOfDay() * kTicksPerSecond) % kTicksPerDay;
}
}  // namespace

uint64_t PlatformMicros() {
  if (PlatformIsHeadless()) return HeadlessNow();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now() - g_realStart)
                                   .count());
}

void TimerReset(double startTimeOfDay) {
  g_realStart = std::chrono::steady_clock::now();
  g_startTimeOfDay = startTimeOfDay >= 0 ? startTimeOfDay : LocalTimeOfDayNow();
  g_lastTicks = TicksNow();
  g_timerOn = false;
  g_rnd = 0x50000;
}

uint64_t NextTickMicros() {
  double s = g_startTimeOfDay + PlatformMicros() / 1e6;
  double nextTick = (std::floor(s * kTicksPerSecond) + 1) / kTicksPerSecond;
  return static_cast<uint64_t>(std::ceil((nextTick - g_startTimeOfDay) * 1e6));
}

uint64_t NextTimerEventMicros() {
  if (!g_timerOn) return std::numeric_limits<uint64_t>::max();
  return g_timerLast + g_timerPeriod;
}

uint32_t BiosTickCount() {
  PlatformService();
  uint32_t ticks = TicksNow();
  PlatformPoll(ticks != g_lastTicks);
  g_lastTicks = ticks;
  return ticks;
}

double TimeOfDay() {
  uint32_t ticks = BiosTickCount();
  return std::floor(ticks / kTicksPerSecond * 100.0) / 100.0;
}

std::string ClockText() {
  int s = static_cast<int>(PlatformIsHeadless() ? SecondsOfDay() : LocalTimeOfDayNow());
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600 % 24, s / 60 % 60, s % 60);
  return text;
}

void TimerEventOn(double periodSeconds) {
  g_timerOn = true;
  g_timerPeriod = static_cast<uint64_t>(periodSeconds * 1e6);
  if (g_timerPeriod == 0) g_timerPeriod = 1;
  g_timerLast = PlatformMicros();
}

void TimerEventOff() { g_timerOn = false; }

bool TimerEventDue() {
  PlatformService();
  bool due = false;
  if (g_timerOn) {
    uint64_t now = PlatformMicros();
    if (now - g_timerLast >= g_timerPeriod) {
      g_timerLast += (now - g_timerLast) / g_timerPeriod * g_timerPeriod;
      due = true;
    }
  }
  PlatformPoll(due);
  return due;
}

void SleepSeconds(int seconds) {
  uint64_t end = PlatformMicros() + static_cast<uint64_t>(seconds > 0 ? seconds : 0) * 1000000;
  while (PlatformMicros() < end && !KeyAvailable()) {
  }
}

void Randomize(uint32_t seed) { g_rnd = (seed ^ (seed >> 8)) & 0xFFFFFF; }

double Rnd() {
  g_rnd = (g_rnd * 0xFD43FDu + 0xC39EC3u) & 0xFFFFFF;
  return g_rnd / 16777216.0;
}
