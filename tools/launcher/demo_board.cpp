/*
 * Runs the demo board as a child process and learns its ports and host key from what it prints.
 * StartDemoBoard sends the child's standard output to an unnamed file and polls it until both
 * announcement lines are there, the child ends or the deadline passes. The DemoBoard it fills is
 * then used by VouchForDemoBoard, and StopDemoBoard ends the child and resets it.
 */
#include "demo_board.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/known_hosts.h"

namespace {
constexpr auto kStartDeadline = std::chrono::seconds(10);

// A key type and its base64, and nothing else that could break the line.
bool PlainHostKey(const std::string& type, const std::string& key) {
  auto all = [](const std::string& text, const char* allowed) {
    return !text.empty() && text.find_first_not_of(allowed) == std::string::npos;
  };
  return all(type, "abcdefghijklmnopqrstuvwxyz0123456789-@.") &&
         all(key, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=");
}

// The ports and host key from the board's "demo-board: listening on
// 127.0.0.1 port N" and "demo-board: ssh on 127.0.0.1 port N key TYPE KEY"
// lines: false until both are there.
bool ListeningPorts(int fd, DemoBoard& board) {
  char text[2048] = {};
  // pread leaves the file offset alone. The child writes through the same open file, so moving the
  // offset would move the place of its next output.
  ssize_t n = pread(fd, text, sizeof text - 1, 0);
  int port = 0, sshPort = 0;
  char type[64] = {}, key[1024] = {};
  // Two newlines show that the key line is complete; without that test a half-written key could be
  // taken for the whole one.
  if (n <= 0 || std::count(text, text + n, '\n') < 2 ||
      std::sscanf(text,
                  "demo-board: listening on 127.0.0.1 port %d\n"
                  "demo-board: ssh on 127.0.0.1 port %d key %63s %1023s",
                  &port, &sshPort, type, key) != 4)
    return false;
  board.port = port;
  board.sshPort = sshPort;
  // A key of another form leaves hostKey empty: the board still runs, but VouchForDemoBoard
  // answers false.
  if (PlainHostKey(type, key)) board.hostKey = std::string(type) + " " + key;
  return true;
}
}  // namespace

bool StartDemoBoard(const std::string& program, const std::string& dir, DemoBoard& board,
                    std::string& error) {
  std::string log = dir + "/demo-board/board.log", uploads = dir + "/demo-board/uploads";
  std::string hostKey = dir + "/demo-board/ssh_host_ed25519_key";
  // The board's standard output, where it says its port: a file without a name.
  std::string outName = dir + "/demo-board/.port-XXXXXX";
  int out = mkostemp(outName.data(), O_CLOEXEC);
  // The open descriptors keep the file alive, and it vanishes when the last of them is closed.
  if (out >= 0) unlink(outName.c_str());
  int err = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (out < 0 || err < 0) {
    if (out >= 0) close(out);
    if (err >= 0) close(err);
    error = "cannot start the demo board: " + log + " cannot be written";
    return false;
  }
  // Taken before the fork, so that the child can tell whether its parent is still the launcher.
  pid_t parent = getpid();
  std::fflush(nullptr);
  board.pid = fork();
  if (board.pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Had the launcher died before the prctl, its death signal would never come; a changed parent
    // shows that.
    if (getppid() != parent) _exit(1);
    dup2(out, 1);
    dup2(err, 2);
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    execl(program.c_str(), program.c_str(), "--port", "0", "--uploads", uploads.c_str(),
          "--ssh-port", "0", "--ssh-key", hostKey.c_str(), static_cast<char*>(nullptr));
    // Descriptor 2 is the log by now, so the reason lands in the file that the launcher's error
    // message names.
    std::perror(program.c_str());
    _exit(127);
  }
  close(err);
  if (board.pid < 0) {
    close(out);
    error = "cannot start the demo board";
    return false;
  }
  auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
  while (!ListeningPorts(out, board) && std::chrono::steady_clock::now() < deadline) {
    if (waitpid(board.pid, nullptr, WNOHANG) != 0) {
      // The child has been reaped, so its pid may be given to another process; -1 keeps
      // StopDemoBoard from signalling it.
      board.pid = -1;  // it ended
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  close(out);
  // The port is set only once both lines were read, so it tells success from a timeout or an early
  // end. This needs a board passed in with port 0.
  if (board.port > 0) return true;
  StopDemoBoard(board);
  error = "the demo board did not start (see " + log + ")";
  return false;
}

void StopDemoBoard(DemoBoard& board) {
  // kill with 0 or -1 would reach a whole group of processes rather than one child.
  if (board.pid <= 0) return;
  kill(board.pid, SIGTERM);
  waitpid(board.pid, nullptr, 0);
  // The reset makes a second call do nothing.
  board = DemoBoard{};
}

bool VouchForDemoBoard(const DemoBoard& board, const std::string& knownHosts) {
  if (board.sshPort <= 0 || board.hostKey.empty()) return false;
  // known_hosts writes a host on a port other than 22 as "[host]:port".
  std::string host = "[127.0.0.1]:" + std::to_string(board.sshPort);
  return PutMarkedKnownHost(knownHosts, host + " " + board.hostKey, kDemoHostMark);
}
