/*
 * Plays speaker tones on a virtual clock and checks their start times to the microsecond, then
 * sends the same kind of calls to a WAV file and has sox measure length, loudness and pitch.
 * Options() picks that file as the speaker and Sox() runs the external tool on it. The last test
 * drives the audio layer in real time on an ALSA null device, and skips if none opens.
 */
#include "platform/speaker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include "support/headless_fixture.h"
#include "platform/sound/speaker_internal.h"

namespace {
using SpeakerTest = HeadlessTest;

// Tones are written to a WAV file in virtual time.
class SpeakerWavTest : public HeadlessTest {
 protected:
  HeadlessOptions Options() override {
    HeadlessOptions o;
    o.speaker = "wav:" + Wav();
    return o;
  }
  std::string Wav() { return root_ + "/speaker.wav"; }

  // The -1 defaults mean not measured: they stay if sox cannot run or prints no matching line, and
  // the checks on length, level and pitch then fail.
  struct Measured {
    double seconds = -1;
    double maximumAmplitude = -1;
    double peakFrequency = -1;  // the strongest line of the spectrum
  };
  // What sox measures of the file, or of a stretch of it.
  Measured Sox(double from = 0, double length = 0) {
    std::string command = "sox '" + Wav() + "' -n";
    if (length > 0) command += " trim " + std::to_string(from) + " " + std::to_string(length);
    // stat reports on stderr, so without the redirect the pipe would carry none of the
    // measurements.
    command += " stat -freq 2>&1";
    Measured m;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return m;
    char line[256];
    double strongest = -1;
    while (std::fgets(line, sizeof line, pipe)) {
      double frequency = 0, power = 0;
      std::string text = line;
      if (text.rfind("Length (seconds):", 0) == 0)
        m.seconds = std::atof(text.substr(17).c_str());
      else if (text.rfind("Maximum amplitude:", 0) == 0)
        m.maximumAmplitude = std::atof(text.substr(18).c_str());
      else if (std::sscanf(line, "%lf %lf", &frequency, &power) == 2 && power > strongest)
        strongest = power, m.peakFrequency = frequency;
    }
    pclose(pipe);
    return m;
  }
};
}  // namespace

TEST_F(SpeakerTest, TonesQueueOneAfterAnotherOnTheVirtualClock) {
  uint64_t start = HeadlessNow();
  SpeakerTone(440, 0.5);
  SpeakerTone(0, 0.25);  // a rest
  SpeakerBeep(800, 0.1);
  std::vector<RecordedTone> tones = HeadlessTones();
  ASSERT_EQ(tones.size(), 3u);
  EXPECT_EQ(tones[0].startMicros, start);
  EXPECT_EQ(tones[1].startMicros, start + 500000);
  EXPECT_EQ(tones[2].startMicros, start + 750000);
  EXPECT_EQ(tones[2].frequency, 800);
  EXPECT_EQ(SpeakerPending(), 3);
  HeadlessAdvanceSeconds(0.6);
  // At 0.6 s the first tone is over and the rest is still running; a running entry counts as
  // pending.
  EXPECT_EQ(SpeakerPending(), 2);
  // The body is empty because polling itself moves the virtual clock; the bounds below allow under
  // 10 ms past the queue's end at 0.85 s.
  while (SpeakerPending() > 0) {
  }
  EXPECT_GE(HeadlessNow(), start + 850000);
  EXPECT_LT(HeadlessNow(), start + 860000);
  // A tone queued after the queue ran dry starts when it is queued.
  HeadlessAdvanceSeconds(1);
  SpeakerTone(300, 0.1);
  EXPECT_EQ(HeadlessTones().back().startMicros, HeadlessNow());
}

TEST_F(SpeakerTest, SilenceDropsTheQueue) {
  SpeakerTone(440, 1);
  SpeakerTone(550, 1);
  HeadlessAdvanceSeconds(0.3);
  SpeakerSilence();
  EXPECT_EQ(SpeakerPending(), 0);
  // Had the queue survived, this tone would start at 2 s, where the second one ends, and not at
  // 0.3 s.
  SpeakerTone(660, 0.1);
  EXPECT_EQ(HeadlessTones().back().startMicros, HeadlessNow());
}

TEST_F(SpeakerTest, NonsenseLengthsAndFrequenciesAreTamed) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double seconds : {0.0, -1.0, nan}) SpeakerTone(440, seconds);
  EXPECT_EQ(SpeakerPending(), 0);
  EXPECT_TRUE(HeadlessTones().empty());
  // A bad frequency keeps its place in the queue as a rest, while an endless length is capped at
  // an hour.
  SpeakerTone(nan, 0.1);
  SpeakerTone(-50, 0.1);
  SpeakerTone(440, std::numeric_limits<double>::infinity());
  std::vector<RecordedTone> tones = HeadlessTones();
  ASSERT_EQ(tones.size(), 3u);
  EXPECT_EQ(tones[0].frequency, 0);
  EXPECT_EQ(tones[1].frequency, 0);
  EXPECT_EQ(tones[2].seconds, 3600);
}

