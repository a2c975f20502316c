#include "lrzsz_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>

#include "line_relay.h"

namespace {
constexpr char kCtrlX = 0x18, kEsc = 0x1b;
// How long a stopped program gets before the next, harder signal; one the
// user cancelled is given less, so that a cancel is over within two seconds.
constexpr double kGraceSeconds = 5, kCancelGraceSeconds = 0.8;
// How often a running program's progress report is read, and the pipe room
// its lines need meanwhile at a few hundred megabytes a second.
constexpr double kReportSeconds = 0.1;
constexpr int kReportPipeBytes = 1 << 20;

volatile std::sig_atomic_t g_signal = 0;
void NoteSignal(int signal) {
  g_signal = signal;
}

pid_t Spawn(const LrzszRun& run, int line, int errorOut) {
  // Built before the fork: the child must not allocate.
  std::vector<char*> args;
  for (const std::string& a : run.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid != 0) return pid;
  // No core file of lrzsz's (it can abort on a full disk), and a file that
  // reaches the size limit fails its write instead of killing the program.
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  signal(SIGXFSZ, SIG_IGN);
  if (chdir(run.directory.c_str()) != 0) _exit(127);
  dup2(line, 0);
  dup2(line, 1);
  dup2(errorOut, 2);
  execvp(args[0], args.data());
  _exit(127);
}

// A line lent as a socket is lrzsz's own: it has no terminal settings for
// lrzsz to change, and a dropped call ends its input, so lrzsz reads and
// writes it directly (in blocking mode) without the relay's extra copy.
bool LendsDirectly(int port) {
  struct stat st {};
  if (fstat(port, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  return fcntl(port, F_SETFL, fcntl(port, F_GETFL) & ~O_NONBLOCK) == 0;
}

// Carrier as the port reports it; false when the port has no modem lines.
bool Carrier(int fd, bool& known) {
  int bits = 0;
  known = ioctl(fd, TIOCMGET, &bits) == 0;
  return known && (bits & TIOCM_CD);
}

// A key that cancels: Ctrl-X, or an Esc that no sequence follows.
bool CancelKey(int fd) {
  char keys[64];
  ssize_t n = read(fd, keys, sizeof keys);
  for (ssize_t i = 0; i < n; ++i) {
    if (keys[i] == kCtrlX) return true;
    if (keys[i] == kEsc && i + 1 == n) return true;
  }
  return false;
}
}  // namespace

double MonotonicSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= rest.size()) {
    size_t colon = rest.find(':', start);
    std::string dir = rest.substr(start, colon == std::string::npos ? colon : colon - start);
    struct stat st {};
    std::string file = (dir.empty() ? "." : dir) + "/" + program;
    if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0)
      return true;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return false;
}

