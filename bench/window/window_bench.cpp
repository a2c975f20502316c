// Figures of the window host beside the terminal host, both running at
// once: idle CPU at the main screen with the window open (under an Xvfb of
// its own) and in a terminal (a pseudo-terminal of 80x50) over the same
// seconds, and the display rate of the same ANSI screens through the
// unpaced virtual modem in both, the best of a few runs taken in turns (the
// machine's other work only ever slows a run). The end of a display run is
// the terminal's answer to a cursor position request sent after the
// screens. Prints them; fails only when a run cannot be made.
//   window_bench [megabytes [idle seconds [runs]]]   (default 10, 20 and 3)
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "pty_session.h"
#include "support/child_process.h"
#include "support/proc_stat.h"
#include "support/xvfb.h"
#include "support/xwd.h"
#include "terminal_run.h"

namespace {
using Clock = std::chrono::steady_clock;
// After the main screen shows, the start-up's last drawing settles.
constexpr int kSettleSeconds = 3;

// Coloured words, line ends and cursor moves, as boards send them.
std::string Screens(size_t bytes) {
  std::string out;
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7FFF; };
  while (out.size() < bytes) {
    out += "\x1b[" + std::to_string(30 + next() % 8) + ";" + std::to_string(40 + next() % 8) + "m";
    for (int i = 0, n = 3 + next() % 8; i < n; ++i) out += static_cast<char>('a' + next() % 26);
    out += next() % 9 == 0 ? "\r\n" : " ";
    if (next() % 200 == 0) out += "\x1b[" + std::to_string(2 + next() % 40) + ";1H\x1b[K";
  }
  return out + "\x1b[0m\x1b[6n";
}

// A program with no terminal: standard input, output and error on /dev/null.
pid_t SpawnDetached(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const std::string& dir) {
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Ours first: the first of a name is the one a program sees.
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(dir.c_str()) != 0) _exit(127);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  return pid;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 300 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) usleep(10000);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

std::string X(const std::string& display, const std::string& command) {
  return child::Output("DISPLAY=" + display + " " + command + " 2>/dev/null");
}

// The main screen is up when its status line (the picture's last row, red
// from its left edge) shows: the about window before it covers that row.
bool StatusLineShows(const std::string& display) {
  xwd::Shot shot;
  if (!xwd::Parse(X(display, "xwd -silent -name Clickdeck"), shot)) return false;
  int scale = std::min(shot.width / 640, shot.height / 400);
  if (scale < 1) return false;
  int x0 = (shot.width - 640 * scale) / 2, y0 = (shot.height - 400 * scale) / 2;
  int red = 0, all = 0;
  for (int y = 392 * scale; y < 400 * scale; y += scale)
    for (int x = 0; x < 15 * 8 * scale; x += scale, ++all)
      red += shot.At(x0 + x, y0 + y) == 0xAA0000;
  return red * 2 > all;
}

// Idle CPU of the processes over the same time, in per cent of a core.
std::vector<double> IdleCpu(const std::vector<pid_t>& pids, double seconds) {
  std::vector<long long> before;
  for (pid_t pid : pids) before.push_back(proc_stat::CpuTicks(pid));
  auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  double wall = SecondsSince(start);
  std::vector<double> percent;
  for (size_t i = 0; i < pids.size(); ++i)
    percent.push_back(100.0 * static_cast<double>(proc_stat::CpuTicks(pids[i]) - before[i]) /
                      sysconf(_SC_CLK_TCK) / wall);
  return percent;
}

