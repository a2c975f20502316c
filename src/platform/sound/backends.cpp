// The speaker setting's backends as sound sinks.
#include "platform/machine/host_interface.h"
#include "platform/sound/speaker_internal.h"

namespace {
class Silent : public SoundSink {
 public:
  void Play(uint64_t, double, double) override {}
  void Sounded(uint64_t, uint64_t, double) override {}
  void Silence() override {}
};

// The user's terminal bell for beeps; music keeps its timing in silence.
class Bell : public Silent {
 public:
  void Beep() override { Host().Bell(); }
};

class Audio : public SoundSink {
 public:
  ~Audio() override { AudioClose(); }
  void Play(uint64_t, double frequency, double seconds) override { AudioPlay(frequency, seconds); }
  void Sounded(uint64_t, uint64_t, double) override {}
  void Silence() override { AudioSilence(); }
};

class Wav : public SoundSink {
 public:
  ~Wav() override { WavClose(); }
  void Play(uint64_t, double, double) override {}
  void Sounded(uint64_t start, uint64_t end, double frequency) override {
    WavTone(start, end, frequency);
  }
  void Silence() override {}
};
}  // namespace

std::unique_ptr<SoundSink> OpenSoundBackend(const std::string& setting) {
  if (setting.rfind("wav:", 0) == 0) {
    if (WavOpen(setting.substr(4))) return std::make_unique<Wav>();
    return std::make_unique<Silent>();
  }
  if (setting == "none") return std::make_unique<Silent>();
  if (setting == "bell") return std::make_unique<Bell>();
  // audio and auto: the terminal bell where no sound device opens.
  if (AudioOpen()) return std::make_unique<Audio>();
  return std::make_unique<Bell>();
}
