// The audio speaker backend: square waves on the default ALSA device, played
// from a queue on a thread of their own so that the terminal never waits
// for the sound card.
#include <alsa/asoundlib.h>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sound/speaker_internal.h"

namespace {
constexpr unsigned kLatencyMicros = 60000;
constexpr int kChunkFrames = kSpeakerSampleRate / 100;  // 10 ms: how soon silence cuts in
// After the queue runs dry, how long a next tone may take to follow on
// without a break before the device is drained.
constexpr auto kFollowOnWait = std::chrono::milliseconds(20);

struct Tone {
  double frequency;
  double seconds;
};

struct Audio {
  snd_pcm_t* pcm = nullptr;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Tone> tones;
  uint64_t generation = 0;  // counts silences
  bool stopping = false;

  ~Audio() { AudioClose(); }
};
Audio g;

void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

// Writes all frames, recovering from an underrun; false when the device fails.
bool WriteFrames(snd_pcm_t* pcm, const int16_t* frames, snd_pcm_uframes_t count) {
  while (count > 0) {
    snd_pcm_sframes_t n = snd_pcm_writei(pcm, frames, count);
    if (n < 0) {
      if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0) return false;
      continue;
    }
    frames += n;
    count -= static_cast<snd_pcm_uframes_t>(n);
  }
  return true;
}

void Player() {
  std::vector<int16_t> chunk(kChunkFrames);
  std::unique_lock<std::mutex> lock(g.mutex);
  bool draining = false;
  for (;;) {
    if (g.stopping) return;
    if (g.tones.empty()) {
      // Give a following tone the chance to join on; else let the device
      // play out what it holds.
      auto due = [] { return g.stopping || !g.tones.empty(); };
      if (!draining) {
        g.wake.wait(lock, due);
      } else if (!g.wake.wait_for(lock, kFollowOnWait, due)) {
        lock.unlock();
        snd_pcm_drain(g.pcm);
        snd_pcm_prepare(g.pcm);
        lock.lock();
        draining = false;
      }
      continue;
    }
    Tone tone = g.tones.front();
    g.tones.pop_front();
    uint64_t generation = g.generation;
    lock.unlock();

    double phase = 0;
    long frames = std::lround(tone.seconds * kSpeakerSampleRate);
    bool cut = false;
    while (frames > 0 && !cut) {
      long n = frames < kChunkFrames ? frames : kChunkFrames;
      RenderSquareWave(tone.frequency, chunk.data(), static_cast<size_t>(n), phase);
      if (!WriteFrames(g.pcm, chunk.data(), static_cast<snd_pcm_uframes_t>(n))) break;
      frames -= n;
      std::lock_guard<std::mutex> check(g.mutex);
      cut = g.stopping || g.generation != generation;
    }
    if (cut) {
      snd_pcm_drop(g.pcm);
      snd_pcm_prepare(g.pcm);
    }
    lock.lock();
    draining = !cut;
  }
}
}  // namespace

bool AudioOpen() {
  AudioClose();
  snd_lib_error_set_handler(QuietAlsaErrors);  // ALSA would write onto the screen
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                         kSpeakerSampleRate, 1, kLatencyMicros) < 0 ||
      snd_pcm_nonblock(pcm, 0) < 0) {
    snd_pcm_close(pcm);
    return false;
  }
  g.pcm = pcm;
  g.stopping = false;
  g.tones.clear();
  g.thread = std::thread(Player);
  return true;
}

void AudioClose() {
  if (!g.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    g.stopping = true;
  }
  g.wake.notify_all();
  g.thread.join();
  snd_pcm_drop(g.pcm);
  snd_pcm_close(g.pcm);
  g.pcm = nullptr;
}

void AudioPlay(double frequency, double seconds) {
  if (!g.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    g.tones.push_back({frequency, seconds});
  }
  g.wake.notify_all();
}

void AudioSilence() {
  if (!g.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    g.tones.clear();
    ++g.generation;
  }
  g.wake.notify_all();
}
