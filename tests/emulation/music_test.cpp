#include "emulation/music.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/speaker.h"
#include "support/headless_fixture.h"

namespace {
class MusicTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    MusicReset();
    HeadlessClearTones();
  }
  // Plays the text from the start values and answers what it queued.
  static std::vector<RecordedTone> Play(const std::string& text) {
    MusicReset();
    HeadlessClearTones();
    PlayMusic(text);
    return HeadlessTones();
  }
  // Polls the tune until it has ended, as the main loop does; answers how
  // long it played.
  static double PlayOut() {
    uint64_t start = HeadlessNow();
    while (MusicPlaying()) HeadlessAdvance(10000);
    return (HeadlessNow() - start) / 1e6;
  }
  static double TotalSeconds(const std::vector<RecordedTone>& tones) {
    double total = 0;
    for (const RecordedTone& t : tones) total += t.seconds;
    return total;
  }
};

struct Pitch {
  const char* text;
  double hertz;
};

// A of octave 2 is 440 Hz; octave 6 is rounded to whole hertz and the lower
// octaves are divided down from it (F of octave 3 is 5588 / 8 = 698.5 -> 699,
// where the exact pitch would round to 698).
const Pitch kPitches[] = {
    {"O2A", 440},   {"O6C", 4186},  {"O6C#", 4435}, {"O6D", 4699},     {"O6D#", 4978},
    {"O6E", 5274},  {"O6F", 5588},  {"O6F#", 5920}, {"O6G", 6272},     {"O6G#", 6645},
    {"O6A", 7040},  {"O6A#", 7459}, {"O6B", 7902},  {"O3F", 699},      {"O0C", 65},
    {"N1", 65},     {"N34", 440},   {"N84", 7902},  {"A", 1760},       {"O4A-", 1661},
    {"O4G+", 1661}, {"O4D-", 1109}, {"o2a", 440},   {" O 2\tA ", 440}, {"O6>C", 4186},
    {"O0<C", 65},   {"O3>C", 1047}, {"O3<C", 262},
};
}  // namespace

TEST_F(MusicTest, Pitches) {
  for (const Pitch& p : kPitches) {
    auto tones = Play(p.text);
    ASSERT_FALSE(tones.empty()) << p.text;
    // Only the first tone is compared, since a rest may follow it. O6>C gives the same 4186 as
    // O6C, and O0<C the same 65 as O0C: the octave stops at its limits.
    EXPECT_EQ(tones[0].frequency, p.hertz) << p.text;
  }
}

TEST_F(MusicTest, LengthsWithDotsAndTempo) {
  struct Length {
    const char* text;
    double seconds;
  };
  // A whole note lasts 240 / tempo seconds, so T32C1 takes 7.5. The start values are tempo 120 and
  // length 4, hence 0.5 for a bare C. Each dot adds half of what was added before: C4.. is 0.5 +
  // 0.25 + 0.125 = 0.875.
  for (Length l :
       {Length{"C", 0.5}, Length{"C4.", 0.75}, Length{"C4..", 0.875}, Length{"C2...", 1.875},
        Length{"L8C", 0.25}, Length{"C16", 0.125}, Length{"T60C", 1.0},
        Length{"T255L64C", 240.0 / (255 * 64)}, Length{"T32C1", 7.5}, Length{"P4", 0.5},
        Length{"P4.", 0.75}, Length{"P0", 0}, Length{"N0", 0.5}, Length{"L2N5", 1.0}}) {
    EXPECT_NEAR(TotalSeconds(Play(l.text)), l.seconds, 1e-9) << l.text;
  }
}

TEST_F(MusicTest, Articulation) {
  struct Case {
    const char* text;
    std::vector<double> seconds;
  };
  // The normal style sounds 7/8 of the note (0.4375 of 0.5) and staccato 3/4; legato fills it and
  // queues no rest. A pause is a single tone even under MS.
  for (const Case& c : {Case{"C", {0.4375, 0.0625}}, Case{"MNC", {0.4375, 0.0625}},
                        Case{"MLC", {0.5}}, Case{"MSC", {0.375, 0.125}}, Case{"MSP4", {0.5}}}) {
    auto tones = Play(c.text);
    ASSERT_EQ(tones.size(), c.seconds.size()) << c.text;
    for (size_t i = 0; i < tones.size(); ++i) EXPECT_NEAR(tones[i].seconds, c.seconds[i], 1e-9);
    if (tones.size() == 2) {
      EXPECT_EQ(tones[1].frequency, 0) << "the rest is silence";
    }
  }
}

