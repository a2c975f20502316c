#include "platform/speaker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/sound/speaker_internal.h"
#include "support/headless_fixture.h"

namespace {
using SpeakerTest = HeadlessTest;

// Tones are written to a WAV file in virtual time.
class SpeakerWavTest : public HeadlessTest {
 protected:
  HeadlessOptions Options() override {
    HeadlessOptions o;
    o.settings.speaker = "wav:" + Wav();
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

// The audio backend on an ALSA device that needs no sound card: the file
// plugin over the null device, writing the samples into a named pipe that
// the test reads. The pipe is the device's pace: while the test does not
// read, the player waits as it would for a sound card.
class SpeakerAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/clickdeck-alsa-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::string pipe = dir_ + "/played";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    played_ = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(played_, 0);
    // A small device: what it holds when a tone is cut is a fraction of a second.
    ASSERT_EQ(fcntl(played_, F_SETPIPE_SZ, kPipeBytes), kPipeBytes);
    std::ofstream(dir_ + "/asound.conf")
        << "</usr/share/alsa/alsa.conf>\n"
        << "pcm.!default { type file slave.pcm \"null\" file \"" << pipe << "\" format \"raw\" }\n";
    setenv("ALSA_CONFIG_PATH", (dir_ + "/asound.conf").c_str(), 1);
    bool opened = AudioOpen();
    unsetenv("ALSA_CONFIG_PATH");
    ASSERT_TRUE(opened) << "ALSA's file and null plugins come with libasound2";
  }
  void TearDown() override {
    std::thread reader([this] { ReadUntil([] { return false; }, 10); });  // to its end
    AudioClose();
    reader.join();
    close(played_);
    std::filesystem::remove_all(dir_);
  }

  // Reads what the device played until the condition holds, the writer
  // closed the pipe or the seconds have passed; false unless the condition held.
  bool ReadUntil(const std::function<bool()>& condition, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd ready{played_, POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0) continue;
      int16_t buffer[4096];
      ssize_t n = read(played_, buffer, sizeof buffer);
      if (n == 0) return condition();  // closed
      if (n > 0) samples_.insert(samples_.end(), buffer, buffer + n / 2);
    }
    return true;
  }
  // Waits until the pipe is nearly full: the player is then held at it.
  bool DeviceHeld() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int waiting = 0;
    while (ioctl(played_, FIONREAD, &waiting) == 0 && waiting < kPipeBytes * 3 / 4) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // What a listener hears: the samples as tones of one frequency each (a
  // square wave's half periods of about the same length), silence as 0 Hz.
  // Stretches of fewer than three half periods (where one tone was cut
  // into the next) are left out.
  struct Heard {
    double frequency;
    size_t frames;
  };
  std::vector<Heard> Tones() const {
    std::vector<size_t> runs;
    std::vector<bool> silent;
    for (size_t i = 0; i < samples_.size(); ++i) {
      bool sameRun = i > 0 && (samples_[i] > 0) == (samples_[i - 1] > 0) &&
                     (samples_[i] == 0) == (samples_[i - 1] == 0);
      if (!sameRun) runs.push_back(0), silent.push_back(samples_[i] == 0);
      ++runs.back();
    }
    std::vector<Heard> tones;
    for (size_t i = 0; i < runs.size();) {
      size_t j = i, frames = 0;
      while (j < runs.size() && silent[j] == silent[i] &&
             (silent[i] || (runs[j] + 2 >= runs[i] && runs[j] <= runs[i] + 2)))
        frames += runs[j++];
      if (j - i >= 3 || silent[i])
        tones.push_back({silent[i] ? 0 : kSpeakerSampleRate * (j - i) / (2.0 * frames), frames});
      i = j;
    }
    return tones;
  }
  static std::string Describe(const std::vector<Heard>& tones) {
    std::ostringstream text;
    for (const Heard& t : tones) text << t.frequency << " Hz x " << t.frames << "; ";
    return text.str();
  }

  static constexpr int kPipeBytes = 16384;
  std::string dir_;
  int played_ = -1;
  std::vector<int16_t> samples_;
};

TEST_F(SpeakerAudioTest, PlaysEachToneAtItsFrequencyForItsLength) {
  AudioPlay(300, 0.05);
  AudioPlay(500, 0.05);
  AudioPlay(0, 0.02);  // a rest
  AudioPlay(1000, 0.1);
  ASSERT_TRUE(ReadUntil([&] { return samples_.size() >= 0.22 * kSpeakerSampleRate; }, 10))
      << samples_.size();
  std::vector<Heard> tones = Tones();
  ASSERT_EQ(tones.size(), 4u) << Describe(tones);
  const Heard expected[] = {{300, 2205}, {500, 2205}, {0, 882}, {1000, 4410}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(tones[i].frequency, expected[i].frequency, 5) << Describe(tones);
    EXPECT_NEAR(tones[i].frames, expected[i].frames, 2) << Describe(tones);
  }
}

TEST_F(SpeakerAudioTest, SilenceCutsTheSoundingToneAndDropsTheQueue) {
  AudioPlay(440, 10);
  AudioPlay(550, 10);
  ASSERT_TRUE(DeviceHeld());
  AudioSilence();
  AudioPlay(700, 0.1);
  auto endsWith700 = [&] {
    std::vector<Heard> tones = Tones();
    return !tones.empty() && std::abs(tones.back().frequency - 700) < 5 &&
           tones.back().frames >= 4410 - 64;  // less a run the cut may have joined
  };
  ASSERT_TRUE(ReadUntil(endsWith700, 10)) << Describe(Tones());
  std::vector<Heard> tones = Tones();
  ASSERT_EQ(tones.size(), 2u) << Describe(tones);
  EXPECT_NEAR(tones[0].frequency, 440, 5);
  // What the device held when the silence came, not the ten seconds.
  EXPECT_LT(tones[0].frames, kSpeakerSampleRate / 2) << Describe(tones);
  EXPECT_NEAR(tones[1].frames, 4410, 64) << Describe(tones);
}

TEST_F(SpeakerAudioTest, ClosingDoesNotWaitForTheToneAndPlaysNoMore) {
  AudioPlay(440, 10);
  ASSERT_TRUE(DeviceHeld());
  std::thread reader([this] { ReadUntil([] { return false; }, 10); });  // until closed
  AudioClose();
  reader.join();
  std::vector<Heard> tones = Tones();
  ASSERT_EQ(tones.size(), 1u) << Describe(tones);
  EXPECT_LT(tones[0].frames, kSpeakerSampleRate / 2) << Describe(tones);
  size_t heard = samples_.size();
  AudioClose();
  AudioPlay(440, 0.1);  // closed: ignored
  EXPECT_FALSE(ReadUntil([&] { return samples_.size() > heard; }, 0.2));
}
