// The user's terminal, measured: what the renderer sends and how long it
// takes, and the platform demo in a pseudo-terminal for the idle CPU of a
// tight polling loop and the time a key takes to reach the program.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/host/render.h"
#include "platform/video.h"

namespace {
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void FillRandom(ScreenImage& image, std::mt19937& random) {
  for (uint8_t& b : image.cells) b = static_cast<uint8_t>(random());
}

// A screen of text in one colour, as most screens are.
void FillText(ScreenImage& image, char first, uint8_t attr) {
  for (int i = 0; i < kScreenRows * kScreenColumns; ++i) {
    image.cells[2 * i] = static_cast<uint8_t>(first + i % 26);
    image.cells[2 * i + 1] = attr;
  }
}

void RenderFigures() {
  struct Level {
    const char* name;
    ColourLevel level;
  } levels[] = {{"24-bit", ColourLevel::kTrueColour},
                {"256", ColourLevel::k256},
                {"16", ColourLevel::k16},
                {"mono", ColourLevel::kMono}};
  std::printf("Renderer, 80x50 (bytes sent to the user's terminal):\n");
  std::printf("  %-7s %14s %14s %10s %16s\n", "colours", "full (random)", "full (text)", "one cell",
              "full frame time");
  for (const Level& l : levels) {
    std::mt19937 random(1);
    ScreenRenderer renderer(l.level);
    ScreenImage a, b;
    std::string out;
    FillText(a, 'a', 0x17);
    renderer.Frame(a, out);
    out.clear();
    FillText(b, 'A', 0x17);
    renderer.Frame(b, out);
    size_t text = out.size();
    out.clear();
    b.cells[2 * (25 * 80 + 40)] = '#';
    renderer.Frame(b, out);
    size_t one = out.size();
    // Every cell a new character and colour, frame after frame.
    const int frames = 2000;
    size_t total = 0;
    auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
      FillRandom(i % 2 ? a : b, random);
      out.clear();
      renderer.Frame(i % 2 ? a : b, out);
      total += out.size();
    }
    double each = Seconds(Clock::now() - start) / frames;
    std::printf("  %-7s %14zu %14zu %10zu %13.1f us\n", l.name, total / frames, text, one,
                each * 1e6);
  }
  // What every wait costs: a picture of video memory compared with the last.
  HeadlessStart();
  VideoLoad8x8Font();
  ScreenRenderer renderer(ColourLevel::kTrueColour);
  std::string out;
  ScreenImage image;
  ScreenFromVideo(false, image);
  renderer.Frame(image, out);
  const int frames = 20000;
  auto start = Clock::now();
  for (int i = 0; i < frames; ++i) {
    out.clear();
    ScreenFromVideo(false, image);
    renderer.Frame(image, out);
  }
  std::printf("  unchanged screen (checked before every sleep): %.1f us\n",
              Seconds(Clock::now() - start) / frames * 1e6);
  HeadlessStop();
}

// Nanoseconds every thread of the process has run so far.
long long CpuNanos(pid_t pid) {
  long long total = 0;
  std::string dir = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream in(dir + "/" + e->d_name + "/schedstat");
      long long ns = 0;
      if (in >> ns) total += ns;
    }
    closedir(d);
  }
  return total;
}

off_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

struct Child {
  pid_t pid = -1;
  int master = -1;
  std::string log;
};

// A program in a pseudo-terminal of 80x50 with its log in dir: the platform
// demo, or (baseline) a reader that blocks in read() and logs each byte.
Child Start(const std::string& dir, bool baseline) {
  Child child;
  child.log = dir + (baseline ? "/baseline" : "/log");
  winsize ws{};
  ws.ws_row = 50;
  ws.ws_col = 80;
  child.pid = forkpty(&child.master, nullptr, nullptr, &ws);
  if (child.pid != 0) return child;
  if (baseline) {
    termios raw{};
    tcgetattr(0, &raw);
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
    int log = open(child.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char byte;
    while (read(0, &byte, 1) == 1 && byte != 'q') {
      if (write(log, &byte, 1) != 1) break;
    }
    _exit(0);
  }
  setenv("TERM", "xterm-256color", 1);
  setenv("COLORTERM", "truecolor", 1);
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  setenv("PLATFORM_DEMO_LOG", child.log.c_str(), 1);
  execl(PLATFORM_DEMO_PATH, PLATFORM_DEMO_PATH, "input", static_cast<char*>(nullptr));
  _exit(127);
}

// Reads (and forgets) what the program draws until the time has passed.
void Drain(const Child& child, double seconds) {
  auto until = Clock::now() + std::chrono::duration<double>(seconds);
  char buffer[65536];
  while (Clock::now() < until) {
    pollfd p{child.master, POLLIN, 0};
    if (poll(&p, 1, 10) > 0 && read(child.master, buffer, sizeof buffer) <= 0) return;
  }
}

void Stop(const Child& child) {
  if (write(child.master, "q", 1) != 1) kill(child.pid, SIGTERM);
  Drain(child, 0.2);
  int status = 0;
  waitpid(child.pid, &status, 0);
  close(child.master);
  unlink(child.log.c_str());
}

// Keys typed 50 ms apart (the program asleep), each timed until its log
// line is written.
void KeyLatency(const char* what, const Child& child) {
  std::vector<double> ms;
  for (int i = 0; i < 40; ++i) {
    Drain(child, 0.05);
    off_t size = FileSize(child.log);
    auto sent = Clock::now();
    if (write(child.master, "k", 1) != 1) break;
    // Checks with short sleeps: a busy loop here would keep the kernel's
    // pseudo-terminal worker off this processor and delay the key itself.
    while (FileSize(child.log) == size && Seconds(Clock::now() - sent) < 1) usleep(20);
    ms.push_back(Seconds(Clock::now() - sent) * 1000);
  }
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  std::printf("  %-34s median %.3f ms, 90%% within %.3f ms, worst %.3f ms\n", what,
              ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back());
}

void TerminalFigures() {
  char pattern[] = "/tmp/clickdeck-bench-XXXXXX";
  std::string dir = mkdtemp(pattern);
  Child demo = Start(dir, false);
  Drain(demo, 1.0);
  if (FileSize(demo.log) == 0) {
    std::printf("The platform demo did not start.\n");
    return;
  }
  const double idleSeconds = 10;
  long long before = CpuNanos(demo.pid);
  Drain(demo, idleSeconds);
  double cpu = (CpuNanos(demo.pid) - before) / 1e9 / idleSeconds;
  std::printf("Idle CPU of the polling demo over %.0f s: %.3f%% of a core (target below 1%%)\n",
              idleSeconds, cpu * 100);
  std::printf("Key to program (target within 2 ms), through a pseudo-terminal:\n");
  KeyLatency("the platform demo, polling:", demo);
  Stop(demo);
  Child baseline = Start(dir, true);
  Drain(baseline, 0.2);
  KeyLatency("a program blocked in read():", baseline);
  Stop(baseline);
  rmdir(dir.c_str());
}
}  // namespace

int main() {
  RenderFigures();
  TerminalFigures();
}
