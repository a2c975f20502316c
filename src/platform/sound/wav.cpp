// The wav:PATH speaker backend: square waves written to a WAV file.
#include <cstdio>
#include <vector>

#include "platform/sound/speaker_internal.h"

namespace {
struct Wav {
  FILE* file = nullptr;
  uint32_t dataBytes = 0;
  uint64_t lastEnd = 0;
  bool anyTone = false;
};
Wav g;
// The RIFF size field holds 36 plus the data bytes in 32 bits; this limit keeps the sum from
// wrapping.
constexpr uint64_t kLargestData = 0xFFFFFFFFu - 36;

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(v & 0xFF);
  out.push_back(v >> 8);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Overwrites the 44 header bytes in place with the current sizes, then returns to the end so that
// later samples append.
void WriteHeader() {
  std::vector<uint8_t> h;
  for (char c : std::string("RIFF")) h.push_back(c);
  Put32(h, 36 + g.dataBytes);
  for (char c : std::string("WAVEfmt ")) h.push_back(c);
  Put32(h, 16);
  Put16(h, 1);  // PCM
  Put16(h, 1);  // mono
  Put32(h, kSpeakerSampleRate);
  // Bytes per second: one channel of two-byte samples.
  Put32(h, kSpeakerSampleRate * 2);
  Put16(h, 2);
  Put16(h, 16);
  for (char c : std::string("data")) h.push_back(c);
  Put32(h, g.dataBytes);
  std::fseek(g.file, 0, SEEK_SET);
  std::fwrite(h.data(), 1, h.size(), g.file);
  std::fseek(g.file, 0, SEEK_END);
}

// Rounds to the nearest sample: 1000 microseconds are 44.1 samples and give 44.
uint64_t Samples(uint64_t micros) {
  return (micros * kSpeakerSampleRate + 500000) / 1000000;
}

void WriteSamples(double frequency, uint64_t count) {
  std::vector<int16_t> samples(4096);
  // Carried from block to block, so a tone longer than 4096 samples has no jump in its wave.
  double phase = 0;
  while (count > 0 && g.file) {
    size_t n = count < samples.size() ? count : samples.size();
    RenderSquareWave(frequency, samples.data(), n, phase);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < n; ++i) Put16(bytes, static_cast<uint16_t>(samples[i]));
    // A full disk or a file at the format's 4 GB limit ends the recording;
    // what was written stays readable.
    if (g.dataBytes + uint64_t(bytes.size()) > kLargestData ||
        std::fwrite(bytes.data(), 1, bytes.size(), g.file) != bytes.size()) {
      // The closing header counts the blocks written in full, since dataBytes grows only after a
      // successful write. Closing also clears g.file, which callers must check afterwards.
      WavClose();
      return;
    }
    g.dataBytes += static_cast<uint32_t>(bytes.size());
    count -= n;
  }
}
}  // namespace

bool WavOpen(const std::string& path) {
  WavClose();
  g.file = std::fopen(path.c_str(), "wb");
  if (!g.file) return false;
  WriteHeader();
  return true;
}

void WavClose() {
  if (!g.file) return;
  WriteHeader();
  std::fclose(g.file);
  g = Wav{};
}

void WavTone(uint64_t startMicros, uint64_t endMicros, double frequency) {
  if (!g.file || endMicros <= startMicros) return;
  // Silence before the first tone is not recorded. Later, a gap of 5 s is shortened to 2 s, or
  // 88200 samples.
  if (g.anyTone && startMicros > g.lastEnd) {
    uint64_t pause = startMicros - g.lastEnd;
    WriteSamples(0, Samples(pause < kWavLongestPauseMicros ? pause : kWavLongestPauseMicros));
  }
  WriteSamples(frequency, Samples(endMicros - startMicros));
  g.anyTone = true;
  g.lastEnd = endMicros;
  // Either WriteSamples call may have closed the file.
  if (g.file) {
    WriteHeader();
    std::fflush(g.file);
  }
}
