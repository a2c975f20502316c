// Figures of the real terminal: display throughput with the virtual modem
// unpaced beside minicom fed the same bytes, idle CPU at the main screen,
// peak resident memory. Prints them; fails only when a run cannot be made.
//   terminal_bench [--terminal PROGRAM] [megabytes [idle seconds]]
//       (default: this build's terminal, 20 MB and 30 s; 0 s: no idle figure)
//   terminal_bench --train [megabytes]          the profile-guided build's training run
// --terminal measures another build, such as the packaged one
// (/usr/lib/clickdeck/clickdeck, or build-release/src/app/clickdeck).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "pty_session.h"
#include "support/proc_stat.h"
#include "terminal_run.h"

namespace {
// The payload's words are all lower case, so this text can match only at its end.
constexpr const char* kEndMarker = "BENCH-END-MARK";

uint32_t NextRandom(uint32_t& seed) {
  return seed = seed * 1103515245u + 12345u;
}

const char* const kWords[] = {"bulletin", "board",  "system", "message", "files", "door",
                              "sysop",    "upload", "zmodem", "ansi",    "the",   "of"};

// Mixed ANSI: coloured words, line ends, cursor moves and line clears.
void AppendMixedAnsi(std::string& out, size_t bytes, uint32_t seed) {
  size_t end = out.size() + bytes;
  while (out.size() < end) {
    uint32_t r = NextRandom(seed) >> 16;
    switch (r % 16) {
      case 0:
        out += "\x1B[" + std::to_string(1 + r % 2) + ";3" + std::to_string(r % 8) + "m";
        break;
      case 1:
        out += "\x1B[4" + std::to_string(r % 8) + "m";
        break;
      case 2:
        out += "\r\n";
        break;
      case 3:
        out += "\x1B[" + std::to_string(1 + r % 40) + ";" + std::to_string(1 + r % 79) + "H";
        break;
      case 4:
        out += "\x1B[K";
        break;
      case 5:
        out += "\x1B[0m";
        break;
      default:
        out += std::string(kWords[r % 12]) + " ";
        break;
    }
  }
}

// AVATAR: attributes, cursor moves, repeated characters and line clears.
// Its argument bytes avoid XON and XOFF, which the terminal acts on wherever
// they come.
void AppendMixedAvatar(std::string& out, size_t bytes, uint32_t seed) {
  auto argument = [](uint32_t value) {
    char c = static_cast<char>(value);
    return c == '\x11' || c == '\x13' ? static_cast<char>(value + 1) : c;
  };
  size_t end = out.size() + bytes;
  while (out.size() < end) {
    uint32_t r = NextRandom(seed) >> 16;
    switch (r % 12) {
      case 0:
        out += {'\x16', '\x01', argument(r % 128)};
        break;
      case 1:
        out += {'\x16', '\x08', argument(1 + r % 40), argument(1 + r % 79)};
        break;
      case 2:
        out += {'\x19', static_cast<char>(0xB0 + r % 4), argument(1 + r % 30)};
        break;
      case 3:
        out += {'\x16', '\x07'};
        break;
      case 4:
        out += "\r\n";
        break;
      default:
        out += std::string(kWords[r % 12]) + " ";
        break;
    }
  }
}

std::string WithEndMarker(std::string screens) {
  screens += "\x1B[0m\x1B[2J\x1B[H";
  screens += kEndMarker;
  return screens;
}

std::string MixedAnsi(size_t bytes) {
  std::string out;
  out.reserve(bytes + 64);
  AppendMixedAnsi(out, bytes, 12345);
  return WithEndMarker(std::move(out));
}

// What the profile-guided build trains the terminal on: ANSI screens with an
// AVATAR one now and then, as boards send them. Most are ANSI: the branches
// of the main loop that every byte takes are weighed by what most boards send.
std::string TrainingScreens(size_t bytes) {
  std::string out;
  out.reserve(bytes + 64);
  constexpr size_t kChunk = 64 * 1024;
  for (uint32_t seed = 1; out.size() < bytes; ++seed) {
    AppendMixedAnsi(out, kChunk * 7, seed);
    AppendMixedAvatar(out, kChunk, seed);
  }
  return WithEndMarker(std::move(out));
}

// A write may take only part of the data, so it goes on from where the last one ended. Blocks
// while the receiver is behind, hence the callers' separate threads.
bool SendAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// VmHWM is the kernel's high-water mark of resident memory, so one late reading covers everything
// before it. stoll skips the blanks ahead of the number and stops at the unit; -1 means that the
// line was not found.
long long PeakRssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
  return -1;
}

