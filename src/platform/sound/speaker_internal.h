// Internal: starting the speaker, and its sound backends (speaker.cpp keeps
// the queue and its timing; the backends only make the sound).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/machine/host_interface.h"
#include "platform/settings.h"

constexpr int kSpeakerSampleRate = 44100;

// The speaker's tones go to the host's sound sink.
void SpeakerStart(const Settings& settings);
void SpeakerStop();

// The backend a speaker setting names: audio (the default ALSA device), bell
// (the user's terminal bell for beeps, silence for music), none, wav:PATH,
// auto (audio when a device opens, else bell). A WAV file that cannot be
// created gives none.
std::unique_ptr<SoundSink> OpenSoundBackend(const std::string& setting);

// Square-wave samples of a frequency, continuing from phase (0..1).
// Frequencies of 0 or past half the sample rate give silence.
void RenderSquareWave(double frequency, int16_t* samples, size_t count, double& phase);

// The default ALSA device, played from a queue on a thread of its own.
// False when no device opens.
bool AudioOpen();
void AudioClose();
void AudioPlay(double frequency, double seconds);
void AudioSilence();  // drops what is queued and cuts the sound

// A WAV file (16-bit mono PCM) of what was played. The header is kept
// valid after every tone, so the file can be read while the program runs.
bool WavOpen(const std::string& path);
void WavClose();
// A tone that sounded from startMicros to endMicros on the speaker's clock.
// A pause since the previous tone is written as silence, at most
// kWavLongestPauseMicros of it.
void WavTone(uint64_t startMicros, uint64_t endMicros, double frequency);
constexpr uint64_t kWavLongestPauseMicros = 2000000;