LrzszOutcome RunLrzsz(const LrzszRun& run, ProgressView& view) {
  LrzszOutcome outcome;
  int errors[2], line[2] = {-1, -1};
  if (pipe2(errors, O_CLOEXEC) != 0) {
    outcome.reason = "no pipe for the program's report";
    return outcome;
  }
  bool direct = LendsDirectly(run.port);
  if (!direct && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line) != 0) {
    close(errors[0]);
    close(errors[1]);
    outcome.reason = "no socket pair for the program's line";
    return outcome;
  }
  pid_t pid = Spawn(run, direct ? run.port : line[1], errors[1]);
  close(errors[1]);
  if (!direct) close(line[1]);
  if (pid < 0) {
    close(errors[0]);
    if (!direct) close(line[0]);
    outcome.reason = "the program could not be started";
    return outcome;
  }
  // The program takes the user's Ctrl-C itself (it is in the same process
  // group); gsz stays to tell what came of it.
  g_signal = 0;
  struct sigaction note {
  }, oldInt{}, oldTerm{}, oldHup{};
  note.sa_handler = NoteSignal;
  sigaction(SIGINT, &note, &oldInt);
  sigaction(SIGTERM, &note, &oldTerm);
  sigaction(SIGHUP, &note, &oldHup);

  bool carrierKnown = false;
  bool watchCarrier = Carrier(run.port, carrierKnown);
  std::optional<LineRelay> relay;
  if (!direct) relay.emplace(run.port, line[0]);
  LrzszReport report;
  bool reportOpen = true, ended = false;
  int stopSignal = 0, status = 0;
  double stoppedAt = 0, endedAt = 0, checkedAt = 0;
  auto stop = [&](int signal, const std::string& why) {
    if (stopSignal == 0) outcome.reason = why;
    stopSignal = signal;
    stoppedAt = MonotonicSeconds();
    kill(pid, signal);
  };
  // The report is read on a clock of its own while the program runs: a gsz
  // that waited on it would be woken by every progress line (one each 8 KB)
  // and take the CPU from the transfer. The program's end wakes it at once.
  int endFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  bool paced = endFd >= 0;
  if (paced) {
    fcntl(errors[0], F_SETFL, O_NONBLOCK);
    fcntl(errors[0], F_SETPIPE_SZ, kReportPipeBytes);  // room for the lines between two reads
  }
  double reportReadAt = 0;
  auto readReport = [&](double now) {
    char buffer[4096];
    for (;;) {
      ssize_t n = read(errors[0], buffer, sizeof buffer);
      if (n > 0) {
        for (const ReportEvent& e : report.Feed(std::string(buffer, static_cast<size_t>(n))))
          view.Event(e, now);
        if (!paced) return;
        continue;
      }
      if (n == 0 || (errno != EINTR && errno != EAGAIN)) reportOpen = false;
      return;
    }
  };
  std::vector<pollfd> fds;
  // Until the program has ended, its report is read and its last bytes have
  // gone to the port (or the port is gone, or they had a second to go).
  while (!ended || reportOpen || (relay && !relay->Done() && MonotonicSeconds() - endedAt < 1)) {
    bool watchReport = reportOpen && (!paced || ended);
    fds = {{watchReport ? errors[0] : -1, POLLIN, 0},
           {run.keys ? 0 : -1, POLLIN, 0},
           {paced && !ended ? endFd : -1, POLLIN, 0},
           {run.watch, POLLIN, 0}};
    if (relay) relay->AddPollFds(fds);
    int wait = 100;
    if (paced && !ended)
      wait = static_cast<int>(
          std::max(0.0, reportReadAt + kReportSeconds - MonotonicSeconds()) * 1000 + 1);
    poll(fds.data(), fds.size(), wait);
    double now = MonotonicSeconds();
    if (relay) relay->Step(fds, 4);
    if (fds[3].revents && run.onWatch) run.onWatch();
    // Once the program has ended the report is watched as before, to its end.
    if (reportOpen && (fds[0].revents || (paced && now - reportReadAt >= kReportSeconds))) {
      reportReadAt = now;
      readReport(now);
    }
    if (!ended && (fds[1].revents & POLLIN) && CancelKey(0) && stopSignal == 0)
      stop(SIGINT, "cancelled");
    if (!ended && g_signal != 0 && stopSignal == 0) {
      if (g_signal == SIGINT) {  // the program had the user's Ctrl-C as well
        outcome.reason = "cancelled";
        stopSignal = SIGINT;
        stoppedAt = now;
      } else {
        stop(SIGTERM, "stopped");
      }
    }
    bool carrierLost =
        (relay && relay->PortHungUp()) || (watchCarrier && !Carrier(run.port, carrierKnown));
    if (carrierLost) outcome.carrierLost = true;
    if (!ended && carrierLost && stopSignal == 0) stop(SIGTERM, "the carrier was lost");
    double grace = outcome.reason == "cancelled" ? kCancelGraceSeconds : kGraceSeconds;
    if (!ended && stopSignal != 0 && now - stoppedAt > grace)
      stop(stopSignal == SIGINT && grace == kGraceSeconds ? SIGTERM : SIGKILL, outcome.reason);
    // Asking for the program's end costs a call: ten times a second, or
    // once its line or report has closed.
    bool endSeen = paced && (fds[2].revents & POLLIN);
    if (!ended &&
        ((relay && relay->ProgramClosed()) || !reportOpen || endSeen || now - checkedAt > 0.1)) {
      checkedAt = now;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        endedAt = now;
      }
    }
    view.Refresh(now);
  }
  for (const ReportEvent& e : report.Finish()) view.Event(e, MonotonicSeconds());
  close(errors[0]);
  if (endFd >= 0) close(endFd);
  if (!direct) close(line[0]);
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  sigaction(SIGHUP, &oldHup, nullptr);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}
