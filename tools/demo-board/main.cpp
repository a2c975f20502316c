// The Clickdeck demo board: a small telnet board on 127.0.0.1, which also
// answers SSH when asked.
//
//   demo-board [--port N] [--uploads DIR] [--files DIR] [--nodes N]
//              [--max-upload BYTES] [--cpr-wait SECONDS]
//              [--ssh-port N --ssh-key FILE [--ssh-password TEXT]
//               [--ssh-auth both|password|keyboard-interactive]]
//
// Port 0 (the default) picks a free port; the port is printed on standard
// output as "demo-board: listening on 127.0.0.1 port N", the SSH port and
// host key after it as "demo-board: ssh on 127.0.0.1 port N key TYPE BASE64".
// Without --files the board offers its built-in demo files; without
// --uploads it takes none. The SSH door takes any user name with the
// password (default "demo"), by the methods --ssh-auth names (default both);
// its host key is FILE, made there at the first start.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "file_area.h"
#include "relay.h"
#include "session.h"
#include "ssh_door.h"

namespace {
// The signal handler writes to one end and the main loop polls the other, so a signal ends the
// loop at a known point.
int signalPipe[2] = {-1, -1};

// Guards both children and nodesInUse, which session threads and the main thread share.
std::mutex stateMutex;
std::set<pid_t> children;
std::vector<bool> nodesInUse;

// Only write is called here, because locks, logging and memory allocation are not allowed in a
// signal handler.
void OnSignal(int) {
  char c = 1;
  [[maybe_unused]] ssize_t n = write(signalPipe[1], &c, 1);
}

// A positive pid adds a child and a negative one removes it: 500 is stored, -500 erases 500.
void WatchChild(pid_t pid) {
  std::lock_guard<std::mutex> lock(stateMutex);
  if (pid > 0)
    children.insert(pid);
  else
    children.erase(-pid);
}

// Returns the lowest free node, counted from 1, or 0 when all are taken.
int TakeNode() {
  std::lock_guard<std::mutex> lock(stateMutex);
  for (size_t i = 0; i < nodesInUse.size(); ++i)
    if (!nodesInUse[i]) {
      nodesInUse[i] = true;
      return int(i) + 1;
    }
  return 0;
}

// Takes only a number that TakeNode gave out; 0 would index far outside the vector.
void FreeNode(int node) {
  std::lock_guard<std::mutex> lock(stateMutex);
  nodesInUse[size_t(node - 1)] = false;
}

bool ParseNumber(const char* text, long long low, long long high, long long& value) {
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it. The test after it also refuses empty text
  // and trailing characters such as "12x"; value is overwritten even then.
  errno = 0;
  value = std::strtoll(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

bool SshAuthMethods(const std::string& text, SshDoor& door) {
  bool both = text == "both";
  door.offerPassword = both || text == "password";
  door.offerKeyboardInteractive = both || text == "keyboard-interactive";
  return door.offerPassword || door.offerKeyboardInteractive;
}

int Usage(const std::string& problem) {
  std::fprintf(stderr,
               "demo-board: %s\n"
               "usage: demo-board [--port N] [--uploads DIR] [--files DIR] [--nodes N]\n"
               "                  [--max-upload BYTES] [--cpr-wait SECONDS]\n"
               "                  [--ssh-port N --ssh-key FILE [--ssh-password TEXT]\n"
               "                   [--ssh-auth both|password|keyboard-interactive]]\n",
               problem.c_str());
  return 2;
}

// A listening socket on 127.0.0.1 (port 0: a free one); -1 with errno.
int ListenLocal(long long port, int& bound) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    int error = errno;
    if (listener >= 0) close(listener);
    errno = error;
    return -1;
  }
  bound = ntohs(address.sin_port);
  return listener;
}

bool UsableDirectory(const std::string& path, bool writable) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         access(path.c_str(), writable ? R_OK | W_OK | X_OK : R_OK | X_OK) == 0;
}

// Standard input, output and error must exist, or a socket could take their place.
void KeepStandardDescriptors() {
  // open returns the lowest free number, so going upwards fills each gap with the right
  // descriptor.
  for (int fd = 0; fd < 3; ++fd)
    if (fcntl(fd, F_GETFD) < 0) open("/dev/null", O_RDWR);
}
}  // namespace

