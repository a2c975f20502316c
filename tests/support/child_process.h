// Programs the serial tests start as peers (socat, telnetd, lrzsz), each in
// a process group of its own so that the test can end it with what it
// started.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/net_peer.h"

namespace child {
// What a shell command printed on standard output.
inline std::string Output(const std::string& command) {
  std::string out;
  if (FILE* f = popen(command.c_str(), "r")) {
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    pclose(f);
  }
  return out;
}

// Runs argv[0] (looked up on PATH) with stdin/stdout from the given
// descriptors (-1: inherited); answers the pid, -1 on failure.
inline pid_t Spawn(const std::vector<std::string>& argv, int in = -1, int out = -1,
                   const std::string& directory = "") {
  // Built before the fork: the child of a process with threads must not
  // allocate (an allocator lock held by another thread stays taken there).
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid != 0) return pid;
  setpgid(0, 0);
  if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
  if (in >= 0) dup2(in, 0);
  if (out >= 0) dup2(out, 1);
  execvp(args[0], args.data());
  _exit(127);
}

// Ends the group the child leads and collects the child.
inline void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(-pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

// Waits for the child to exit by itself: its exit status, -1 on a signal
// or when it has not ended within the time (it is then stopped).
inline int Wait(pid_t pid, double seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usleep(10000);
  }
  Stop(pid);
  return -1;
}

inline bool OnPath(const std::string& program) {
  std::string command = "command -v " + program + " >/dev/null 2>&1";
  return system(command.c_str()) == 0;
}

// Why Debian's telnetd cannot serve as a peer here ("" when it can).
inline std::string TelnetdMissing() {
  if (!OnPath("socat") || access("/usr/sbin/telnetd", X_OK) != 0)
    return "socat or telnetd (inetutils-telnetd) is not installed";
  if (geteuid() != 0) return "telnetd needs root to give its program a terminal";
  return "";
}

// socat on 127.0.0.1:port running `command` in `directory` for each call
// (its standard input and output are the connection); answers socat's pid
// once the port takes calls, -1 when it does not within ten seconds.
inline pid_t ServeOnPort(int port, const std::string& command, const std::string& directory = "") {
  pid_t socat =
      Spawn({"socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
             "EXEC:" + command + ",nofork"},
            -1, -1, directory);
  for (int i = 0; i < 1000; ++i) {
    if (net_peer::Listening(port)) return socat;
    usleep(10000);
  }
  Stop(socat);
  return -1;
}

// telnetd under socat on 127.0.0.1:port, running `program` (no arguments)
// for each call.
inline pid_t StartTelnetd(int port, const std::string& program) {
  return ServeOnPort(port, "/usr/sbin/telnetd -h -E " + program);
}
}  // namespace child
