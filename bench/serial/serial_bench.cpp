// Prints the virtual modem's throughput: unpaced with telnet and over SSH
// (OpenSSH's sshd on 127.0.0.1 sending the data from a forced command)
// against the same data over the modem's plain TCP line (and a bare socket
// for reference), and the paced rate at 2400 and 9600 bits/s.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "best_of.h"
#include "platform/machine/idle.h"
#include "platform/settings.h"
#include "platform/unattended.h"
#include "support/net_peer.h"
#include "support/serial_test_driver.h"
#include "support/sshd_peer.h"

namespace {
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

std::string RandomBytes(size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// A bare socket on 127.0.0.1 read as fast as it goes: bytes a second.
double BareSocketRate(const std::string& data) {
  int port = 0;
  int listenFd = net_peer::ListenLocal(port);
  std::thread sender([&] {
    int fd = net_peer::Accept(listenFd, 5);
    net_peer::WriteAll(fd, data);
    close(fd);
  });
  int fd = net_peer::ConnectLocal(port);
  auto start = Clock::now();
  size_t total = 0;
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) total += static_cast<size_t>(n);
  double rate = total / Seconds(start);
  sender.join();
  close(fd);
  close(listenFd);
  return rate;
}

Settings ModemSettings(bool telnet, bool pace) {
  Settings s;
  s.com = {"modem", "none", "none", "none"};
  s.modemTelnet = telnet;
  s.modemPace = pace;
  s.lpt1 = "none";
  s.speaker = "none";
  s.drive[2] = "/tmp";
  return s;
}

// Dials `address` with the modem started from `settings` and counts what
// reaches the interrupt handler for up to `seconds`, or until `size` bytes
// have come. Answers bytes a second, from the first byte on (0 when no
// data came).
double DialAndCount(const Settings& settings, uint16_t divisor, const std::string& address,
                    size_t size, double seconds) {
  PlatformStartUnattended(settings);
  test_serial::Open(1, divisor);
  // The program's side waits only through its polls: on a paced line the
  // dial command leaves a character time a byte, each byte sent by an
  // interrupt those polls take.
  test_serial::Send("ATDT" + address + "\r");
  std::string got;
  size_t end = std::string::npos;
  test_serial::WaitUntil(
      [&] {
        got += test_serial::Take();
        size_t connect = got.find("CONNECT");
        if (connect != std::string::npos) end = got.find("\r\n", connect);
        return end != std::string::npos;
      },
      15);
  size_t total = end == std::string::npos ? 0 : got.size() - (end + 2);
  if (end != std::string::npos)
    test_serial::WaitUntil([&] { return (total += test_serial::Take().size()) > 0; }, 10);
  double rate = 0;
  if (total > 0) {
    auto start = Clock::now();
    while (total < size && Seconds(start) < seconds) {
      total += test_serial::Take().size();
      PlatformIdle();  // a program's busy wait: sleeps until the line thread has news
    }
    rate = total / Seconds(start);
  } else {
    std::fprintf(stderr, "serial_bench: no %s from the modem\n",
                 end == std::string::npos ? "CONNECT" : "data after CONNECT");
  }
  test_serial::Close();
  PlatformStopUnattended();
  return rate;
}

// Dials a peer on 127.0.0.1 that sends `data` (through telnet when asked).
double ModemRate(const std::string& data, bool telnet, bool pace, uint16_t divisor,
                 double seconds) {
  int port = 0;
  int listenFd = net_peer::ListenLocal(port);
  std::atomic<bool> stop = false;
  // The board answers the call on its own thread, as a real one would.
  std::thread sender([&] {
    int fd = net_peer::Accept(listenFd, 15);
    if (fd < 0) return;
    if (telnet) {
      net_peer::TelnetEnd end(fd, true);
      for (int i = 0; i < 100 && !(end.localBinary && end.remoteBinary); ++i) end.Pump(0.01);
      end.Send(data);
      while (!stop && !end.closed) end.Pump(0.05);
    } else {
      net_peer::WriteAll(fd, data);
      while (!stop) usleep(10000);
      close(fd);
    }
  });
  double rate = DialAndCount(ModemSettings(telnet, pace), divisor,
                             "127.0.0.1:" + std::to_string(port), data.size(), seconds);
  stop = true;
  sender.join();
  close(listenFd);
  return rate;
}

// sshd on 127.0.0.1 whose forced command sends `data` on a raw pseudo-
// terminal, its key already known to the modem. Null when it cannot run.
struct SshBoard {
  explicit SshBoard(const std::string& data) {
    char pattern[] = "/tmp/serial-bench-XXXXXX";
    dir = mkdtemp(pattern);
    std::ofstream(dir + "/data.bin", std::ios::binary) << data;
    std::ofstream(dir + "/board.sh")
        << "#!/bin/sh\nstty raw -echo\nexec cat " << dir << "/data.bin\n";
    std::filesystem::permissions(dir + "/board.sh", std::filesystem::perms::owner_all);
    sshd = std::make_unique<sshd_peer::Sshd>(dir, dir + "/board.sh");
    std::ofstream(dir + "/known_hosts") << sshd->KnownHostsLineFor(dir + "/host_key.pub");
  }
  ~SshBoard() {
    sshd.reset();
    std::filesystem::remove_all(dir);
  }
  std::string dir;
  std::unique_ptr<sshd_peer::Sshd> sshd;
};

double SshRate(const SshBoard& board, size_t size, double seconds) {
  Settings s = ModemSettings(false, false);
  s.modemKnownHosts = board.dir + "/known_hosts";
  s.modemSshIdentity = board.sshd->userKey();
  return DialAndCount(
      s, 1, "ssh://" + sshd_peer::UserName() + "@127.0.0.1:" + std::to_string(board.sshd->port()),
      size, seconds);
}

}  // namespace

