// Time: the BIOS tick counter, the time of day, the one-second timer event,
// SLEEP and RND. The real platform uses a monotonic clock for ticks and local
// time for the time of day; the headless platform a virtual clock.
#pragma once
#include <cstdint>
#include <string>

constexpr double kTicksPerSecond = 1193180.0 / 65536.0;  // 18.2065
// The tick counter goes back to 0 at midnight, after this many.
constexpr uint32_t kTicksPerDay = 0x1800B0;
constexpr double kSecondsPerDay = 86400.0;

// Microseconds on the platform's clock (monotonic or virtual).
uint64_t PlatformMicros();

// The BIOS tick counter (0040:006C): ticks since midnight. A poll.
uint32_t BiosTickCount();
// Ticks since an earlier count, midnight or not in between (for waits
// shorter than a day).
uint32_t TicksSince(uint32_t start);
// TIMER: seconds since midnight with hundredths. A poll.
double TimeOfDay();
// TIME$: "HH:MM:SS" of the local time.
std::string ClockText();

// ON TIMER(period) / TIMER ON / TIMER OFF. The event is only noted when due:
// TimerEventDue() answers true once when at least one period has passed
// since it last answered true (expirations meanwhile collapse into one).
void TimerEventOn(double periodSeconds = 1.0);
void TimerEventOff();
bool TimerEventDue();

// SLEEP n: waits whole seconds; a key ends the wait early and stays in the
// keyboard buffer.
void SleepSeconds(int seconds);

// RANDOMIZE / RND: a number in [0, 1).
void Randomize(uint32_t seed);
double Rnd();
