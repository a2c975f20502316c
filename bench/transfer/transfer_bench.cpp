// Prints the ZMODEM rate of a file (20 MB by default) downloaded through the
// unpaced virtual modem with telnet, by gsz and rz on the lent port from
// the demo board's sz, beside sz and rz over plain socat TCP.
//   transfer_bench [megabytes]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "best_of.h"
#include "platform/programs.h"
#include "platform/settings.h"
#include "platform/unattended.h"
#include "support/child_process.h"
#include "support/serial_test_driver.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

struct Dirs {
  std::string root, far, near;
  Dirs() {
    char pattern[] = "/tmp/clickdeck-transfer-bench-XXXXXX";
    root = mkdtemp(pattern);
    far = root + "/far";
    near = root + "/near";
    fs::create_directories(far);
    fs::create_directories(near);
  }
  ~Dirs() { fs::remove_all(root); }
};

void WriteRandom(const std::string& path, size_t size) {
  std::mt19937 random(17);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  std::ofstream(path, std::ios::binary) << bytes;
}

bool Received(const std::string& path, size_t size) {
  std::error_code ec;
  return fs::file_size(path, ec) == size;
}

// sz in the far directory behind a socat listener, rz in the near one
// behind a socat caller: bytes a second, 0 when the run failed.
double SocatRate(const Dirs& d, size_t size) {
  fs::remove(d.near + "/DATA.BIN");
  int port = net_peer::ClosedPort();
  pid_t listener = child::Spawn({"socat", "-lf", "/dev/null",
                                 "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
                                 "SYSTEM:sz -b DATA.BIN 2>/dev/null"},
                                -1, -1, d.far);
  auto start = Clock::now();
  int status = -1;
  // The listener may not be up yet: a caller that finds nobody ends at once.
  while (status != 0 && Seconds(start) < 10) {
    pid_t caller =
        child::Spawn({"socat", "-lf", "/dev/null", "TCP:127.0.0.1:" + std::to_string(port),
                      "SYSTEM:rz -b -y 2>/dev/null"},
                     -1, -1, d.near);
    status = child::Wait(caller, 120);
    if (status != 0) usleep(10000), start = Clock::now();
  }
  double seconds = Seconds(start);
  child::Stop(listener);
  return status == 0 && Received(d.near + "/DATA.BIN", size) ? size / seconds : 0;
}

// The demo board on 127.0.0.1, offering the far directory; its port.
pid_t StartBoard(const Dirs& d, int& port) {
  std::string out = d.root + "/board.out";
  int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t board = child::Spawn(
      {DEMO_BOARD_BINARY, "--port", "0", "--files", d.far, "--uploads", d.root + "/uploads"}, -1,
      fd);
  close(fd);
  fs::create_directories(d.root + "/uploads");
  port = 0;
  for (int i = 0; i < 500 && port == 0; ++i) {
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = text.find(" port ");
    if (at != std::string::npos && text.find('\n', at) != std::string::npos)
      port = std::atoi(text.c_str() + at + 6);
    else
      usleep(10000);
  }
  return board;
}

// The terminal's way: the virtual modem (telnet, unpaced) dials the board,
// the board's file area starts sz, and gsz runs rz on the lent COM1.
double ModemRate(const Dirs& d, size_t size) {
  fs::remove(d.near + "/DATA.BIN");
  fs::copy_file(GSZ_BINARY, d.near + "/gsz", fs::copy_options::overwrite_existing);
  int port = 0;
  pid_t board = StartBoard(d, port);
  Settings s;
  s.com = {"modem", "none", "none", "none"};
  s.modemTelnet = true;
  s.modemPace = false;
  s.lpt1 = "none";
  s.speaker = "none";
  s.drive[2] = d.near;
  fs::current_path(d.near);
  PlatformStartUnattended(s);
  test_serial::Open(1, 1);
  test_serial::Send("ATDT127.0.0.1:" + std::to_string(port) + "\r");
  bool ready =
      test_serial::ReceiveUntil("Your choice: ", 15).find("Your choice: ") != std::string::npos;
  if (ready) {
    test_serial::Send("F");
    ready =
        test_serial::ReceiveUntil("Your choice: ", 10).find("Your choice: ") != std::string::npos;
  }
  double rate = 0;
  if (ready) {
    test_serial::Send("D1");
    ready = test_serial::ReceiveUntil("start your download now.", 10).find("download now") !=
            std::string::npos;
  }
  if (ready) {
    // gsz's own display would mix with the figures.
    std::fflush(stdout);
    int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    auto start = Clock::now();
    int status = DosExec("gsz port 1 speed 115200 restrict rz -m");
    double seconds = Seconds(start);
    dup2(saved, 1);
    close(saved);
    if (status == 0 && Received(d.near + "/DATA.BIN", size)) rate = size / seconds;
  }
  test_serial::Close();
  PlatformStopUnattended();
  child::Stop(board);
  return rate;
}

}  // namespace

int main(int argc, char** argv) {
  size_t megabytes = argc > 1 ? static_cast<size_t>(std::atoi(argv[1])) : 20;
  size_t size = megabytes << 20;
  if (!child::OnPath("sz") || !child::OnPath("socat")) {
    std::fprintf(stderr, "transfer_bench: needs lrzsz and socat\n");
    return 1;
  }
  Dirs d;
  WriteRandom(d.far + "/DATA.BIN", size);
  double socat = BestOfThree([&] { return SocatRate(d, size); });
  double modem = BestOfThree([&] { return ModemRate(d, size); });
  if (socat == 0 || modem == 0) {
    std::fprintf(stderr, "transfer_bench: a run failed (socat %.0f, modem %.0f bytes/s)\n", socat,
                 modem);
    return 1;
  }
  std::printf("ZMODEM download of %zu MB of random bytes (best of three runs each):\n", megabytes);
  std::printf("  sz -> rz over plain socat TCP (reference)   %8.2f MB/s\n", socat / 1e6);
  std::printf("  demo board's sz -> virtual modem with telnet -> gsz/rz\n");
  std::printf(
      "                                              %8.2f MB/s  (%.2f of socat; target 0.90)\n",
      modem / 1e6, modem / socat);
  return 0;
}