// A negative value means not measured; a run that ends early returns with whatever it had filled
// in so far.
struct ClickdeckFigures {
  double seconds = -1;
  double cpuSeconds = -1;  // of the terminal's process during the display run
  double idleCpuPercent = -1;
  long long peakRssKb = -1;
};

ClickdeckFigures RunClickdeck(const std::string& program, const std::string& payload,
                              double idleSeconds) {
  ClickdeckFigures figures;
  int port = 0;
  int listener = Listen(port);
  std::string dir = MakeWorkingDirectory("clickdeck-bench");
  WriteFile(dir + "/phonebook.txt", "5550100 127.0.0.1:" + std::to_string(port) + "\n");
  PtySession terminal;
  std::vector<std::string> environment = {"TERM=xterm-256color",
                                          "CLICKDECK_INI=" + dir + "/clickdeck.ini",
                                          "CLICKDECK_MODEM_PHONEBOOK=" + dir + "/phonebook.txt",
                                          "CLICKDECK_MODEM_PACE=off",
                                          "CLICKDECK_SPEAKER=none",
                                          "CLICKDECK_DRIVE_C=" + dir,
                                          "CLICKDECK_COM1=modem"};
  if (listener < 0 || !terminal.Start({program}, dir, environment, 50, 80)) {
    std::fprintf(stderr, "terminal_bench: cannot start the terminal\n");
    return figures;
  }
  if (!terminal.WaitFor("COM1:9600,N,8,1", 30)) {  // the status line
    std::fprintf(stderr, "terminal_bench: the main screen did not appear\n");
    return figures;
  }
  if (idleSeconds > 0) {
    // Idle at the main screen, once the start-up's drawing is done.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    long long ticksBefore = proc_stat::CpuTicks(terminal.Pid());
    auto idleStart = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
    double idleWall = SecondsSince(idleStart);
    long long ticksAfter = proc_stat::CpuTicks(terminal.Pid());
    figures.idleCpuPercent =
        100.0 * static_cast<double>(ticksAfter - ticksBefore) / sysconf(_SC_CLK_TCK) / idleWall;
    figures.peakRssKb = PeakRssKb(terminal.Pid());
  }

  terminal.Type("ATDT5550100\r");
  pollfd waiting{listener, POLLIN, 0};
  int call = poll(&waiting, 1, 10000) == 1 ? accept(listener, nullptr, nullptr) : -1;
  if (call < 0 || !terminal.WaitFor("CONNECT", 10)) {
    std::fprintf(stderr, "terminal_bench: the call did not connect\n");
    return figures;
  }
  long long cpuBefore = proc_stat::CpuTicks(terminal.Pid());
  auto start = std::chrono::steady_clock::now();
  // Ten seconds after the board has sent the last byte the end must show.
  std::atomic<double> sentAt{-1};
  std::thread board([&] {
    SendAll(call, payload);
    sentAt = SecondsSince(start);
  });
  bool seen = terminal.WaitFor(kEndMarker, 600,
                               [&] { return sentAt >= 0 && SecondsSince(start) > sentAt + 10; });
  figures.seconds = seen ? SecondsSince(start) : -1;
  figures.cpuSeconds =
      static_cast<double>(proc_stat::CpuTicks(terminal.Pid()) - cpuBefore) / sysconf(_SC_CLK_TCK);
  shutdown(call, SHUT_RDWR);  // a board still sending gives up
  board.join();
  figures.peakRssKb = PeakRssKb(terminal.Pid());  // now with the display run behind it
  close(call);
  close(listener);
  terminal.Stop();
  std::filesystem::remove_all(dir);
  return figures;
}

