// The speaker's tone queue and its timing on the platform's clock; the
// host's sound sink only makes the sound.
#include "platform/speaker.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "platform/machine/idle.h"
#include "platform/sound/speaker_internal.h"
#include "platform/timer.h"

namespace {
// Also bounds an infinite duration, so the conversion to whole microseconds stays in range.
constexpr double kLongestToneSeconds = 3600;

struct Queued {
  uint64_t start, end;
  double frequency;
};
struct Speaker {
  std::unique_ptr<SoundSink> sink;
  std::deque<Queued> queue;  // tones not yet finished, in order
  // End of the last queued tone, where the next one joins on if that time is still ahead; 0 lets
  // it start at once.
  uint64_t queueEnd = 0;
};
Speaker g;

// Reports each finished tone to the sink with its full span before removing it, oldest first.
void DropFinished(uint64_t now) {
  while (!g.queue.empty() && g.queue.front().end <= now) {
    const Queued& tone = g.queue.front();
    if (g.sink) g.sink->Sounded(tone.start, tone.end, tone.frequency);
    g.queue.pop_front();
  }
}

// The sound stops now: the sounding tone is cut short, the rest dropped.
void CutAt(uint64_t now) {
  // With finished tones gone, the front one is either sounding or not yet begun. Tones at 0-100
  // and 100-300 cut at 150 are reported as 0-100 and 100-150.
  DropFinished(now);
  if (!g.queue.empty() && g.queue.front().start < now && g.sink)
    g.sink->Sounded(g.queue.front().start, now, g.queue.front().frequency);
  g.queue.clear();
  g.queueEnd = 0;
  if (g.sink) g.sink->Silence();
}

// When the queue next changes (a tone ends): a sleep ends then.
uint64_t NextToneEnd() {
  DropFinished(PlatformMicros());
  return g.queue.empty() ? std::numeric_limits<uint64_t>::max() : g.queue.front().end;
}
}  // namespace

void SpeakerStart(const Settings& settings) {
  SpeakerStop();
  g.sink = Host().OpenSound(settings.speaker);
  AddEventSource(NextToneEnd);
}

void SpeakerStop() {
  // Cutting comes first, while the sink still exists to take the shortened tone; the reset then
  // destroys the sink.
  if (g.sink) CutAt(PlatformMicros());
  g = Speaker{};
}

void SpeakerBeep(double frequency, double seconds) {
  if (g.sink) g.sink->Beep();
  SpeakerTone(frequency, seconds);
}

void SpeakerTone(double frequency, double seconds) {
  // Written this way round so that NaN is turned away too.
  if (!(seconds > 0)) return;
  seconds = std::min(seconds, kLongestToneSeconds);
  // Frequency 0 is a rest: it keeps its place and length in the queue but renders as silence.
  if (!std::isfinite(frequency) || frequency < 0) frequency = 0;
  uint64_t now = PlatformMicros();
  DropFinished(now);
  // With queueEnd 5000000 and now 4800000, a 0.25 s tone runs from 5000000 to 5250000.
  uint64_t start = std::max(g.queueEnd, now);
  uint64_t end = start + static_cast<uint64_t>(seconds * 1e6 + 0.5);
  g.queue.push_back({start, end, frequency});
  g.queueEnd = end;
  if (g.sink) g.sink->Play(start, frequency, seconds);
}

int SpeakerPending() {
  PlatformService();
  DropFinished(PlatformMicros());
  int pending = static_cast<int>(g.queue.size());
  PlatformPoll(false);
  return pending;
}

void SpeakerSilence() {
  CutAt(PlatformMicros());
}

void RenderSquareWave(double frequency, int16_t* samples, size_t count, double& phase) {
  constexpr int16_t kAmplitude = 8000;
  if (!(frequency > 0) || frequency >= kSpeakerSampleRate / 2.0) {
    std::fill(samples, samples + count, 0);
    return;
  }
  // The step is below 0.5 here, so one subtraction is enough to bring the phase back under 1. At
  // 441 Hz it is 0.01, about 50 samples high and 50 low.
  double step = frequency / kSpeakerSampleRate;
  for (size_t i = 0; i < count; ++i) {
    samples[i] = phase < 0.5 ? kAmplitude : -kAmplitude;
    phase += step;
    if (phase >= 1) phase -= 1;
  }
}
