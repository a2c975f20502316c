// Figures of the window host beside the terminal host, in one run: idle CPU
// at the main screen with the window open (under an Xvfb of its own), and
// the display rate of the same ANSI screens through the unpaced virtual
// modem in the window and in a terminal (a pseudo-terminal of 80x50). The
// end of a run is the terminal's answer to a cursor position request sent
// after the screens. Prints them; fails only when a run cannot be made.
//   window_bench [megabytes [idle seconds]]   (default 10 and 20)
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

void WriteFile(const std::string& path, const std::string& text, bool executable = false) {
  std::ofstream(path, std::ios::binary) << text;
  if (executable) std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

std::string MakeWorkingDirectory() {
  char pattern[] = "/tmp/clickdeck-window-bench-XXXXXX";
  std::string dir = mkdtemp(pattern);
  WriteFile(dir + "/zv11s", "#!/bin/sh\nexit 0\n", true);
  WriteFile(dir + "/zv12s", "#!/bin/sh\nexit 0\n", true);
  std::string directory;
  for (int i = 0; i < 30; ++i) directory += std::string(55, ' ') + "\r\n";
  WriteFile(dir + "/DIALER.ZVX", directory);
  WriteFile(dir + "/zvt.cfg", "9600\r\n1\r\nAT&K4\r\nATZ\r\nBench\r\n");
  WriteFile(dir + "/clickdeck.ini", "");
  return dir;
}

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

long long ProcTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stoll(field);
  return ticks;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& dir, int* ptyMaster) {
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Ours first: the first of a name is the one a program sees.
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  pid_t pid;
  if (ptyMaster) {
    winsize size{50, 80, 0, 0};
    pid = forkpty(ptyMaster, nullptr, nullptr, &size);
  } else {
    pid = fork();
  }
  if (pid == 0) {
    if (!ptyMaster) {
      setsid();
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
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

std::string StartXvfb(pid_t& pid) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  std::string fd = std::to_string(fds[1]);
  pid = Spawn({"Xvfb", "-displayfd", fd, "-screen", "0", "1400x1000x24", "-nolisten", "tcp"}, {},
              "/", nullptr);
  close(fds[1]);
  std::string number;
  char c;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  return number.empty() ? "" : ":" + number;
}

void X(const std::string& display, const std::string& command) {
  std::string line = "DISPLAY=" + display + " " + command + " >/dev/null 2>&1";
  if (std::system(line.c_str()) != 0)
    std::fprintf(stderr, "window_bench: %s failed\n", command.c_str());
}

struct Figures {
  double seconds = -1, idleCpuPercent = -1;
};

// One run: the terminal in the window (display set) or in a pty.
Figures Run(const std::string& display, const std::string& screens, double idleSeconds) {
  Figures f;
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
    return f;
  int port = ntohs(addr.sin_port);
  std::string dir = MakeWorkingDirectory();
  bool window = !display.empty();
  std::vector<std::string> env = {
      "CLICKDECK_INI=" + dir + "/clickdeck.ini",
      "CLICKDECK_DRIVE_C=" + dir,
      "CLICKDECK_SPEAKER=none",
      "CLICKDECK_MODEM_PACE=off",
      "CLICKDECK_MODEM_TELNET=off",
      "TERM=xterm-256color",
      std::string("CLICKDECK_VIDEO_DISPLAY=") + (window ? "window" : "terminal")};
  if (window) env.push_back("DISPLAY=" + display);
  int master = -1;
  pid_t pid = Spawn({CLICKDECK_BINARY}, env, dir, window ? nullptr : &master);
  std::atomic<bool> reading{true};
  std::thread drain([&] {  // the terminal's screen output, read and dropped
    char buffer[65536];
    while (master >= 0 && reading) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 100) > 0 && read(master, buffer, sizeof buffer) <= 0) break;
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(8));  // start-up and the about window
  if (window && idleSeconds > 0) {
    long long before = ProcTicks(pid);
    auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
    f.idleCpuPercent = 100.0 * static_cast<double>(ProcTicks(pid) - before) / sysconf(_SC_CLK_TCK) /
                       SecondsSince(start);
  }
  std::string dial = "ATDT127.0.0.1:" + std::to_string(port);
  if (window) {
    X(display, "xdotool search --name '^Clickdeck$' mousemove --window %1 5 5");
    X(display, "xdotool type --delay 10 " + dial);
    X(display, "xdotool key Return");
  } else {
    dial += "\r";
    if (write(master, dial.data(), dial.size()) < 0) std::perror("window_bench");
  }
  pollfd waiting{listener, POLLIN, 0};
  int call = poll(&waiting, 1, 20000) == 1 ? accept(listener, nullptr, nullptr) : -1;
  if (call >= 0) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    auto start = Clock::now();
    std::thread board([&] {
      size_t done = 0;
      while (done < screens.size()) {
        ssize_t n = write(call, screens.data() + done, screens.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
    });
    // The cursor position report comes once every byte before it was taken.
    std::string answer;
    while (answer.find('R') == std::string::npos && SecondsSince(start) < 600) {
      pollfd p{call, POLLIN, 0};
      char buffer[256];
      if (poll(&p, 1, 1000) > 0) {
        ssize_t n = read(call, buffer, sizeof buffer);
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
      }
    }
    if (answer.find('R') != std::string::npos) f.seconds = SecondsSince(start);
    shutdown(call, SHUT_RDWR);
    board.join();
    close(call);
  }
  close(listener);
  Stop(pid);
  reading = false;
  drain.join();
  if (master >= 0) close(master);
  std::filesystem::remove_all(dir);
  return f;
}
}  // namespace

int main(int argc, char** argv) {
  double megabytes = argc > 1 ? std::atof(argv[1]) : 10;
  double idleSeconds = argc > 2 ? std::atof(argv[2]) : 20;
  std::string screens = Screens(static_cast<size_t>(megabytes * 1e6));
  pid_t xvfb = -1;
  std::string display = StartXvfb(xvfb);
  if (display.empty()) {
    std::fprintf(stderr, "window_bench: Xvfb did not start\n");
    return 1;
  }
  Figures window = Run(display, screens, idleSeconds);
  Figures terminal = Run("", screens, 0);
  Stop(xvfb);
  double mb = static_cast<double>(screens.size()) / 1e6;
  std::printf("payload: %.1f MB of mixed ANSI through the unpaced virtual modem\n", mb);
  if (idleSeconds > 0)
    std::printf(
        "window idle CPU at the main screen over %.0f s: %.3f%% of a core (target < 0.2%%)\n",
        idleSeconds, window.idleCpuPercent);
  if (window.seconds > 0)
    std::printf("window display rate: %.2f MB/s (%.2f s)\n", mb / window.seconds, window.seconds);
  if (terminal.seconds > 0)
    std::printf("terminal display rate: %.2f MB/s (%.2f s)\n", mb / terminal.seconds,
                terminal.seconds);
  if (window.seconds > 0 && terminal.seconds > 0)
    std::printf("ratio window / terminal: %.2f (target >= 1)\n", terminal.seconds / window.seconds);
  return window.seconds > 0 && terminal.seconds > 0 ? 0 : 1;
}
