// The speaker's tone queue and its timing on the platform's clock; the
// backends (speaker_audio.cpp, speaker_wav.cpp) only make the sound.
#include "platform/speaker.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <vector>

#include "platform/headless.h"
#include "platform/headless/headless_internal.h"
#include "platform/host/terminal.h"
#include "platform/machine/idle.h"
#include "platform/services_internal.h"
#include "platform/sound/speaker_internal.h"
#include "platform/timer.h"

namespace {
enum class Backend { kNone, kBell, kAudio, kWav };
constexpr double kLongestToneSeconds = 3600;

struct Queued {
  uint64_t start, end;
  double frequency;
};
struct Speaker {
  bool headless = false;
  Backend backend = Backend::kNone;
  std::deque<Queued> queue;  // tones not yet finished, in order
  uint64_t queueEnd = 0;
  std::vector<RecordedTone> recorded;  // headless
};
Speaker g;

// A tone has sounded up to `until`.
void Sounded(const Queued& tone, uint64_t until) {
  if (g.backend == Backend::kWav) WavTone(tone.start, std::min(tone.end, until), tone.frequency);
}

void DropFinished(uint64_t now) {
  while (!g.queue.empty() && g.queue.front().end <= now) {
    Sounded(g.queue.front(), g.queue.front().end);
    g.queue.pop_front();
  }
}

// The sound stops now: the sounding tone is cut short, the rest dropped.
void CutAt(uint64_t now) {
  DropFinished(now);
  if (!g.queue.empty() && g.queue.front().start < now) Sounded(g.queue.front(), now);
  g.queue.clear();
  g.queueEnd = 0;
  if (g.backend == Backend::kAudio) AudioSilence();
}

Backend Choose(const std::string& setting, bool headless) {
  if (setting.rfind("wav:", 0) == 0)
    return WavOpen(setting.substr(4)) ? Backend::kWav : Backend::kNone;
  if (headless || setting == "none") return Backend::kNone;
  if (setting == "bell") return Backend::kBell;
  // audio and auto: the terminal bell where no sound device opens.
  return AudioOpen() ? Backend::kAudio : Backend::kBell;
}
}  // namespace

void SpeakerStart(const Settings& settings, bool headless) {
  SpeakerStop();
  g = Speaker{};
  g.headless = headless;
  g.backend = Choose(settings.speaker, headless);
}

void SpeakerStop() {
  CutAt(PlatformMicros());
  WavClose();
  AudioClose();
  g.backend = Backend::kNone;
}

void SpeakerBeep(double frequency, double seconds) {
  if (g.backend == Backend::kBell) HostTerminalBell();
  SpeakerTone(frequency, seconds);
}

void SpeakerTone(double frequency, double seconds) {
  if (!(seconds > 0)) return;
  seconds = std::min(seconds, kLongestToneSeconds);
  if (!std::isfinite(frequency) || frequency < 0) frequency = 0;
  uint64_t now = PlatformMicros();
  DropFinished(now);
  uint64_t start = std::max(g.queueEnd, now);
  uint64_t end = start + static_cast<uint64_t>(seconds * 1e6 + 0.5);
  g.queue.push_back({start, end, frequency});
  g.queueEnd = end;
  if (g.headless) g.recorded.push_back({start, frequency, seconds});
  if (g.backend == Backend::kAudio) AudioPlay(frequency, seconds);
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

uint64_t SpeakerNextEventMicros() {
  DropFinished(PlatformMicros());
  return g.queue.empty() ? std::numeric_limits<uint64_t>::max() : g.queue.front().end;
}

std::vector<RecordedTone> HeadlessTones() {
  return g.recorded;
}
void HeadlessClearTones() {
  g.recorded.clear();
}

void RenderSquareWave(double frequency, int16_t* samples, size_t count, double& phase) {
  constexpr int16_t kAmplitude = 8000;
  if (!(frequency > 0) || frequency >= kSpeakerSampleRate / 2.0) {
    std::fill(samples, samples + count, 0);
    return;
  }
  double step = frequency / kSpeakerSampleRate;
  for (size_t i = 0; i < count; ++i) {
    samples[i] = phase < 0.5 ? kAmplitude : -kAmplitude;
    phase += step;
    if (phase >= 1) phase -= 1;
  }
}