int main(int argc, char** argv) {
  KeepStandardDescriptors();
  BoardConfig config;
  long long port = 0, sshPort = -1;
  std::string sshKey;
  SshDoor door;
  door.password = "demo";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return Usage("a telnet board on 127.0.0.1"), 0;
    if (i + 1 >= argc) return Usage("missing value after " + arg);
    const char* value = argv[++i];
    long long n = 0;
    if (arg == "--port" && ParseNumber(value, 0, 65535, n)) {
      port = n;
    } else if (arg == "--nodes" && ParseNumber(value, 1, 64, n)) {
      config.nodes = int(n);
    } else if (arg == "--max-upload" && ParseNumber(value, 0, 1ll << 40, n)) {
      config.maxUpload = n;
    } else if (arg == "--cpr-wait" && ParseNumber(value, 1, 600, n)) {
      config.cprWaitMillis = int(n * 1000);
    } else if (arg == "--ssh-port" && ParseNumber(value, 0, 65535, n)) {
      sshPort = n;
    } else if (arg == "--ssh-key") {
      sshKey = value;
    } else if (arg == "--ssh-password" && *value) {
      door.password = value;
    } else if (arg == "--ssh-auth" && SshAuthMethods(value, door)) {
    } else if (arg == "--uploads") {
      config.uploads = value;
    } else if (arg == "--files") {
      config.downloads = value;
    } else {
      return Usage("bad option or value: " + arg + " " + value);
    }
  }
  if (!config.uploads.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(config.uploads, ec);
    if (!UsableDirectory(config.uploads, true))
      return Usage("cannot write to the upload directory " + config.uploads);
    config.uploads = std::filesystem::absolute(config.uploads).string();
  }
  std::string builtIn;
  if (config.downloads.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/clickdeck-board-XXXXXX";
    if (!mkdtemp(pattern.data()) || !WriteBuiltInFiles(pattern))
      return Usage("cannot write the demo files into " + pattern);
    builtIn = config.downloads = pattern;
  } else if (!UsableDirectory(config.downloads, false)) {
    return Usage("cannot read the file area " + config.downloads);
  }
  config.downloads = std::filesystem::absolute(config.downloads).string();
  nodesInUse.assign(size_t(config.nodes), false);
  if (sshPort >= 0 && sshKey.empty()) return Usage("--ssh-port needs --ssh-key FILE");

  std::string problem;
  if (sshPort >= 0 && !OpenSshDoor(sshKey, door, problem)) {
    std::fprintf(stderr, "demo-board: %s\n", problem.c_str());
    if (!builtIn.empty()) RemoveTree(builtIn);
    return 1;
  }
  int bound = 0, sshBound = 0;
  int listener = ListenLocal(port, bound);
  int sshListener = listener >= 0 && sshPort >= 0 ? ListenLocal(sshPort, sshBound) : -1;
  if (listener < 0 || (sshPort >= 0 && sshListener < 0)) {
    std::fprintf(stderr, "demo-board: cannot listen on 127.0.0.1 port %lld: %s\n",
                 listener < 0 ? port : sshPort, std::strerror(errno));
    if (!builtIn.empty()) RemoveTree(builtIn);
    return 1;
  }
  std::printf("demo-board: listening on 127.0.0.1 port %d\n", bound);
  if (sshListener >= 0)
    std::printf("demo-board: ssh on 127.0.0.1 port %d key %s\n", sshBound, door.publicKey.c_str());
  std::fflush(stdout);

  if (pipe2(signalPipe, O_CLOEXEC) != 0) return 1;
  signal(SIGPIPE, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  SetChildWatcher(WatchChild);

  for (;;) {
    pollfd fds[3] = {{listener, POLLIN, 0}, {signalPipe[0], POLLIN, 0}, {sshListener, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) continue;
    if (fds[1].revents) break;
    bool ssh = fds[2].revents & POLLIN;
    if (!(fds[0].revents & POLLIN) && !ssh) continue;
    int caller = accept4(ssh ? sshListener : listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (caller < 0) continue;
    if (ssh) {
      ssh_session_struct* session = AcceptSshCaller(caller, door);
      int node = session ? TakeNode() : 0;
      if (session && node == 0) {
        DropSshCaller(session);
        Log("all nodes busy, an ssh caller was turned away");
      } else if (session) {
        std::thread([session, node, &config, &door] {
          RunSshCaller(session, node, config, door);
          FreeNode(node);
        }).detach();
      }
      continue;
    }
    int node = TakeNode();
    if (node == 0) {
      std::string busy = BusyScreen();
      [[maybe_unused]] ssize_t n =
          send(caller, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      close(caller);
      Log("all nodes busy, a caller was turned away");
      continue;
    }
    std::thread([caller, node, &config] {
      RunSession(caller, node, config);
      FreeNode(node);
    }).detach();
  }

  // Stop: no transfer program outlives the board, no half upload stays.
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    for (pid_t pid : children) kill(pid, SIGTERM);
  }
  if (!config.uploads.empty()) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(config.uploads, ec))
      if (entry.path().filename().string().rfind(".incoming-", 0) == 0)
        RemoveTree(entry.path().string());
  }
  if (!builtIn.empty()) RemoveTree(builtIn);
  Log("stopped");
  std::fflush(stderr);
  _exit(0);
}
