/*
 * Runs programs, the demo board and telnet callers for the tool tests, with small helpers for
 * files and waiting. Programs start through one spawn routine, which gives them an empty standard
 * input and the test's environment with changes. RunProgram collects output until the program
 * ends, while BoardProcess keeps the board running and learns its ports and host key from the
 * lines it prints first. Tests then reach those ports by plain connection or as a TelnetCaller.
 * Waits for a port line, a condition or text have time limits, so a silent partner fails a test
 * instead of hanging it.
 */
#include "tool_fixtures.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;

// Each change is "NAME=value" and replaces the inherited entry; "NAME=" with nothing after it
// removes the variable. The equals sign is required.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  for (const std::string& change : changes) {
    // Keeps the equals sign, so that changing "A=" leaves "AB=1" alone.
    std::string name = change.substr(0, change.find('=') + 1);
    env.erase(std::remove_if(env.begin(), env.end(),
                             [&](const std::string& e) { return e.rfind(name, 0) == 0; }),
              env.end());
    if (change.size() > name.size()) env.push_back(change);
  }
  return env;
}

// The pointers lead into the given strings, which must stay alive and unchanged while the list is
// used. The null at the end is what exec expects.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

pid_t Spawn(std::vector<std::string> argv, std::vector<std::string> env, const std::string& dir,
            int out, int err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copies made here do not inherit close-on-exec, so the child keeps 1 and 2 while the
  // original pipe ends close in it.
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  auto args = Pointers(argv);
  auto envp = Pointers(env);
  pid_t pid = -1;
  // posix_spawnp returns an error number and may leave pid unset, so failure is turned into -1 for
  // the callers.
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}
}  // namespace

TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/clickdeck-tools-XXXXXX";
  // mkdtemp replaces the X's in the string itself, so pattern holds the real name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error code form does not throw for a failed removal, which in a destructor would end the
  // whole test program.
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
  // A missing file reads as empty, which lets tests poll for contents without checking for the
  // file first.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

bool Exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

std::vector<std::string> DirectoryNames(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(path, ec))
    names.push_back(e.path().filename().string());
  // Directory order is up to the file system; sorting gives tests a fixed one.
  std::sort(names.begin(), names.end());
  return names;
}