// One display run on a call: the screens sent, and the seconds until the
// terminal's cursor report came back (-1: never).
double DisplayRun(int call, const std::string& screens) {
  auto start = Clock::now();
  std::thread board([&] {
    size_t done = 0;
    while (done < screens.size()) {
      ssize_t n = write(call, screens.data() + done, screens.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  });
  // The report comes once every byte before the request was taken.
  std::string answer;
  bool reported = false;
  while (!reported && SecondsSince(start) < 600) {
    pollfd p{call, POLLIN, 0};
    char buffer[256];
    if (poll(&p, 1, 1000) > 0) {
      ssize_t n = read(call, buffer, sizeof buffer);
      if (n <= 0) break;
      answer.append(buffer, static_cast<size_t>(n));
      size_t at = answer.find("\x1b[");
      reported = at != std::string::npos && answer.find('R', at) != std::string::npos;
    }
  }
  board.join();
  return reported ? SecondsSince(start) : -1;
}

std::vector<std::string> Environment(const std::string& dir, bool window) {
  return {"CLICKDECK_INI=" + dir + "/clickdeck.ini",
          "CLICKDECK_DRIVE_C=" + dir,
          "CLICKDECK_SPEAKER=none",
          "CLICKDECK_MODEM_PACE=off",
          "CLICKDECK_MODEM_TELNET=off",
          "TERM=xterm-256color",
          std::string("CLICKDECK_VIDEO_DISPLAY=") + (window ? "window" : "terminal")};
}

// The terminal in one mode, its board's socket and what was measured.
struct Side {
  explicit Side(const char* name) : name(name) {}
  const char* name;
  std::string dir;
  pid_t pid = -1;
  int listener = -1, port = 0, call = -1;
  double idleCpuPercent = -1, bestSeconds = -1;
};

bool Answer(Side& side) {
  pollfd waiting{side.listener, POLLIN, 0};
  side.call = poll(&waiting, 1, 20000) == 1 ? accept(side.listener, nullptr, nullptr) : -1;
  if (side.call < 0) std::fprintf(stderr, "window_bench: the %s did not call\n", side.name);
  return side.call >= 0;
}

void PrintFigures(const Side& side, double megabytes, double idleSeconds) {
  if (idleSeconds > 0)
    std::printf("%-8s idle CPU at the main screen over %.0f s: %.3f%% of a core\n", side.name,
                idleSeconds, side.idleCpuPercent);
  if (side.bestSeconds > 0)
    std::printf("%-8s display rate: %.2f MB/s (best run %.2f s)\n", side.name,
                megabytes / side.bestSeconds, side.bestSeconds);
  else
    std::printf("%-8s display rate: the run failed\n", side.name);
}

// Both at once: the window under the Xvfb, the terminal in a pseudo-terminal
// of 80x50, each at its main screen with a call of its own; then idle CPU of
// both over the same seconds, and display runs taken in turns.
bool Measure(const std::string& display, const std::string& screens, double idleSeconds, int rounds,
             Side& window, Side& terminal) {
  for (Side* side : {&window, &terminal}) {
    side->listener = Listen(side->port);
    side->dir = MakeWorkingDirectory("clickdeck-window-bench");
    if (side->listener < 0) return false;
  }
  std::vector<std::string> env = Environment(window.dir, true);
  env.push_back("DISPLAY=" + display);
  window.pid = SpawnDetached({CLICKDECK_BINARY}, env, window.dir);
  PtySession pty;
  if (!pty.Start({CLICKDECK_BINARY}, terminal.dir, Environment(terminal.dir, false), 50, 80))
    return false;
  terminal.pid = pty.Pid();
  auto start = Clock::now();
  bool up = false;
  while (!(up = StatusLineShows(display)) && SecondsSince(start) < 60)
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  if (!up || !pty.WaitFor("COM1:9600,N,8,1", 60)) {  // the status line
    std::fprintf(stderr, "window_bench: the main screen did not show in the %s\n",
                 up ? "terminal" : "window");
    return false;
  }
  std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
  if (idleSeconds > 0) {
    std::vector<double> idle = IdleCpu({window.pid, terminal.pid}, idleSeconds);
    window.idleCpuPercent = idle[0];
    terminal.idleCpuPercent = idle[1];
  }
  // Keys go to the window under the pointer.
  X(display, "xdotool search --name '^Clickdeck$' mousemove --window %1 5 5");
  X(display, "xdotool type --delay 10 ATDT127.0.0.1:" + std::to_string(window.port));
  X(display, "xdotool key Return");
  pty.Type("ATDT127.0.0.1:" + std::to_string(terminal.port) + "\r");
  if (!Answer(window) || !Answer(terminal)) return false;
  std::this_thread::sleep_for(std::chrono::seconds(2));  // CONNECT shown
  for (int round = 0; round < rounds; ++round) {
    for (Side* side : {&window, &terminal}) {
      double seconds = DisplayRun(side->call, screens);
      if (seconds < 0) return false;
      if (side->bestSeconds < 0 || seconds < side->bestSeconds) side->bestSeconds = seconds;
    }
  }
  return true;
}

void Clean(Side& side) {
  if (side.call >= 0) close(side.call);
  if (side.listener >= 0) close(side.listener);
  if (!side.dir.empty()) std::filesystem::remove_all(side.dir);
}
}  // namespace

int main(int argc, char** argv) {
  double megabytes = argc > 1 ? std::atof(argv[1]) : 10;
  double idleSeconds = argc > 2 ? std::atof(argv[2]) : 20;
  int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  std::string screens = Screens(static_cast<size_t>(megabytes * 1e6));
  double mb = static_cast<double>(screens.size()) / 1e6;
  pid_t xvfb = -1;
  std::string display = xvfb::Start("1400x1000x24", xvfb);
  if (display.empty()) {
    std::fprintf(stderr, "window_bench: Xvfb did not start\n");
    return 1;
  }
  Side window("window"), terminal("terminal");
  bool measured = Measure(display, screens, idleSeconds, rounds, window, terminal);
  Stop(window.pid);  // the terminal's ends with its pseudo-terminal
  xvfb::Stop(xvfb);
  Clean(window);
  Clean(terminal);
  std::printf("clickdeck: %s (%s)\n", CLICKDECK_BINARY, CLICKDECK_BUILD_KIND);
  std::printf("payload: %.1f MB of mixed ANSI through the unpaced virtual modem, %d runs each\n",
              mb, rounds);
  PrintFigures(window, mb, idleSeconds);
  PrintFigures(terminal, mb, idleSeconds);
  if (idleSeconds > 0) std::printf("target: window idle CPU under 0.2%% of a core\n");
  if (measured)
    std::printf("ratio window / terminal display rate: %.2f (target >= 1)\n",
                terminal.bestSeconds / window.bestSeconds);
  return measured ? 0 : 1;
}
