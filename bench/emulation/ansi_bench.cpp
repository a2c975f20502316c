// The interpreter's throughput on three kinds of data, beside libvterm's
// screen layer fed the same bytes: plain text, colour-heavy ANSI art (real
// board screens) and cursor-movement-heavy data. Prints MB/s and the ratio.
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
  HeadlessStop();
  return 0;
}