// All 256 byte values, then forty 0xFF bytes, then pseudo-random ones, cut to size. For 300 bytes
// that is 256 + 40 + 4, for 10 just the values 0 to 9. The same seed gives the same data.
std::string BinaryPattern(size_t size, unsigned seed) {
  std::string data;
  for (int i = 0; i < 256 && data.size() < size; ++i) data += char(i);
  data += std::string(40, '\xFF');
  unsigned state = seed;
  while (data.size() < size) {
    // Unsigned overflow wraps by definition. The byte comes from the upper bits, as the low ones
    // of such a generator repeat quickly.
    state = state * 1103515245u + 12345u;
    data += char(state >> 23);
  }
  data.resize(size);
  return data;
}

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      const std::string& directory) {
  ProgramRun run;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return run;
  pid_t pid = Spawn(argv, MergedEnvironment(env), directory, pipeFds[1], pipeFds[1]);
  // While this copy of the write end is open, the read below would never see the end of the
  // output.
  close(pipeFds[1]);
  char buf[4096];
  ssize_t n;
  // Reads to the end before waiting: a program with more output than the pipe holds would
  // otherwise block, and waitpid with it.
  while ((n = read(pipeFds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) run.output.append(buf, size_t(n));
  close(pipeFds[0]);
  if (pid < 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal is reported as a shell does it, so SIGTERM gives 128 + 15 = 143.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

BoardProcess::BoardProcess(const std::vector<std::string>& options)
    : logDir_(std::make_unique<TempDir>()) {
  std::vector<std::string> argv = {DEMO_BOARD_BINARY, "--port", "0"};
  argv.insert(argv.end(), options.begin(), options.end());
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  int log = open((*logDir_ / "board.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  pid_ = Spawn(argv, MergedEnvironment({}), "", pipeFds[1], log);
  close(pipeFds[1]);
  close(log);
  // The telnet port's line, and the SSH door's after it when there is one.
  size_t lines = std::count(options.begin(), options.end(), "--ssh-port") ? 2 : 1;
  std::string text;
  char c;
  pollfd p{pipeFds[0], POLLIN, 0};
  // Reads byte by byte up to the expected number of lines. If the board ends or says nothing for
  // ten seconds, the ports not yet read keep their initial values.
  while (size_t(std::count(text.begin(), text.end(), '\n')) < lines && poll(&p, 1, 10000) > 0 &&
         read(pipeFds[0], &c, 1) == 1)
    text += c;
  close(pipeFds[0]);
  std::istringstream said(text);
  for (std::string line; std::getline(said, line);) {
    size_t at = line.find(" port ");
    if (at == std::string::npos) continue;
    // " port " is six characters long, and atoi stops at the first non-digit. "demo-board: ssh on
    // x port 4243 key ssh-ed25519 abc" gives 4243 and, five characters past " key ", "ssh-ed25519
    // abc".
    int port = std::atoi(line.c_str() + at + 6);
    if (line.rfind("demo-board: ssh on ", 0) != 0) {
      port_ = port;
      continue;
    }
    sshPort_ = port;
    size_t key = line.find(" key ");
    if (key != std::string::npos) sshKey_ = line.substr(key + 5);
  }
}

BoardProcess::~BoardProcess() {
  Stop();
}

// Linux lists children per thread, so the lists of all the board's threads are joined. A board
// that is gone gives an empty list.
std::vector<pid_t> BoardProcess::Children() const {
  std::vector<pid_t> pids;
  std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
  for (const std::string& task : DirectoryNames(tasks)) {
    std::istringstream in(ReadFile(tasks + "/" + task + "/children"));
    pid_t child;
    while (in >> child) pids.push_back(child);
  }
  return pids;
}

std::string BoardProcess::Stop() {
  // Setting pid_ to -1 makes a second call, such as the destructor's, only read the log. The check
  // matters: kill with -1 would signal all processes it may.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  return ReadFile(*logDir_ / "board.log");
}

// On success the caller owns the descriptor; -1 means that nobody accepted the connection.
int ConnectLocal(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool WaitFor(const std::function<bool()>& condition, int millis) {
  auto deadline = Clock::now() + std::chrono::milliseconds(millis);
  // The condition is tested before the clock, so it is tried at least once even with no time
  // given.
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

namespace {
// For each option, what this side does and what it asks of the board: the board echoes, the caller
// does not, and both may send binary. The -1 entry ends the table.
const telnet_telopt_t kCallerOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};
}  // namespace

TelnetCaller::TelnetCaller(int port) {
  int fd = ConnectLocal(port);
  if (fd < 0) throw std::runtime_error("nobody listens on port " + std::to_string(port));
  link_ = std::make_unique<TelnetConnection>(fd, kCallerOptions);
}

void TelnetCaller::Type(const std::string& keys) {
  link_->Send(keys);
  link_->Flush();
}

std::string TelnetCaller::ReadUntil(const std::string& text, int millis) {
  auto deadline = Clock::now() + std::chrono::milliseconds(millis);
  for (;;) {
    std::string& in = link_->Input();
    // Searches before looking at the connection, so text that came just before the board hung up
    // is still found. What follows the text stays for the next read; on failure nothing is taken
    // out.
    size_t at = in.find(text);
    if (at != std::string::npos) {
      std::string got = in.substr(0, at + text.size());
      in.erase(0, at + text.size());
      return got;
    }
    if (!link_->Alive() || Clock::now() > deadline) return {};
    link_->Pump(50);
  }
}

std::string TelnetCaller::ReadFor(int millis) {
  auto deadline = Clock::now() + std::chrono::milliseconds(millis);
  while (link_->Alive() && Clock::now() < deadline) link_->Pump(50);
  std::string got = std::move(link_->Input());
  // A moved-from string may hold anything, so it is cleared before more input is added.
  link_->Input().clear();
  return got;
}