int main() {
  const std::string data = RandomBytes(32 << 20);
  double bare = BestOfThree([&] { return BareSocketRate(data); });
  double plain = BestOfThree([&] { return ModemRate(data, false, false, 1, 30); });
  double telnet = BestOfThree([&] { return ModemRate(data, true, false, 1, 30); });
  std::string noSsh = sshd_peer::Missing();
  std::unique_ptr<SshBoard> sshBoard;
  if (noSsh.empty()) {
    sshBoard = std::make_unique<SshBoard>(data);
    if (!sshBoard->sshd->started()) noSsh = "sshd did not start";
  }
  double ssh = noSsh.empty() ? BestOfThree([&] { return SshRate(*sshBoard, data.size(), 30); }) : 0;
  sshBoard.reset();
  std::printf("unpaced, %zu MB of random bytes from 127.0.0.1 to the interrupt handler\n",
              data.size() >> 20);
  std::printf("(best of three runs each):\n");
  std::printf("  bare socket (reference)      %8.2f MB/s\n", bare / 1e6);
  std::printf("  modem, plain TCP line        %8.2f MB/s\n", plain / 1e6);
  std::printf("  modem with telnet            %8.2f MB/s  (%.2f of plain TCP; target 0.90)\n",
              telnet / 1e6, telnet / plain);
  if (noSsh.empty())
    std::printf("  modem over SSH (sshd)        %8.2f MB/s  (%.2f of plain TCP)\n", ssh / 1e6,
                ssh / plain);
  else
    std::printf("  modem over SSH               not measured: %s\n", noSsh.c_str());
  struct Paced {
    int bits;
    uint16_t divisor;
  };
  for (Paced p : {Paced{2400, 48}, Paced{9600, 12}}) {
    double rate = ModemRate(RandomBytes(16384), true, true, p.divisor, 10);
    double expected = p.bits / 10.0;
    std::printf("paced at %d bits/s: %7.1f bytes/s, expected %.0f (%+.1f%%; target within 5%%)\n",
                p.bits, rate, expected, (rate / expected - 1) * 100);
  }
  return 0;
}
