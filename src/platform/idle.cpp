/*
 * Lets a polling program rest when its polls find nothing. PlatformService does the periodic work,
 * while PlatformPoll counts empty polls and, after enough of them, either sleeps in RealSleep or,
 * when headless, jumps to the next event. PlatformWake ends a sleep through a flag and an eventfd,
 * which IdleReset creates.
 */
#include "platform/idle.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/headless_internal.h"
#include "platform/host_terminal.h"
#include "platform/platform.h"
#include "platform/services_internal.h"
#include "platform/timer.h"
#include "platform/timer_internal.h"

namespace {
// The real platform reads the user's terminal this often while busy.
constexpr uint64_t kServiceMicros = 500;
// A run of this many empty polls, with nothing happening for this long,
// sleeps until something can happen.
constexpr int kEmptyPollsBeforeSleep = 64;
constexpr uint64_t kQuietMicrosBeforeSleep = 200;
constexpr int kLongestSleepMillis = 50;

int g_emptyPolls = 0;
uint64_t g_lastService = 0;
std::atomic<uint64_t> g_lastActivity{0};
std::atomic<bool> g_woken{false};
std::atomic<int> g_wakeFd{-1};

void RealService(bool force) {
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
  // Rounded up to whole milliseconds: 1 microsecond left gives 1 and 1500 give 2. Rounding down
  // would wake before the event and poll again for nothing.
  int timeout = until > now ? static_cast<int>((until - now + 999) / 1000) : 0;
  timeout = std::min(timeout, kLongestSleepMillis);
  int decoder = HostTerminalTimeoutMillis();
  if (decoder >= 0) timeout = std::min(timeout, decoder);
  // A wake that came before this point cancels the wait, even when there is no eventfd.
  if (g_woken.exchange(false)) timeout = 0;
  pollfd fds[2];
  int n = 0;
  if (HostTerminalInputFd() >= 0) fds[n++] = {HostTerminalInputFd(), POLLIN, 0};
  if (wakeFd >= 0) fds[n++] = {wakeFd, POLLIN, 0};
  if (timeout > 0) poll(fds, n, timeout);
  if (wakeFd >= 0) {
    uint64_t value;
    // A read sets the eventfd's counter back to zero and the next one fails, as the descriptor is
    // non-blocking. A counter left standing would end the next sleep at once.
    while (read(wakeFd, &value, sizeof value) > 0) {
    }
  }
  // Forced, so that input which ended the sleep is read now even if the last service was under 500
  // microseconds ago.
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
  // The count is kept on this return, so the next empty poll checks the quiet time again without
  // another run of 64.
  if (PlatformMicros() - g_lastActivity.load(std::memory_order_relaxed) < kQuietMicrosBeforeSleep)
    return;
  g_emptyPolls = 0;
  RealSleep();
}

void PlatformIdle() {
  PlatformService();
  PlatformPoll(false);
}

void PlatformWake() {
  g_lastActivity.store(PlatformMicros(), std::memory_order_relaxed);
  g_woken = true;
  int wakeFd = g_wakeFd.load();
  if (wakeFd >= 0) {
    uint64_t one = 1;
    ssize_t ignored = write(wakeFd, &one, sizeof one);
    (void)ignored;
  }
}

void PlatformNoteActivity() {
  g_lastActivity.store(PlatformMicros(), std::memory_order_relaxed);
  g_emptyPolls = 0;
}

void IdleReset() {
  g_emptyPolls = 0;
  g_lastService = 0;
  // The descriptor is kept across resets and made just once.
  if (g_wakeFd.load() < 0 && !PlatformIsHeadless())
    g_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}
