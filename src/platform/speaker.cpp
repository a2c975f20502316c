/*
 * Plays tones by arithmetic on the platform clock: a tone gets its start and end time when it is
 * queued and counts as finished once the clock reaches its end. Finished tones are dropped when
 * someone asks for the pending count or the next event. A separate list records the tones, and
 * silencing the queue leaves that list as it is.
 */
#include "platform/speaker.h"

#include <deque>
#include <limits>
#include <vector>

#include "platform/headless.h"
#include "platform/headless_internal.h"
#include "platform/idle.h"
#include "platform/services_internal.h"
#include "platform/timer.h"

namespace {
struct Queued {
  uint64_t start, end;
};
std::deque<Queued> g_queue;  // tones not yet finished, in order
uint64_t g_queueEnd = 0;
std::vector<RecordedTone> g_recorded;

void DropFinished(uint64_t now) {
  while (!g_queue.empty() && g_queue.front().end <= now) g_queue.pop_front();
}
}  // namespace

void SpeakerStart(const Settings&, bool) {
  g_queue.clear();
  g_queueEnd = 0;
  g_recorded.clear();
}

void SpeakerStop() { SpeakerSilence(); }

void SpeakerBeep(double frequency, double seconds) { SpeakerTone(frequency, seconds); }

void SpeakerTone(double frequency, double seconds) {
  if (seconds <= 0) return;
  uint64_t now = PlatformMicros();
  // The tone follows the last queued one, or starts now if that has ended: with the queue ending
  // at 5000, it starts at 5000 when the clock is at 3000, and at 8000 when the clock is at 8000.
  uint64_t start = g_queueEnd > now ? g_queueEnd : now;
  uint64_t end = start + static_cast<uint64_t>(seconds * 1e6 + 0.5);
  g_queue.push_back({start, end});
  g_queueEnd = end;
  g_recorded.push_back({start, frequency, seconds});
}

int SpeakerPending() {
  PlatformService();
  DropFinished(PlatformMicros());
  int pending = static_cast<int>(g_queue.size());
  PlatformPoll(false);
  return pending;
}

void SpeakerSilence() {
  g_queue.clear();
  g_queueEnd = 0;
}

uint64_t HeadlessSpeakerNextEvent() {
  DropFinished(PlatformMicros());
  // The largest value stands for no tone left to end.
  return g_queue.empty() ? std::numeric_limits<uint64_t>::max() : g_queue.front().end;
}

std::vector<RecordedTone> HeadlessTones() { return g_recorded; }
void HeadlessClearTones() { g_recorded.clear(); }
