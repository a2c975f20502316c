// The interpreter's throughput on three kinds of data, beside libvterm's
// screen layer fed the same bytes: plain text, colour-heavy ANSI art (real
// board screens) and cursor-movement-heavy data. Prints MB/s and the ratio.
// Then how long the worst received sequences hold the caller: nested AVATAR
// repeats as deep as a pattern allows, of text, line feeds, clears and
// bells (libvterm has no AVATAR to compare with).
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "emulation/ansi.h"
#include "emulation/music.h"
#include "platform/headless.h"
#include "platform/speaker.h"
#include "platform/video.h"

namespace {
constexpr int kRows = 41, kColumns = 80;
constexpr size_t kDataBytes = 8 << 20;

std::string PlainText(std::mt19937& random) {
  std::string data;
  std::uniform_int_distribution<int> printable(32, 126), length(0, 79);
  while (data.size() < kDataBytes) {
    int n = length(random);
    for (int i = 0; i < n; ++i) data.push_back(static_cast<char>(printable(random)));
    data += "\r\n";
  }
  return data;
}

std::string ColourArt() {
  std::string screens;
  for (const char* name : {"pm-iniq.ans", "drm-inq1.ans", "userstat.ans"}) {
    std::ifstream in(std::string(CLICKDECK_ART_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string art = text.str();
    screens += "\x1b[2J" + art.substr(0, art.find('\x1a'));
  }
  std::string data;
  while (data.size() < kDataBytes) data += screens;
  return data;
}

// Screens drawn by position, as boards draw forms, status screens and
// light-bar menus: a cursor movement every few characters (absolute
// positioning, relative moves, save and restore, erase to end of line),
// each followed by a short word.
std::string CursorMoves(std::mt19937& random) {
  std::string data;
  std::uniform_int_distribution<int> row(1, kRows), col(1, kColumns), kind(0, 19), amount(1, 20),
      word(1, 8), letter('a', 'z');
  while (data.size() < kDataBytes) {
    int k = kind(random);
    if (k < 8) {
      data += "\x1b[" + std::to_string(row(random)) + ";" + std::to_string(col(random)) + "H";
    } else if (k < 13) {
      data += "\x1b[" + std::to_string(amount(random)) + "C";
    } else if (k < 16) {
      data += "\x1b[" + std::to_string(amount(random)) + "ABD"[k - 13];
    } else if (k < 18) {
      data += "\x1b[s\x1b[" + std::to_string(row(random)) + "H*\x1b[u";
    } else {
      data += "\x1b[K";
    }
    for (int n = word(random); n > 0; --n) data.push_back(static_cast<char>(letter(random)));
  }
  return data;
}

// ^V^Y with the pattern and the count.
std::string Repeat(const std::string& pattern, int count) {
  return std::string("\x16\x19") + static_cast<char>(pattern.size()) + pattern +
         static_cast<char>(count);
}

// The inner bytes repeated 255 times, that repeated 255 times, and so on,
// levels deep.
std::string Nesting(const std::string& inner, int levels) {
  std::string pattern = inner;
  for (int level = 0; level < levels; ++level) pattern = Repeat(pattern, 255);
  return pattern;
}

// As many copies of the two-level nesting as one outer pattern holds, the
// inner bytes as often as the level below holds them.
std::string WideNesting(const std::string& inner) {
  std::string level;
  while (level.size() + inner.size() <= 60) level += inner;
  std::string outer;
  while (outer.size() + level.size() + 4 <= 255) outer += Repeat(level, 255);
  return Repeat(outer, 255);
}

using Feed = std::function<void(const std::string&)>;

double Seconds(const std::string& data, const Feed& feed) {
  constexpr size_t kChunk = 4096;  // as bytes come from the receive buffer in bursts
  auto start = std::chrono::steady_clock::now();
  for (size_t at = 0; at < data.size(); at += kChunk) feed(data.substr(at, kChunk));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of several runs of each, in MB/s, taken in turns so that a busy
// machine slows both alike.
void Compare(const std::string& data, const Feed& ours, const Feed& theirs, double& oursMBs,
             double& theirsMBs) {
  double bestOurs = 1e9, bestTheirs = 1e9;
  for (int run = 0; run < 9; ++run) {
    bestOurs = std::min(bestOurs, Seconds(data, ours));
    bestTheirs = std::min(bestTheirs, Seconds(data, theirs));
  }
  oursMBs = data.size() / bestOurs / 1e6;
  theirsMBs = data.size() / bestTheirs / 1e6;
}
}  // namespace

int main() {
  HeadlessStart();
  VideoLoad8x8Font();
  VideoSetBlink(false);
  AnsiInit();
  AnsiSetWindow(-1, 1, 2, kColumns, kRows + 1);
  AnsiClearWindow();

  VTerm* vt = vterm_new(kRows, kColumns);
  vterm_set_utf8(vt, 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);

  std::mt19937 random(42);
  struct Kind {
    const char* name;
    std::string data;
  };
  std::vector<Kind> kinds = {{"plain text", PlainText(random)},
                             {"colour ANSI art", ColourArt()},
                             {"cursor movement", CursorMoves(random)}};
  std::printf("%-18s %14s %14s %8s\n", "data", "clickdeck MB/s", "libvterm MB/s", "ratio");
  const int16_t off = 0;
  for (const Kind& kind : kinds) {
    double ours = 0, theirs = 0;
    Compare(
        kind.data, [&](const std::string& s) { AnsiWriteString(s, off, off); },
        [&](const std::string& s) { vterm_input_write(vt, s.data(), s.size()); }, ours, theirs);
    std::printf("%-18s %14.1f %14.1f %7.1fx\n", kind.name, ours, theirs, ours / theirs);
  }
  vterm_free(vt);

  struct Hostile {
    std::string name;
    std::string bytes;
  };
  std::vector<Hostile> hostile;
  struct Inner {
    const char* name;
    std::string bytes;
  } inners[] = {{"text", "x"},
                {"^Y", "\x19x\xff"},
                {"line feeds", "\n"},
                {"clears", "\x0c"},
                {"areas", "\x16\x0d\x1f*\x28\x50"},
                {"inserts", "\x16\x09x"},
                {"bells", "\a"}};
  for (const Inner& inner : inners) {
    for (int levels : {2, 3, 5, 9, 16})
      hostile.push_back(
          {std::string(inner.name) + " x" + std::to_string(levels), Nesting(inner.bytes, levels)});
    hostile.push_back({std::string(inner.name) + " wide", WideNesting(inner.bytes)});
  }
  std::printf("\n%-18s %14s\n", "sequence", "held ms");
  for (const Hostile& h : hostile) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
      auto start = std::chrono::steady_clock::now();
      AnsiWriteString(h.bytes, off, off);
      best = std::min(
          best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      SpeakerSilence();
    }
    std::printf("%-18s %14.1f\n", h.name.c_str(), best * 1000);
  }
  HeadlessStop();
  return 0;
}
