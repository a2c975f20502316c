#include "relay.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;
void (*childWatcher)(pid_t) = nullptr;
constexpr size_t kHighWater = 64 * 1024;
// After a short read the relay naps before it looks again, so that the
// program's next writes gather in the pipe instead of each waking the relay
// (sz writes a few hundred bytes at a time; a wake-up on another CPU costs
// the writer more than the write).
constexpr size_t kGatherBytes = 8192;
constexpr useconds_t kGatherMicros = 100;
// A nap may last longer than asked; sz must not wait for room meanwhile.
constexpr int kProgramPipeBytes = 1 << 20;

// A transfer runs as a batch job (the program inherits it): woken by each of
// the program's small writes, the relay would otherwise take the CPU from it
// every few microseconds, as the scheduler puts the two together.
struct BatchScheduling {
  sched_param none{};
  BatchScheduling() { sched_setscheduler(0, SCHED_BATCH, &none); }
  ~BatchScheduling() { sched_setscheduler(0, SCHED_OTHER, &none); }
};

pid_t Spawn(const std::vector<std::string>& argv, const std::string& directory, int input,
            int output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, 0);
  posix_spawn_file_actions_adddup2(&actions, output, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);  // ignored here, but the program wants it
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return pid;
}

// Stops the program if it still runs and collects its exit status.
int Reap(pid_t pid, bool stop) {
  int status = 0;
  if (stop) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 40; ++i) {
      if (waitpid(pid, &status, WNOHANG) == pid) return -1;
      usleep(50 * 1000);
    }
    kill(pid, SIGKILL);
  }
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

void SetChildWatcher(void (*watcher)(pid_t)) {
  childWatcher = watcher;
}

RelayResult RunRelayed(TelnetConnection& link, const std::vector<std::string>& argv,
                       const std::string& directory, const RelayLimits& limits) {
  RelayResult result;
  // The program talks through two pipes: sz writes a few hundred bytes at a
  // time, which a pipe gathers into its pages, where a socket takes a buffer
  // for each write (a download then ran at two thirds of the rate).
  int in[2], out[2];
  if (argv.empty() || pipe2(in, O_CLOEXEC) != 0) return result;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return result;
  }
  fcntl(out[0], F_SETPIPE_SZ, kProgramPipeBytes);  // room for what comes during a nap
  BatchScheduling batch;
  pid_t pid = Spawn(argv, directory, in[0], out[1]);
  close(in[0]);
  close(out[1]);
  const int toProgramFd = in[1], fromProgramFd = out[0];
  if (pid < 0) {
    close(toProgramFd);
    close(fromProgramFd);
    return result;
  }
  if (childWatcher) childWatcher(pid);
  for (int fd : {toProgramFd, fromProgramFd}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);

  std::string toProgram = std::move(link.Input());  // typed ahead before the start
  link.Input().clear();
  bool programOpen = true;
  auto lastTraffic = Clock::now();
  int lastUnsent = 0;
  result.end = RelayEnd::kProgramEnded;
  char buf[16384];

  while (programOpen) {
    pollfd fds[3] = {{link.Socket(), 0, 0}, {toProgramFd, 0, 0}, {fromProgramFd, 0, 0}};
    if (toProgram.size() < kHighWater) fds[0].events |= POLLIN;
    if (link.Queued() > 0) fds[0].events |= POLLOUT;
    if (link.Queued() < kHighWater) fds[2].events |= POLLIN;
    if (!toProgram.empty()) fds[1].events |= POLLOUT;
    int ready = poll(fds, 3, 1000);
    if (ready < 0 && errno != EINTR) break;

    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = recv(link.Socket(), buf, sizeof buf, 0);
      if (n > 0) {
        link.Receive(buf, size_t(n));
        result.bytesFromPeer += link.Input().size();
        toProgram += link.Input();
        link.Input().clear();
        lastTraffic = Clock::now();
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        link.MarkGone();
      }
    }
    if (link.Alive() && (fds[0].revents & POLLOUT)) link.FlushSome();
    if (!link.Alive()) {
      result.end = RelayEnd::kPeerGone;
      break;
    }
    if ((limits.maxBytesFromPeer >= 0 && result.bytesFromPeer > limits.maxBytesFromPeer) ||
        (limits.maxBytesToPeer >= 0 && result.bytesToPeer > limits.maxBytesToPeer)) {
      result.end = RelayEnd::kTooMuch;
      break;
    }
    if (fds[1].revents & POLLOUT) {
      ssize_t n = write(toProgramFd, toProgram.data(), toProgram.size());
      if (n > 0) toProgram.erase(0, size_t(n));
    }
    if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = read(fromProgramFd, buf, sizeof buf);
      if (n > 0) {
        link.Send(std::string_view(buf, size_t(n)));
        link.FlushSome();
        result.bytesToPeer += n;
        lastTraffic = Clock::now();
        if (size_t(n) < kGatherBytes) usleep(kGatherMicros);
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        programOpen = false;  // it closed its output: it has ended
      }
    }
    // A caller that takes what was sent before (its line is slower than
    // the socket) is not idle.
    int unsent = 0;
    if (ready == 0 && ioctl(link.Socket(), SIOCOUTQ, &unsent) == 0) {
      if (unsent < lastUnsent) lastTraffic = Clock::now();
      lastUnsent = unsent;
    }
    if (Clock::now() - lastTraffic > std::chrono::seconds(limits.idleSeconds)) {
      result.end = RelayEnd::kIdle;
      break;
    }
  }
  close(toProgramFd);
  close(fromProgramFd);
  if (result.end == RelayEnd::kProgramEnded) {
    link.Flush();
    result.exitStatus = Reap(pid, false);
  } else {
    Reap(pid, true);
  }
  if (childWatcher) childWatcher(-pid);
  return result;
}
