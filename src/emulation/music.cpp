#include "emulation/music.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>

#include "platform/speaker.h"
#include "platform/timer.h"

namespace {
enum Articulation { kNormal, kLegato, kStaccato };

struct Tone {
  double frequency, seconds;
  bool foreground;  // ends with the tune's time
};

struct Player {
  int tempo = 120;
  int length = 4;
  int octave = 4;
  int articulation = kNormal;
  bool background = false;
  // Tones that found the speaker's queue full; they go in as it drains.
  std::deque<Tone> waiting;
  // A foreground tune sounds until its tones are done or its time is up.
  bool tune = false;
  uint64_t tuneEnds = 0;
  // Room left in the speaker's queue while a text is read: one poll of the
  // speaker per text, not one per note.
  int room = 0;
  // When the last tone queued ends (as the speaker times them).
  uint64_t queueEnds = 0;
};
Player g;

// A note sounds as a tone and, unless legato, a silence: two speaker tones.
constexpr int kQueueTones = 2 * kMusicQueueNotes;
// Tones kept waiting at most: as many as the interpreter's longest music
// text (4096 bytes) can give.
constexpr size_t kWaitingTones = 8192;
// Counted from C, where an octave begins, so A is 9 and B is 11.
constexpr int kSemitoneOfLetter[7] = {9, 11, 0, 2, 4, 5, 7};  // A to G

// Equal temperament with A of octave 2 at 440 Hz; octave 6 rounded to whole
// hertz and the lower octaves divided down from it.
double NoteFrequency(int octave, int semitone) {
  // For C the top is 4186 Hz, and octave 4 divides it by 4: 1046.5, rounded to 1047. The octave
  // must stay within 0 to 6, or the shift count leaves its range.
  long top = std::lround(440.0 * 16 * std::pow(2.0, (semitone - 9) / 12.0));
  return static_cast<double>(std::lround(static_cast<double>(top) / (1 << (6 - octave))));
}

// 240 / tempo is a whole note in seconds: tempo 120 and length 4 give 0.5. Each dot adds half of
// the previous addition, so one dot gives 0.75 and two give 0.875.
double Seconds(int length, int dots) {
  double seconds = 240.0 / (g.tempo * length), add = seconds;
  for (int i = 0; i < dots; ++i) {
    add /= 2;
    seconds += add;
  }
  return seconds;
}

// Queues a tone on the speaker. A foreground tone is cut at the tune's end
// and one that would start after it is not queued (false): what the speaker
// holds of a tune is done by its end, so every wait for it ends then too.
bool Sound(const Tone& tone) {
  uint64_t start = std::max(g.queueEnds, PlatformMicros());
  double seconds = tone.seconds;
  if (tone.foreground) {
    if (start >= g.tuneEnds) return false;
    seconds = std::min(seconds, static_cast<double>(g.tuneEnds - start) / 1e6);
  }
  SpeakerTone(tone.frequency, seconds);
  g.queueEnds = start + static_cast<uint64_t>(std::llround(seconds * 1e6));
  return true;
}

// Moves waiting tones into the speaker's queue while it has room; the rest
// of a tune whose time is up goes.
void Feed() {
  if (g.waiting.empty()) return;
  for (int room = kQueueTones - SpeakerPending(); room > 0 && !g.waiting.empty(); --room) {
    if (!Sound(g.waiting.front())) {
      g.waiting.clear();
      return;
    }
    g.waiting.pop_front();
  }
}

void QueueTone(double frequency, double seconds) {
  Tone tone{frequency, seconds, !g.background};
  if (g.waiting.empty() && g.room > 0) {
    Sound(tone);
    --g.room;
  } else if (g.waiting.size() < kWaitingTones) {
    g.waiting.push_back(tone);
  }
}

void Queue(double frequency, double seconds) {
  if (frequency <= 0) {
    QueueTone(0, seconds);
  } else if (g.articulation == kLegato) {
    QueueTone(frequency, seconds);
  } else {
    double sounding = seconds * (g.articulation == kNormal ? 7.0 / 8 : 3.0 / 4);
    QueueTone(frequency, sounding);
    QueueTone(0, seconds - sounding);
  }
}

// The text with blanks and tabs taken out, read left to right.
struct Reader {
  std::string text;
  size_t at = 0;