TEST_F(MusicTest, SettingsCarryToTheNextText) {
  PlayMusic("T120O3L8CDEFG");
  auto tones = HeadlessTones();
  ASSERT_EQ(tones.size(), 10u);
  const double pitches[] = {523, 587, 659, 699, 784};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(tones[2 * i].frequency, pitches[i]);
    EXPECT_NEAR(tones[2 * i].seconds + tones[2 * i + 1].seconds, 0.25, 1e-9);
  }
  // This clears only the record of tones. D still comes out in octave 3 as an eighth, and the ML
  // of the text before leaves it without a rest.
  HeadlessClearTones();
  PlayMusic("MLC");
  PlayMusic("D");
  tones = HeadlessTones();
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_EQ(tones[1].frequency, 587);
  EXPECT_NEAR(tones[1].seconds, 0.25, 1e-9);
}

TEST_F(MusicTest, FaultStopsTheTextAndKeepsEarlierSettings) {
  struct Fault {
    const char* text;
    size_t tones;  // queued before the fault
  };
  // Every note before the fault counts two tones: CN5.D gives 4 because the dot after N5 stops the
  // text before D. E-F+G#A-B- has no fault and plays all five notes.
  for (Fault f : {Fault{"CO7D", 2},  Fault{"T20C", 0},        Fault{"T256C", 0}, Fault{"T31", 0},
                  Fault{"L8CXD", 2}, Fault{"B#", 0},          Fault{"C-", 0},    Fault{"E#", 0},
                  Fault{"F-", 0},    Fault{"E-F+G#A-B-", 10}, Fault{"L", 0},     Fault{"L0", 0},
                  Fault{"L65", 0},   Fault{"N85", 0},         Fault{"N", 0},     Fault{"O-1", 0},
                  Fault{"O", 0},     Fault{"P65", 0},         Fault{"P", 0},     Fault{"C0", 0},
                  Fault{"C65", 0},   Fault{"C#-4", 0},        Fault{"MX", 0},    Fault{"M", 0},
                  Fault{"X", 0},     Fault{"=", 0},           Fault{"O=x;", 0},  Fault{"CN5.D", 4},
                  Fault{"C;D", 2},   Fault{"T+200L-8", 0}}) {
    EXPECT_EQ(Play(f.text).size(), f.tones) << f.text;
  }
  MusicReset();
  PlayMusic("O3L8T60CO7D");  // the settings before the fault stay
  HeadlessClearTones();
  PlayMusic("E");
  auto tones = HeadlessTones();
  ASSERT_FALSE(tones.empty());
  EXPECT_EQ(tones[0].frequency, 659);
  // An eighth at tempo 60 lasts 240 / (60 * 8) = 0.5 s, so both settings survived the fault.
  EXPECT_NEAR(TotalSeconds(tones), 0.5, 1e-9);
  EXPECT_EQ(Play("T+200C").size(), 2u) << "a number may carry a sign";
}

TEST_F(MusicTest, AForegroundTunePlaysUntilItsNotesHaveSounded) {
  uint64_t start = HeadlessNow();
  PlayMusic("CDE");
  EXPECT_LT(HeadlessNow() - start, 10000u) << "PlayMusic returns at once";
  EXPECT_TRUE(MusicPlaying());
  double played = PlayOut();
  EXPECT_NEAR(played, 1.5, 0.06);
  EXPECT_EQ(SpeakerPending(), 0);
  PlayMusic("");
  EXPECT_FALSE(MusicPlaying()) << "an empty text is no tune";
  PlayMusic("O7");
  EXPECT_FALSE(MusicPlaying()) << "nor is a fault before any note";
  EXPECT_EQ(HeadlessTones().size(), 6u);
}