TEST_F(SpeakerTest, SameScriptGivesTheSameTones) {
  auto play = [] {
    std::vector<uint64_t> starts;
    SpeakerTone(440, 0.125);
    HeadlessAdvanceSeconds(0.05);
    SpeakerTone(880, 0.125);
    // Waits for the first tone to end at 0.125 s; the second is still sounding, so the third
    // starts at 0.25 s.
    while (SpeakerPending() > 1) {
    }
    SpeakerTone(220, 0.125);
    for (const RecordedTone& t : HeadlessTones()) starts.push_back(t.startMicros);
    return starts;
  };
  std::vector<uint64_t> first = play();
  // Start times are absolute, so the runs match only if the clock begins at the same point again.
  // SetUp leaves the fixture ready for gtest's own TearDown.
  TearDown();
  SetUp();
  EXPECT_EQ(play(), first);
}

TEST_F(SpeakerWavTest, SoxMeasuresTheFrequencyAndLengthOfEachTone) {
  SpeakerTone(440, 0.5);
  SpeakerTone(0, 0.25);
  SpeakerBeep(1000, 0.25);
  HeadlessAdvanceSeconds(2);
  HeadlessStop();

  Measured whole = Sox();
  EXPECT_NEAR(whole.seconds, 1.0, 0.001);
  Measured first = Sox(0, 0.5);
  EXPECT_NEAR(first.peakFrequency, 440, 11);
  EXPECT_GT(first.maximumAmplitude, 0.2);
  // The stretch stays 1 ms inside both ends of the rest, so no sample of a neighbouring tone
  // spoils the reading.
  EXPECT_EQ(Sox(0.501, 0.248).maximumAmplitude, 0);  // the rest
  Measured last = Sox(0.751, 0.249);
  EXPECT_NEAR(last.peakFrequency, 1000, 11);
  EXPECT_GT(last.maximumAmplitude, 0.2);
}

TEST_F(SpeakerWavTest, PausesBetweenTonesAreSilenceUpToTwoSeconds) {
  SpeakerTone(600, 0.2);
  HeadlessAdvanceSeconds(0.5);  // 0.3 s of nothing
  SpeakerTone(600, 0.2);
  HeadlessAdvanceSeconds(10.2);  // 10 s of nothing: written as 2 s
  SpeakerTone(600, 0.2);
  HeadlessAdvanceSeconds(1);
  HeadlessStop();
  EXPECT_NEAR(Sox().seconds, 0.2 + 0.3 + 0.2 + 2 + 0.2, 0.001);
  EXPECT_EQ(Sox(0.201, 0.298).maximumAmplitude, 0);
  EXPECT_NEAR(Sox(0.5, 0.2).peakFrequency, 600, 11);
}

TEST_F(SpeakerWavTest, SilenceCutsTheSoundingToneAndWritesNoMore) {
  SpeakerTone(500, 1);
  SpeakerTone(700, 1);
  HeadlessAdvanceSeconds(0.25);
  SpeakerSilence();
  HeadlessAdvanceSeconds(3);
  EXPECT_NEAR(Sox().seconds, 0.25, 0.001);  // readable while the program runs
  HeadlessStop();
  Measured m = Sox();
  EXPECT_NEAR(m.seconds, 0.25, 0.001);
  EXPECT_NEAR(m.peakFrequency, 500, 11);
}

TEST(SpeakerAudio, PlaysCutsAndClosesOnAnAlsaDevice) {
  // ALSA's null device stands in for a sound card.
  char pattern[] = "/tmp/clickdeck-alsa-XXXXXX";
  std::string dir = mkdtemp(pattern);
  // The temporary stream closes at the end of the statement, so the file is complete before
  // AudioOpen runs.
  std::ofstream(dir + "/asound.conf")
      << "</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n";
  setenv("ALSA_CONFIG_PATH", (dir + "/asound.conf").c_str(), 1);
  bool opened = AudioOpen();
  unsetenv("ALSA_CONFIG_PATH");
  std::filesystem::remove_all(dir);
  if (!opened) GTEST_SKIP() << "no ALSA null device";
  // Five tones of 50 ms make 250 ms of sound, so the silence 5 ms later comes while most of it is
  // still to play.
  for (int i = 0; i < 5; ++i) AudioPlay(300 + 100 * i, 0.05);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  AudioSilence();
  AudioPlay(440, 0.02);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  AudioPlay(440, 10);
  AudioClose();  // does not wait for the tone
  AudioClose();
  AudioPlay(440, 0.1);  // closed: ignored
}