  explicit Reader(const std::string& music) {
    for (char c : music)
      if (c != ' ' && c != '\t') text.push_back(c);
  }
  bool AtEnd() const { return at >= text.size(); }
  char Peek() const { return AtEnd() ? '\0' : static_cast<char>(std::toupper(text[at])); }
  bool StartsNumber() const {
    char c = Peek();
    return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-';
  }
  // An optional sign and at least one digit; false when there is none.
  bool Number(int& value) {
    int sign = 1;
    if (Peek() == '+' || Peek() == '-') sign = text[at++] == '-' ? -1 : 1;
    if (!std::isdigit(static_cast<unsigned char>(Peek()))) return false;
    long n = 0;
    while (std::isdigit(static_cast<unsigned char>(Peek()))) {
      // The cap keeps a long run of digits from overflowing; it lies far above every range the
      // commands accept.
      n = std::min(n * 10 + (text[at++] - '0'), 1000000L);
    }
    value = static_cast<int>(sign * n);
    return true;
  }
  // The value is written even when it is out of range, so callers pass a local and copy it to g
  // only on success.
  bool NumberIn(int low, int high, int& value) {
    return Number(value) && value >= low && value <= high;
  }
  int Dots() {
    int dots = 0;
    while (Peek() == '.') {
      ++at;
      ++dots;
    }
    return dots;
  }
};

// A to G with its sharp or flat, length and dots.
bool Note(Reader& r, char letter) {
  int semitone = kSemitoneOfLetter[letter - 'A'];
  char accidental = r.Peek();
  if (accidental == '#' || accidental == '+' || accidental == '-') {
    ++r.at;
    int step = accidental == '-' ? -1 : 1;
    // No semitone between B and C or between E and F.
    if ((step > 0 && (letter == 'B' || letter == 'E')) ||
        (step < 0 && (letter == 'C' || letter == 'F')))
      return false;
    semitone += step;
  }
  int length = g.length;
  // A missing length means the current one, but a sign or digit that leads to no valid length is a
  // fault.
  if (r.StartsNumber() && !r.NumberIn(1, 64, length)) return false;
  Queue(NoteFrequency(g.octave, semitone), Seconds(length, r.Dots()));
  return true;
}

bool Command(Reader& r) {
  char c = r.Peek();
  ++r.at;
  int n = 0;
  switch (c) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'E':
    case 'F':
    case 'G':
      return Note(r, c);
    case 'N':
      if (!r.NumberIn(0, 84, n)) return false;
      // Note 1 is C of octave 0 and note 84 is B of octave 6; 46 gives 45 / 12 = 3 and 45 % 12 =
      // 9, the A of octave 3. Zero is a rest.
      Queue(n == 0 ? 0 : NoteFrequency((n - 1) / 12, (n - 1) % 12), Seconds(g.length, 0));
      return true;
    case 'O':
      if (!r.NumberIn(0, 6, n)) return false;
      g.octave = n;
      return true;
    case '>':
      if (g.octave < 6) ++g.octave;
      return true;
    case '<':
      if (g.octave > 0) --g.octave;
      return true;
    case 'L':
      if (!r.NumberIn(1, 64, n)) return false;
      g.length = n;
      return true;
    case 'P': {
      if (!r.NumberIn(0, 64, n)) return false;
      // Read even for P0, which queues nothing; a dot left behind would be taken as a command and
      // end the text.
      int dots = r.Dots();
      if (n > 0) Queue(0, Seconds(n, dots));
      return true;
    }
    case 'T':
      if (!r.NumberIn(32, 255, n)) return false;
      g.tempo = n;
      return true;
    case 'M': {
      char mode = r.Peek();
      ++r.at;
      switch (mode) {
        case 'F':
          g.background = false;
          return true;
        case 'B':
          g.background = true;
          return true;
        case 'N':
          g.articulation = kNormal;
          return true;
        case 'L':
          g.articulation = kLegato;
          return true;
        case 'S':
          g.articulation = kStaccato;
          return true;
        default:
          return false;
      }
    }
    default:
      return false;
  }
}
}  // namespace

void PlayMusic(const std::string& text) {
  g.room = kQueueTones - SpeakerPending();
  // A tune that plays already (two in one text given to the interpreter)
  // keeps its time.
  if (!g.tune) g.tuneEnds = PlatformMicros() + kMusicForegroundMicros;
  Reader reader(text);
  while (!reader.AtEnd() && Command(reader)) {
  }
  if (!g.background && (!g.waiting.empty() || SpeakerPending() > 0)) g.tune = true;
}

bool MusicPlaying() {
  if (!g.tune && g.waiting.empty()) return false;
  if (g.tune && PlatformMicros() >= g.tuneEnds) {
    MusicStop();
    return false;
  }
  Feed();
  if (g.tune && g.waiting.empty() && SpeakerPending() == 0) g.tune = false;
  return g.tune;
}

void MusicStop() {
  if (!g.tune) return;
  g.tune = false;
  g.waiting.clear();
  g.queueEnds = 0;
  SpeakerSilence();
}

void MusicReset() {
  if (g.tune || !g.waiting.empty()) SpeakerSilence();
  g = Player{};
}