TEST_F(MusicTest, NotesBeyondTheQueueWaitForRoomAndTheTuneHoldsTenSecondsAtMost) {
  // 100 sixteenth notes, 12.5 seconds: 64 fit the speaker's queue, the rest
  // go in as it drains; what would sound past ten seconds is skipped.
  PlayMusic("L16" + std::string(100, 'C'));
  EXPECT_EQ(SpeakerPending(), 2 * kMusicQueueNotes);
  double played = PlayOut();
  EXPECT_NEAR(played, kMusicForegroundMicros / 1e6, 0.02);
  EXPECT_EQ(SpeakerPending(), 0);
  std::vector<RecordedTone> tones = HeadlessTones();
  EXPECT_EQ(tones.size(), 2u * 80);
  EXPECT_NEAR(TotalSeconds(tones), 10.0, 1e-4);
  HeadlessAdvanceSeconds(60);
  EXPECT_FALSE(MusicPlaying());
  EXPECT_EQ(HeadlessTones().size(), tones.size());
  // A note that would sound on past the end is cut there.
  MusicReset();
  HeadlessClearTones();
  PlayMusic("T32L1CC");  // two notes of 7.5 seconds
  PlayOut();
  tones = HeadlessTones();
  ASSERT_EQ(tones.size(), 3u);
  EXPECT_NEAR(tones[2].seconds, 2.5, 1e-6);
}

TEST_F(MusicTest, StopEndsTheTuneAtOnce) {
  PlayMusic("T32L1CCCCCCCCCC");  // 75 seconds
  HeadlessAdvanceSeconds(1);
  ASSERT_TRUE(MusicPlaying());
  MusicStop();
  EXPECT_FALSE(MusicPlaying());
  EXPECT_EQ(SpeakerPending(), 0);
  PlayMusic("C");
  EXPECT_TRUE(MusicPlaying()) << "the next tune plays";
}

TEST_F(MusicTest, BackgroundNotesNeverHoldAnyone) {
  uint64_t start = HeadlessNow();
  PlayMusic("MBCDE");
  EXPECT_FALSE(MusicPlaying());
  EXPECT_GT(SpeakerPending(), 0);
  PlayMusic(std::string(100, 'C'));  // still in the background
  EXPECT_LT(HeadlessNow() - start, 20000u);
  EXPECT_FALSE(MusicPlaying());
  // Polled, the waiting notes go in as the queue drains; a stop is for a
  // tune only.
  MusicStop();
  for (int i = 0; i < 60 * 20; ++i) {
    MusicPlaying();
    HeadlessAdvanceSeconds(0.05);
  }
  EXPECT_EQ(HeadlessTones().size(), 2u * 103);
  PlayMusic("MBCDEMF");  // back to the foreground: a tune of what is queued
  EXPECT_NEAR(PlayOut(), 1.5, 0.06);
}

namespace {
// Runs the command line; answers what it printed.
std::string RunTool(const std::string& command, const std::string& output) {
  // Standard error is captured as well because sox writes its stat report there.
  std::string line = command + " >" + output + " 2>&1";
  EXPECT_EQ(std::system(line.c_str()), 0) << line;
  std::ifstream in(output);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
}  // namespace

// The tune goes to a WAV file through the speaker's wav: backend; sox
// measures it: the pitch is the strongest line of the spectrum of the
// sounding part, the length that part with the silences trimmed away.
class MusicWavTest : public MusicTest {
  HeadlessOptions Options() override {
    HeadlessOptions o;
    o.settings.speaker = "wav:" + root_ + "/tune.wav";
    return o;
  }
};

TEST_F(MusicWavTest, RenderedTuneMeasuredBySox) {
  PlayMusic("T90 MS O2 P8 A4. P8");
  PlayOut();
  std::string wav = root_ + "/tune.wav";
  std::string trimmed = "sox " + wav + " -n silence 1 1s 0.1% reverse silence 1 1s 0.1% reverse";
  std::string stat = RunTool(trimmed + " stat", wav + ".stat");
  double length = 0;
  ASSERT_EQ(std::sscanf(stat.substr(stat.find("Length (seconds):")).c_str(),
                        "Length (seconds): %lf", &length),
            1)
      << stat;
  EXPECT_NEAR(length, 240.0 / (90 * 4) * 1.5 * 0.75, 0.001);  // dotted quarter, staccato
  std::istringstream spectrum(RunTool(trimmed + " stat -freq", wav + ".freq"));
  double frequency = 0, power = 0, bestFrequency = 0, bestPower = -1;
  std::string line;
  while (std::getline(spectrum, line))
    if (std::sscanf(line.c_str(), "%lf %lf", &frequency, &power) == 2 && power > bestPower) {
      bestPower = power;
      bestFrequency = frequency;
    }
  EXPECT_NEAR(bestFrequency, 440, 11) << "within one line of the spectrum";
  std::string info = RunTool("sox --i -D " + wav, wav + ".info");
  EXPECT_NEAR(std::atof(info.c_str()), 240.0 / 90 * (1.0 / 8 + 1.5 / 4 + 1.0 / 8), 0.001);
}
