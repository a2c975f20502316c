#include "platform/machine/idle.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/headless/headless_internal.h"
#include "platform/host/terminal.h"
#include "platform/platform.h"
#include "platform/services_internal.h"
#include "platform/timer.h"
#include "platform/machine/timer_internal.h"

namespace {
// The real platform reads the user's terminal this often while busy.
constexpr uint64_t kServiceMicros = 500;
// ...looking at the clock only every so many polls, which is cheaper.
constexpr int kPollsPerClockLook = 16;
// A run of this many empty polls during which nothing happened sleeps until
// something can happen.
constexpr int kEmptyPollsBeforeSleep = 64;
constexpr int kLongestSleepMillis = 50;

int g_emptyPolls = 0;
int g_pollsSinceClockLook = 0;
uint64_t g_lastService = 0;
// Something happened on another thread since the program last looked.
std::atomic<bool> g_activity{false};
std::atomic<bool> g_woken{false};
std::atomic<int> g_wakeFd{-1};
std::atomic<uint64_t> g_mainProgress{0};
std::atomic<bool> g_mainSleeping{false};

void RealService(bool force) {
  if (!force && ++g_pollsSinceClockLook < kPollsPerClockLook) return;
  g_pollsSinceClockLook = 0;
  uint64_t now = PlatformMicros();
  if (!force && now - g_lastService < kServiceMicros) return;
  g_lastService = now;
  HostTerminalPoll();
  HostTerminalRender(false);
}

void RealSleep() {
  HostTerminalRender(true);
  int wakeFd = g_wakeFd.load();
  uint64_t now = PlatformMicros();
  uint64_t until = std::min({NextTickMicros(), NextTimerEventMicros(), SpeakerNextEventMicros()});
  int timeout = until > now ? static_cast<int>((until - now + 999) / 1000) : 0;
  timeout = std::min(timeout, kLongestSleepMillis);
  int decoder = HostTerminalTimeoutMillis();
  if (decoder >= 0) timeout = std::min(timeout, decoder);
  pollfd fds[2];
  int n = 0;
  if (HostTerminalInputFd() >= 0) fds[n++] = {HostTerminalInputFd(), POLLIN, 0};
  if (wakeFd >= 0) fds[n++] = {wakeFd, POLLIN, 0};
  // Sleeping is announced before the last look for a wake-up, and a waker
  // sets its flag before it looks whether to write: one of the two sees the
  // other, so no wake-up is lost.
  g_mainSleeping.store(true);
  // Going to sleep counts as moving on: the serial thread may deliver one
  // interrupt to wake the program, and waits for it to wake before the next.
  NoteMainThreadProgress();
  if (timeout > 0 && !g_woken.exchange(false)) poll(fds, n, timeout);
  g_mainSleeping.store(false);
  g_woken.store(false);
  if (wakeFd >= 0) {
    uint64_t value;
    while (read(wakeFd, &value, sizeof value) > 0) {
    }
  }
  RealService(true);
}
}  // namespace

void PlatformService() {
  if (PlatformIsHeadless())
    HeadlessServicePoll();
  else
    RealService(false);
}

void PlatformPoll(bool foundSomething) {
  NoteMainThreadProgress();
  if (foundSomething) {
    g_emptyPolls = 0;
    return;
  }
  if (PlatformIsHeadless()) {
    if (++g_emptyPolls >= HeadlessIdlePollsBeforeJump()) {
      g_emptyPolls = 0;
      HeadlessJumpToNextEvent();
    }
    return;
  }
  if (++g_emptyPolls < kEmptyPollsBeforeSleep) return;
  g_emptyPolls = 0;
  if (g_activity.exchange(false, std::memory_order_relaxed)) return;
  RealSleep();
}

void PlatformIdle() {
  PlatformService();
  PlatformPoll(false);
}

void PlatformWake() {
  g_activity.store(true, std::memory_order_relaxed);
  g_woken.store(true);
  int wakeFd = g_wakeFd.load();
  if (wakeFd >= 0 && g_mainSleeping.load()) {
    uint64_t one = 1;
    ssize_t ignored = write(wakeFd, &one, sizeof one);
    (void)ignored;
  }
}

void PlatformNoteActivity() {
  g_emptyPolls = 0;
}

void NoteMainThreadProgress() {
  // Only the program's thread writes it.
  g_mainProgress.store(g_mainProgress.load(std::memory_order_relaxed) + 1,
                       std::memory_order_release);
}

uint64_t MainThreadProgress() {
  return g_mainProgress.load(std::memory_order_acquire);
}

void IdleReset() {
  g_emptyPolls = 0;
  g_pollsSinceClockLook = 0;
  g_lastService = 0;
  if (g_wakeFd.load() < 0 && !PlatformIsHeadless())
    g_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}