// minicom on one end of a pseudo-terminal pair, the bytes written into the
// other end, its screen drawn into a pseudo-terminal of 80x50.
double RunMinicom(const std::string& payload) {
  int line = -1, device = -1;
  char name[256];
  if (openpty(&line, &device, name, nullptr, nullptr) != 0) return -1;
  termios raw{};
  tcgetattr(device, &raw);
  cfmakeraw(&raw);
  tcsetattr(device, TCSANOW, &raw);
  char pattern[] = "/tmp/clickdeck-minicom-XXXXXX";
  std::string home = mkdtemp(pattern);
  PtySession minicom;
  if (!minicom.Start({"minicom", "-D", name, "-b", "9600", "-o", "-c", "on"}, home,
                     {"TERM=xterm-256color", "HOME=" + home, "MINICOM="}, 50, 80)) {
    return -1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(5));
  auto start = std::chrono::steady_clock::now();
  std::atomic<double> sentAt{-1};
  std::thread feeder([&] {
    SendAll(line, payload);
    sentAt = SecondsSince(start);
  });
  bool seen = minicom.WaitFor(kEndMarker, 600,
                              [&] { return sentAt >= 0 && SecondsSince(start) > sentAt + 10; });
  double seconds = seen ? SecondsSince(start) : -1;
  minicom.Stop();
  close(line);  // unblocks the feeder if minicom stopped reading
  feeder.join();
  close(device);
  std::filesystem::remove_all(home);
  return seconds;
}

// The profile-guided build's training run: the terminal draws the screens
// and ends; its instrumented build writes its counts as it ends.
int Train(double megabytes) {
  std::string screens = TrainingScreens(static_cast<size_t>(megabytes * 1e6));
  ClickdeckFigures run = RunClickdeck(CLICKDECK_BINARY, screens, 0);
  if (run.seconds <= 0) {
    std::fprintf(stderr, "terminal_bench: the end of the training screens never showed\n");
    return 1;
  }
  std::printf("terminal_bench: trained on %.1f MB of ANSI and AVATAR screens in %.2f s\n",
              screens.size() / 1e6, run.seconds);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--train")
    return Train(argc > 2 ? std::atof(argv[2]) : 5);
  std::string program = CLICKDECK_BINARY, build = CLICKDECK_BUILD_KIND;
  if (argc > 2 && std::string(argv[1]) == "--terminal") {
    program = argv[2];
    build = "as given";
    argc -= 2;
    argv += 2;
  }
  if (access(program.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "terminal_bench: no terminal to run at %s\n", program.c_str());
    return 1;
  }
  double megabytes = argc > 1 ? std::atof(argv[1]) : 20;
  double idleSeconds = argc > 2 ? std::atof(argv[2]) : 30;
  std::string payload = MixedAnsi(static_cast<size_t>(megabytes * 1e6));
  double mb = payload.size() / 1e6;

  ClickdeckFigures clickdeck = RunClickdeck(program, payload, idleSeconds);
  double minicom = RunMinicom(payload);

  std::printf("clickdeck: %s (%s)\n", program.c_str(), build.c_str());
  std::printf("payload: %.1f MB of mixed ANSI\n", mb);
  if (clickdeck.seconds > 0)
    std::printf(
        "clickdeck display throughput: %.2f MB/s (%.2f s; target >= 10 MB/s), using %.2f s of "
        "CPU\n",
        mb / clickdeck.seconds, clickdeck.seconds, clickdeck.cpuSeconds);
  else
    std::printf(
        "clickdeck display throughput: not measured: the end of the data never showed, so bytes\n"
        "  were lost on the way (the receive buffer overflowed: the virtual modem does not stop\n"
        "  for the terminal's XOFF)\n");
  if (minicom > 0)
    std::printf("minicom display throughput: %.2f MB/s (%.2f s)\n", mb / minicom, minicom);
  if (clickdeck.seconds > 0 && minicom > 0)
    std::printf("ratio clickdeck / minicom: %.2f\n", minicom / clickdeck.seconds);
  if (idleSeconds > 0)
    std::printf(
        "clickdeck idle CPU at the main screen over %.0f s: %.3f%% of a core (target < 0.1%%)\n",
        idleSeconds, clickdeck.idleCpuPercent);
  std::printf("clickdeck peak resident memory: %.1f MB (target < 16 MB)\n",
              clickdeck.peakRssKb / 1024.0);
  return clickdeck.seconds > 0 ? 0 : 1;
}
